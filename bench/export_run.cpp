/*
 * Times the program's CSV export as a whole process beside a hand-written reference that should
 * produce the same bytes. PrintExportRow starts telvara and this executable in turn; the second
 * start comes back in through IsExportRole and RunExportRole and ends in RunReference. That one
 * loads user.dat into a Names table, streams message.dat through Cell into a CSV held in memory,
 * and puts the file in place by a rename. The data files are opened by bare name, so RunProcess
 * must start the children in the data folder. The two outputs are compared before the timed runs,
 * and a difference voids the row.
 */
#include "export_run.h"

#include "records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunProcess hands it to posix_spawn so that the
// children get the bench's own environment.
extern char** environ;

namespace telvara::bench {
namespace {

namespace fs = std::filesystem;

// PrintExportRow passes this as the first argument and IsExportRole looks for it, so both must go
// on using the one constant.
constexpr const char* kReferenceRole = "--export-reference";

// ---- The reference: the same CSV, the tight way ----

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones read as the C1 control.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough: the table is built from single char16_t values, and none of those in use
// is a surrogate.
struct Utf8 {
    std::uint8_t length;
    char bytes[3];
};

std::array<Utf8, 256> Utf8Table()
{
    std::array<Utf8, 256> table{};
    for (int b = 0; b < 256; ++b) {
        // Outside 0x80 to 0x9F a byte is its own code point. Byte 0x80 becomes 0x20AC and is
        // stored as E2 82 AC; byte 0xE9 stays 0xE9 and is stored as C3 A9.
        const char16_t u = b >= 0x80 && b < 0xA0 ? kHigh[static_cast<std::size_t>(b - 0x80)] : static_cast<char16_t>(b);
        Utf8& e = table[static_cast<std::size_t>(b)];
        if (u < 0x80) {
            e = {1, {static_cast<char>(u)}};
        } else if (u < 0x800) {
            e = {2, {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))}};
        } else {
            e = {3, {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F))}};
        }
    }
    return table;
}

// Gives a view into the record, not a copy, so it lasts only as long as the buffer's bytes stay
// put. A field filled to its width has no zero and is taken whole.
std::string_view Text(const std::uint8_t* record, std::size_t at, std::size_t width)
{
    const char* field = reinterpret_cast<const char*>(record + at);
    const void* zero = std::memchr(field, 0, width);
    return {field, zero == nullptr ? width : static_cast<std::size_t>(static_cast<const char*>(zero) - field)};
}

// Low byte first: FF 7F gives 32767, and FF FF gives -1 through the cast.
std::int16_t Int16(const std::uint8_t* record, std::size_t at)
{
    return static_cast<std::int16_t>(record[at] | record[at + 1] << 8);
}

// One pass over the text (find_first_of would search the four characters once per byte).
bool HoldsQuoteCommaOrLineBreak(std::string_view text)
{
    bool holds = false;
    for (const char c : text) {
        holds |= c == '"' || c == ',' || c == '\r' || c == '\n';
    }
    return holds;
}

// After blanks (space, no-break space), one of =+-@ tab CR, unless a + begins a telephone
// number: digits with blanks and - . ( ) / between them, an extension (x, ext, ext.) at the end.
bool Formula(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \xA0");
    if (start == std::string_view::npos || std::string_view("=+-@\t\r").find(text[start]) == std::string_view::npos) {
        return false;
    }
    if (text[start] != '+') {
        return true;
    }
    // From here on the text begins with a plus, and the question is whether a telephone number
    // follows. "+1 555-0100 ext. 12" passes as one; "+SUM(A1)" stops at the S with no digit seen
    // and is a formula.
    std::size_t at = start + 1;
    const std::size_t end = text.find_first_not_of("0123456789 -.()/", at);
    const std::string_view main = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (main.find_first_of("0123456789") == std::string_view::npos) {
        return true;
    }
    if (end == std::string_view::npos) {
        return false;
    }
    std::string lower(text.substr(end));
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string_view extension = lower;
    // The longest mark comes first: were "ext" tried before "ext.", the point would be left over
    // and the digit check below would turn the number into a formula.
    for (const std::string_view mark : {"ext.", "ext", "x"}) {
        if (extension.starts_with(mark)) {
            extension.remove_prefix(mark.size());
            break;
        }
    }
    // When nothing but spaces is left the search gives npos; the min holds the cut to the length,
    // which remove_prefix must not exceed.
    extension.remove_prefix(std::min(extension.find_first_not_of(' '), extension.size()));
    // A mark needs digits after it, and nothing else: "x12" is an extension, while "x" alone or
    // "x12b" makes the text a formula.
    return extension.empty() || extension.find_first_not_of("0123456789") != std::string_view::npos;
}

