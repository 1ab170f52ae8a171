/*
 * Finds the mount that holds a folder and tells whether one of its options keeps record locks on
 * this machine. WorkingFolderLocalOnlyLocks supplies the process's mount table and working
 * directory; FindLocalOnlyLocks splits each line, keeps the best matching mount, and only then
 * looks at that mount's options.
 */
#include "mount_check.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace telvara {
namespace {

// The mount table writes a blank, a tab, a newline and a backslash in a path as \040,
// \011, \012 and \134.
std::string Unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto isOctal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
        if (text[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The three digits are then
            // skipped, and the loop's own step passes the backslash.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

bool HasOption(const std::string& options, std::string_view option)
{
    std::istringstream in(options);
    for (std::string one; std::getline(in, one, ',');) {
        // Compared whole, so an option that merely contains the wanted text does not count.
        if (one == option) {
            return true;
        }
    }
    return false;
}

bool Holds(std::string_view mountPoint, std::string_view folder)
{
    // The root needs its own case: in "/home" the character after the prefix "/" is "h", which the
    // test below would refuse.
    if (mountPoint == "/") {
        return true;
    }
    // The prefix must end at a path boundary: "/data" holds "/data/desk" but not "/database".
    return folder.starts_with(mountPoint) && (folder.size() == mountPoint.size() || folder[mountPoint.size()] == '/');
}

// The options that keep record locks on this machine, by file system.
std::vector<std::string_view> LocalLockOptions(std::string_view fileSystem)
{
    if (fileSystem == "nfs" || fileSystem == "nfs4") {
        return {"nolock", "local_lock=all", "local_lock=posix"};
    }
    if (fileSystem == "cifs" || fileSystem == "smb3") {
        return {"nobrl"};
    }
    return {};
}

}  // namespace

std::optional<LocalOnlyLocks> FindLocalOnlyLocks(const std::vector<std::string>& mountTable, std::string_view folder)
{
    std::string mountPoint;
    std::string fileSystem;
    std::string options;
    bool found = false;
    for (const std::string& line : mountTable) {
        // id, parent, device, root, mount point, options, optional fields, "-", file
        // system, source, the file system's own options.
        const std::vector<std::string> fields = Fields(line);
        // The number of optional fields varies, so the separator is searched for from index 6 on;
        // the min keeps the start within a short line.
        const auto dash = std::find(fields.begin() + std::min<std::ptrdiff_t>(6, std::ssize(fields)), fields.end(), "-");
        if (fields.size() < 6 || fields.end() - dash < 2) {
            continue;
        }
        // Unescaped only after the split, since a blank in the path would otherwise break the line
        // into wrong fields.
        std::string point = Unescaped(fields[4]);
        // Both points are prefixes of the same folder, so equal length means the same path. Only a
        // shorter one is passed over, which lets a later mount replace the one it covers.
        if (!Holds(point, folder) || (found && point.size() < mountPoint.size())) {
            continue;
        }
        found = true;
        mountPoint = std::move(point);
        fileSystem = *(dash + 1);
        // Options stand in two places, per mount and per file system; they are joined with a comma
        // so that HasOption searches both.
        options = fields[5] + (fields.end() - dash >= 4 ? "," + *(dash + 3) : std::string());
    }
    if (!found) {
        return std::nullopt;
    }
    for (const std::string_view option : LocalLockOptions(fileSystem)) {
        if (HasOption(options, option)) {
            return LocalOnlyLocks{fileSystem, mountPoint, std::string(option)};
        }
    }
    return std::nullopt;
}

std::optional<LocalOnlyLocks> WorkingFolderLocalOnlyLocks()
{
    std::ifstream in("/proc/self/mountinfo");
    std::vector<std::string> table;
    for (std::string line; std::getline(in, line);) {
        table.push_back(line);
    }
    char folder[4096];
    // A path too long for the buffer makes getcwd fail, which gives no answer, as an empty table
    // does.
    if (table.empty() || ::getcwd(folder, sizeof folder) == nullptr) {
        return std::nullopt;
    }
    return FindLocalOnlyLocks(table, folder);
}

}  // namespace telvara
