/*
 * Gives an export a place to write that is neither one of the data folder's files nor left half
 * written. StartExport turns the path absolute, enters the data folder and calls OpenExportOutput,
 * which checks the target and creates a hidden scratch file beside it. Write fills the scratch
 * file, and Finish flushes it and renames it over the target; until then the target keeps its old
 * content. An output dropped before Finish succeeds removes its scratch file through Abandon, and
 * AbandonedOnStop does the same when the program stops. The path "-" goes straight to standard
 * output, with no scratch file and nothing to rename.
 */
#include "export_output.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvara {
namespace {

// Every file a data folder holds under a fixed name.
constexpr std::array<std::string_view, 12> kFixedNames{
    "user.dat",     "message.dat", "dial.cfg",     "phone.dat",    "msgid.dat",    "tempmess.dat",
    "dial.tmp",     "tempuser.dat", "renumber.tmp", "renumber.jnl", "renumber.dat", "telvara.lock"};
// The files whose cut partial records are kept as NAME.tail, NAME.tail.1, ...
constexpr std::array<std::string_view, 3> kCutFiles{"user.dat", "message.dat", "phone.dat"};
constexpr std::string_view kSetAside = "renumber.jnl.set-aside";

// Folds case so that USER.DAT is refused just as user.dat is. The cast to unsigned char matters
// because tolower is undefined for negative values, which a plain char can hold.
std::string Lowered(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Whether name is stem itself or stem followed by "." and digits.
bool IsNumbered(std::string_view name, std::string_view stem)
{
    if (!name.starts_with(stem)) {
        return false;
    }
    const std::string_view rest = name.substr(stem.size());
    // For the stem user.dat.tail, a rest of "" or ".12" matches; "." alone fails on its size, and
    // ".1a" on its last character.
    return rest.empty() || (rest.size() > 1 && rest.front() == '.' &&
                            std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Both fields are needed: an inode number is unique only within one device.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file is one of the data folder's (the working directory's), under any name.
bool IsAFileOfTheDataFolder(const struct stat& file)
{
    DIR* folder = ::opendir(".");
    if (folder == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat held {};
        // The name test comes first, so only the folder's own data files are compared, not other
        // files that happen to lie there. A hard link elsewhere shares device and inode with its
        // data file and is found this way.
        if (IsFolderFileName(entry->d_name) && ::fstatat(::dirfd(folder), entry->d_name, &held, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(held, file)) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

std::string SystemText(int code)
{
    return std::strerror(code);
}

}  // namespace

bool IsFolderFileName(std::string_view name)
{
    const std::string lower = Lowered(name);
    if (std::find(kFixedNames.begin(), kFixedNames.end(), lower) != kFixedNames.end()) {
        return true;
    }
    for (const std::string_view cut : kCutFiles) {
        if (IsNumbered(lower, std::string(cut) + ".tail")) {
            return true;
        }
    }
    return IsNumbered(lower, kSetAside);
}

// The descriptors become -1 and the scratch name empty in the source, so its destructor neither
// closes the files nor deletes the scratch file the new object now owns.
ExportOutput::ExportOutput(ExportOutput&& other) noexcept
    : status_(other.status_), problem_(std::move(other.problem_)), fd_(std::exchange(other.fd_, -1)),
      folderFd_(std::exchange(other.folderFd_, -1)), name_(std::move(other.name_)),
      scratchName_(std::exchange(other.scratchName_, {}))
{
}

// Abandon has to run before folderFd_ is closed, as it removes the scratch file relative to that
// descriptor.
ExportOutput::~ExportOutput()
{
    Abandon();
    // Standard output is only borrowed, so descriptors up to 2 stay open.
    if (fd_ > STDERR_FILENO) {
        ::close(fd_);
    }
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

// A status other than 0 marks the output as refused: 2 for a target the export will not write to,
// otherwise the errno of the call that failed.
void ExportOutput::Refuse(int status, std::string problem)
{
    status_ = status;
    problem_ = std::move(problem);
}

ExportOutput OpenExportOutput(const std::string& path)
{
    constexpr int kRefused = 2;
    ExportOutput output;
    if (path == "-") {
        output.fd_ = STDOUT_FILENO;
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && IsAFileOfTheDataFolder(out)) {
            output.Refuse(kRefused, "standard output is one of the data folder's files; the export must go elsewhere");
        }
        return output;
    }

    const std::size_t slash = path.rfind('/');
    // "a/b.vcf" splits into "a" and "b.vcf", "/b.vcf" into "/" and "b.vcf", and "b.vcf" gets the
    // folder ".". A path ending in a slash leaves an empty name, refused below as a directory.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    output.name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (output.name_.empty() || output.name_ == "." || output.name_ == "..") {
        output.Refuse(EISDIR, "cannot write " + path + ": " + SystemText(EISDIR));
        return output;
    }
    if (IsFolderFileName(output.name_)) {
        output.Refuse(kRefused, path + " has the name of one of Telvara's data files; the export must go to a file of "
                                       "another name");
        return output;
    }
    // The scratch file, the rename and the removal all go through this descriptor, so they stay in
    // the same folder even if its path comes to mean another one. O_PATH suffices, as the folder
    // is never listed through it.
    output.folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (output.folderFd_ < 0) {
        // Saved at once, since building the message may change errno.
        const int code = errno;
        output.Refuse(code, "cannot write " + path + ": " + SystemText(code));
        return output;
    }
    struct stat named {};
    bool replacing = false;
    // Links are not followed here, or the S_ISLNK test would see the link's target instead.
    if (::fstatat(output.folderFd_, output.name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        replacing = true;
        if (S_ISLNK(named.st_mode)) {
            output.Refuse(kRefused, path + " is a symbolic link; an export never writes through one: name the file "
                                           "itself, or - for standard output");
            return output;
        }
        if (S_ISDIR(named.st_mode)) {
            output.Refuse(EISDIR, "cannot write " + path + ": " + SystemText(EISDIR));
            return output;
        }
        if (!S_ISREG(named.st_mode)) {
            output.Refuse(kRefused, path + " is not a plain file (a device, a FIFO or a socket); the export writes only "
                                           "plain files, or - for standard output");
            return output;
        }
        if (IsAFileOfTheDataFolder(named)) {
            output.Refuse(kRefused, path + " is one of the data folder's files under another name; the export must go "
                                           "to another file");
            return output;
        }
    } else if (errno != ENOENT) {
        const int code = errno;
        output.Refuse(code, "cannot write " + path + ": " + SystemText(code));
        return output;
    }

    // The scratch file: hidden beside the output, a name of its own, made exclusively.
    std::mt19937_64 random(static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
                           std::random_device{}());
    // O_EXCL makes openat fail with EEXIST on a name already taken, so an existing file is never
    // opened; only that error is worth another random name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string scratch = "." + output.name_ + ".telvara-" + std::to_string(random() % 1'000'000'000);
        output.fd_ = ::openat(output.folderFd_, scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        if (output.fd_ >= 0) {
            output.scratchName_ = scratch;
            // A file written over keeps its permissions: a private export stays private.
            if (replacing && ::fchmod(output.fd_, named.st_mode & 07777) != 0) {
                const int code = errno;
                output.Refuse(code, "cannot write " + path + ": " + SystemText(code));
            }
            return output;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // Still the last openat's error: EEXIST after 100 taken names, or whatever ended the loop
    // early.
    const int code = errno;
    output.Refuse(code, "cannot write " + path + ": " + SystemText(code));
    return output;
}

void ExportOutput::Abandon()
{
    if (!scratchName_.empty()) {
        ::unlinkat(folderFd_, scratchName_.c_str(), 0);
        scratchName_.clear();
    }
}

// Returns 0 or an errno; after a failure part of the bytes may already be written. A short write
// continues where it stopped: if 4 of 10 bytes go out, the next call offers the other 6.
int ExportOutput::Write(std::span<const std::uint8_t> bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// The order is what protects the old file: content reaches the disk before the name points to it.
// Any failure returns with scratchName_ still set, so Abandon can remove the scratch file. With
// standard output, or after a success, there is nothing to do.
int ExportOutput::Finish()
{
    if (scratchName_.empty()) {
        return 0;
    }
    if (::fsync(fd_) != 0) {
        return errno;
    }
    const int closed = ::close(fd_);
    // Cleared even when close failed, so that the destructor does not close the same number again.
    fd_ = -1;
    if (closed != 0) {
        return errno;
    }
    if (::renameat(folderFd_, scratchName_.c_str(), folderFd_, name_.c_str()) != 0) {
        return errno;
    }
    scratchName_.clear();
    return 0;
}

// The order matters: a relative path is resolved against the caller's directory before chdir, so
// "out.vcf" given in /work stays /work/out.vcf. The checks in OpenExportOutput come after it,
// because they take the working directory for the data folder.
ExportOutput StartExport(const std::string& path, const std::string& dataFolder)
{
    std::string output = path;
    if (path != "-" && !path.starts_with('/')) {
        std::error_code failure;
        const std::filesystem::path here = std::filesystem::current_path(failure);
        if (!failure) {
            output = (here / path).string();
        }
    }
    if (!dataFolder.empty() && ::chdir(dataFolder.c_str()) != 0) {
        const int code = errno;
        ExportOutput refused;
        refused.Refuse(code, "cannot use the data folder " + dataFolder + ": " + SystemText(code));
        return refused;
    }
    ExportOutput opened = OpenExportOutput(output);
    if (opened.status_ != 0) {
        opened.problem_ += '.';
    }
    return opened;
}

// Holds a reference to the output, which must outlive this object and not be moved meanwhile.
// Several of these must end in reverse order, as each puts back the reporter it found.
AbandonedOnStop::AbandonedOnStop(ExportOutput& output) : previous_(CurrentStopReporter())
{
    SetStopReporter([&output, previous = previous_](const StopReport& report) {
        output.Abandon();
        if (previous) {
            previous(report);
        } else {
            // Setting a reporter replaces the one before, so without one to pass the report to it
            // is written here.
            WriteStopReport(report);
        }
    });
}

AbandonedOnStop::~AbandonedOnStop()
{
    SetStopReporter(previous_);
}

}  // namespace telvara