// Writes its own leading comma, so a row's first column must be written without it. Returns the
// new end of the output; the caller provides the room, up to three bytes for each byte of text and
// four more for comma, quotes and apostrophe.
char* Cell(char* out, std::string_view text, const std::array<Utf8, 256>& utf8)
{
    *out++ = ',';
    const bool formula = Formula(text);
    // A leading space asks for quotes only where no apostrophe will stand before it; a trailing
    // space asks for them either way. The empty test guards front() and back().
    const bool quoted = HoldsQuoteCommaOrLineBreak(text) ||
                        (!text.empty() && ((!formula && text.front() == ' ') || text.back() == ' '));
    if (quoted) {
        *out++ = '"';
    }
    // Goes inside the quotes, as part of the value: =1,2 is written as "'=1,2".
    if (formula) {
        *out++ = '\'';
    }
    for (const char c : text) {
        if (static_cast<std::uint8_t>(c) < 0x80) {
            *out++ = c;
            if (c == '"' && quoted) {
                *out++ = '"';
            }
            continue;
        }
        const Utf8& e = utf8[static_cast<std::uint8_t>(c)];
        // Copies a fixed three bytes and moves on by the real length, so after a two-byte form the
        // next write covers the surplus byte.
        std::memcpy(out, e.bytes, 3);
        out += e.length;
    }
    if (quoted) {
        *out++ = '"';
    }
    return out;
}

// Reads the whole file in 64 KiB chunks into one buffer of its length.
std::vector<std::uint8_t> ReadInChunks(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> bytes;
    if (fd < 0) {
        return bytes;
    }
    // A failed lseek gives -1, which the max turns into an empty buffer instead of a huge size.
    bytes.resize(static_cast<std::size_t>(std::max<off_t>(::lseek(fd, 0, SEEK_END), 0)));
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t at = 0;
    // The step runs after each read and before the test: a read of 0 or -1 adds nothing and then
    // ends the loop. The starting 1 just lets the first read happen.
    for (ssize_t got = 1; at < bytes.size() && got > 0; at += static_cast<std::size_t>(std::max<ssize_t>(got, 0))) {
        got = ::pread(fd, bytes.data() + at, std::min(kChunk, bytes.size() - at), static_cast<off_t>(at));
    }
    // If the file became shorter meanwhile, the unread tail of zeros is cut off.
    bytes.resize(std::min(at, bytes.size()));
    ::close(fd);
    return bytes;
}

// The users' names, each zero-padded to 40 bytes, by open addressing on a hash of the
// five words; the last record of a name gives its LastReadId.
class Names {
public:
    // A power of two lets Find wrap with a mask, and at least twice the expected names keeps free
    // slots for a search to stop at: 32,768 names ask for 65,600 and get 131,072. The table does
    // not grow, so expected must be an upper bound.
    explicit Names(std::size_t expected) : slots_(std::bit_ceil(expected * 2 + 64))
    {
        keys_.reserve(expected);
        lastRead_.reserve(expected);
    }

    // With add, an unknown name is entered with 0; without it, the result is null. The pointer
    // leads into lastRead_, so use it before a later add beyond the reserved count can move the
    // values.
    std::int16_t* Find(std::string_view name, bool add)
    {
        // The name may have at most 40 bytes. The zero padding makes comparing whole keys the same
        // as comparing names.
        Key key{};
        std::memcpy(key.data(), name.data(), name.size());
        std::uint64_t hash = 0;
        for (const std::uint64_t word : key) {
            hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
        }
        // Multiplication carries differences only upwards, while the mask below looks at the low
        // bits; this brings the high bits down to them.
        hash ^= hash >> 29;
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            std::uint32_t& slot = slots_[at];
            // Names are not removed, so the first empty slot on the way proves that the name is
            // absent.
            if (slot == 0) {
                if (!add) {
                    return nullptr;
                }
                keys_.push_back(key);
                lastRead_.push_back(0);
                // Taken after the push, so the size is already the place plus one: the first name
                // gets 1 and is found at keys_[0].
                slot = static_cast<std::uint32_t>(keys_.size());
                return &lastRead_.back();
            }
            if (keys_[slot - 1] == key) {
                return &lastRead_[slot - 1];
            }
        }
    }

private:
    using Key = std::array<std::uint64_t, 5>;
    std::vector<Key> keys_;
    std::vector<std::int16_t> lastRead_;
    std::vector<std::uint32_t> slots_;  // a place in keys_ + 1; 0 while empty
};

int RunReference(const char* output)
{
    const std::array<Utf8, 256> utf8 = Utf8Table();
    const std::vector<std::uint8_t> users = ReadInChunks("user.dat");
    Names lastRead(users.size() / UserRecord::kSize);
    for (std::size_t at = 0; at + UserRecord::kSize <= users.size(); at += UserRecord::kSize) {
        const std::string_view name = Text(users.data() + at, UserRecord::kNameAt, UserRecord::kNameWidth);
        // Removed records stay out of the table, so a message for that name finds no user and
        // counts as unread.
        if (name != kRemovedName) {
            *lastRead.Find(name, true) = Int16(users.data() + at, UserRecord::kLastReadIdAt);
        }
    }

    using M = MessageRecord;
    const int fd = ::open("message.dat", O_RDONLY | O_CLOEXEC);
    const off_t length = ::lseek(fd, 0, SEEK_END);
    // Fixes the number of rows at the start: messages appended during the run, or a partial record
    // at the end, are left out.
    const std::size_t records = static_cast<std::size_t>(length) / M::kSize;
    // Must cover the longest row that Cell and the numbers can produce, as the output is written
    // without a bounds check; raise it if the record's text fields grow.
    constexpr std::size_t kRowAtMost = 1400;
    auto csv = std::make_unique_for_overwrite<char[]>(128 + records * kRowAtMost);
    // The i of "id" ends the last hex escape. A first column beginning with a to f would be read
    // as part of it.
    constexpr std::string_view kHeader =
        "\xEF\xBB\xBFid,for,caller,phone,returning_your_call,please_call,will_call_again,urgent,text,posted_by,time,date,read\r\n";
    char* out = std::copy(kHeader.begin(), kHeader.end(), csv.get());
    // The extra record's length leaves room for a cut record in front of a full 64 KiB read.
    std::vector<std::uint8_t> chunk(64 * 1024 + M::kSize);
    std::size_t carried = 0;  // bytes of a record cut by the chunk's end, at the chunk's start
    std::size_t done = 0;
    for (off_t at = 0; done < records;) {
        const ssize_t got = ::pread(fd, chunk.data() + carried, 64 * 1024, at);
        if (got <= 0) {
            break;
        }
        at += got;
        const std::size_t have = carried + static_cast<std::size_t>(got);
        std::size_t place = 0;
        for (; place + M::kSize <= have && done < records; place += M::kSize, ++done) {
            const std::uint8_t* r = chunk.data() + place;
            // Six characters hold the longest value, -32768.
            out = std::to_chars(out, out + 6, Int16(r, M::kMessageIdAt)).ptr;
            const std::string_view forUser = Text(r, M::kForUserAt, M::kForUserWidth);
            out = Cell(out, forUser, utf8);
            out = Cell(out, Text(r, M::kCallerNameAt, M::kCallerNameWidth), utf8);
            out = Cell(out, Text(r, M::kPhoneAt, M::kPhoneWidth), utf8);
            for (const std::size_t flag : {M::kReturnedCallAt, M::kPleaseCallAt, M::kWillCallAgainAt, M::kUrgentAt}) {
                *out++ = ',';
                out = std::to_chars(out, out + 6, Int16(r, flag)).ptr;
            }
            out = Cell(out, Text(r, M::kTextAt, M::kTextWidth), utf8);
            out = Cell(out, Text(r, M::kPostedByAt, M::kPostedByWidth), utf8);
            out = Cell(out, Text(r, M::kTimeAt, M::kTimeWidth), utf8);
            out = Cell(out, Text(r, M::kDateAt, M::kDateWidth), utf8);
            const std::int16_t* user = lastRead.Find(forUser, false);
            // With a LastReadId of 16000, message 16000 is read and 16001 is not.
            const bool read = user != nullptr && Int16(r, M::kMessageIdAt) <= *user;
            out = std::copy_n(read ? ",1\r\n" : ",0\r\n", 4, out);
        }
        carried = have - place;
        // Comes after the rows are written, because the views from Text point into this chunk.
        // memmove, since the two ranges may overlap.
        std::memmove(chunk.data(), chunk.data() + place, carried);
    }
    ::close(fd);

    const fs::path target(output);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + a string.
    std::string hidden = ".";
    // For reference.csv this gives .reference.csv.reference, in the target's own folder so that
    // the rename stays within one file system.
    hidden += target.filename().string();
    hidden += ".reference";
    const std::string scratch = (target.parent_path() / hidden).string();
    // O_EXCL refuses a scratch file that already exists; the failed open then shows as an error of
    // the first write, and the result is 1.
    const int outFd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const std::size_t size = static_cast<std::size_t>(out - csv.get());
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = ::write(outFd, csv.get() + written, size - written);
        if (n <= 0) {
            return 1;
        }
        written += static_cast<std::size_t>(n);
    }
    // The sync comes before the rename, so the target's name appears only once its contents have
    // been written out. Its time is part of what is measured.
    if (::fsync(outFd) != 0 || ::close(outFd) != 0 || std::rename(scratch.c_str(), output) != 0) {
        return 1;
    }
    return 0;
}

// ---- The timing ----

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts the program with the arguments in the folder and waits for its end: the time
// from its start to its end, in ms.
double RunProcess(const std::string& program, std::vector<std::string> arguments, const fs::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child alone, before the program is started there, so a relative
    // program path would be looked up in the data folder. The callers pass absolute ones.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Has to come before argv is filled: the insertion moves the strings that argv points into.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const double start = NowMs();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "telvara_bench: cannot start %s\n", program.c_str());
        std::exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double end = NowMs();
    posix_spawn_file_actions_destroy(&actions);
    // A failed run ends the whole bench, so its time cannot slip into the medians. The message
    // reads arguments[1], so callers pass at least one argument.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "telvara_bench: %s %s ended with %d\n", program.c_str(), arguments[1].c_str(), status);
        std::exit(2);
    }
    return end - start;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Spread {
    double median, min, max;
};

// Sorts its own copy; times must not be empty. Nine times give the fifth as median, four give the
// mean of the second and third.
Spread SpreadOf(std::vector<double> times)
{
    std::ranges::sort(times);
    const std::size_t n = times.size();
    return {n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times.front(), times.back()};
}

}  // namespace

bool IsExportRole(int argc, char* argv[])
{
    return argc > 1 && std::strcmp(argv[1], kReferenceRole) == 0;
}

// Relies on IsExportRole having matched the first argument. Returns 2 when the output path is
// absent, otherwise RunReference's result.
int RunExportRole(int argc, char* argv[])
{
    return argc > 2 ? RunReference(argv[2]) : 2;
}

void PrintExportRow(const fs::path& dataFolder, int repetitions)
{
    // Resolves the link to the real path, whose folder is where telvara is looked for.
    const std::string selfPath = fs::canonical("/proc/self/exe").string();
    const std::string program = (fs::path(selfPath).parent_path() / "telvara").string();
    if (!fs::exists(program)) {
        std::printf("--export-csv: %s is not built; scripts/bench.sh builds it\n", program.c_str());
        return;
    }
    const fs::path outFolder = dataFolder / "export-out";
    fs::create_directories(outFolder);
    const fs::path programOut = outFolder / "program.csv";
    const fs::path referenceOut = outFolder / "reference.csv";
    // Each run writes a file of a new name, as an export into a new file does.
    const auto runProgram = [&] {
        fs::remove(programOut);
        return RunProcess(program, {"--export-csv", programOut.string()}, dataFolder);
    };
    const auto runReference = [&] {
        fs::remove(referenceOut);
        return RunProcess(selfPath, {kReferenceRole, referenceOut.string()}, dataFolder);
    };
    // Shows how much of the other two times is just starting and ending a process.
    const auto runBare = [&] { return RunProcess(program, {"--version"}, dataFolder); };
    // One untimed run of both warms the file cache and leaves the two outputs for the comparison.
    runProgram();
    runReference();
    const bool same = FileBytes(programOut) == FileBytes(referenceOut);
    const std::uintmax_t bytes = fs::file_size(programOut);
    std::vector<double> programTimes, referenceTimes, bareTimes;
    // At least nine runs, even when fewer repetitions are asked for.
    const int runs = std::max(repetitions, 9);
    // Taken in turn, so that a change in the machine's load weighs on all three alike.
    for (int i = 0; i < runs; ++i) {
        programTimes.push_back(runProgram());
        referenceTimes.push_back(runReference());
        bareTimes.push_back(runBare());
    }
    const Spread p = SpreadOf(programTimes), r = SpreadOf(referenceTimes), b = SpreadOf(bareTimes);
    std::printf("\n--export-csv of %zu messages (%.1f MB of CSV), as processes, %d runs each in turn\n",
                static_cast<std::size_t>(fs::file_size(dataFolder / "message.dat") / MessageRecord::kSize),
                static_cast<double>(bytes) / 1e6, runs);
    std::printf("%-58s %9.1f ms (%.1f-%.1f)\n", "telvara --export-csv", p.median, p.min, p.max);
    std::printf("%-58s %9.1f ms (%.1f-%.1f)   %s\n", "reference: the same bytes written the tight way", r.median,
                r.min, r.max, same ? "same bytes" : "THE REFERENCE WROTE OTHER BYTES: the row is void");
    std::printf("%-58s %9.1f ms (%.1f-%.1f)\n", "telvara --version (the process alone)", b.median, b.min, b.max);
    std::printf("%-58s %9.2f   (goal <= 1.3)\n", "ratio", p.median / r.median);
    // Deletes the folder with everything in it, so nothing worth keeping may be put there.
    fs::remove_all(outFolder);
}

}  // namespace telvara::bench
