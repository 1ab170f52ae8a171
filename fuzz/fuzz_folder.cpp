/*
 * Turns a fuzz input into a folder of data files and works out, from the same bytes, which records
 * are sound, torn or partial. CutIntoFiles splits the input; WriteFolder writes the pieces to a
 * scratch folder and makes it the working directory, which relative names given to FileBytes and
 * FileExists depend on. CatchStops has to come before the program runs, so that a stop arrives as
 * an exception, and ClearAfterStop follows once that is caught.
 */
#include "fuzz_folder.h"

#include <algorithm>

#include "io_error.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace telvara::fuzz {

std::map<std::string, std::vector<std::uint8_t>> CutIntoFiles(const std::uint8_t* data, std::size_t size)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::size_t at = 0;
    // Each piece opens with a name byte and a two-byte length, low byte first: 05 01 means 5 + 256
    // = 261 bytes. One or two bytes left over at the end are ignored.
    while (at + 3 <= size) {
        const std::string& name = kFolderFiles[data[at] % kFolderFiles.size()];
        const std::size_t length = data[at + 1] | (static_cast<std::size_t>(data[at + 2]) << 8);
        at += 3;
        // The loop condition keeps at within size, so the subtraction cannot wrap; a length past
        // the end takes what is left.
        const std::size_t taken = std::min(length, size - at);
        // A later piece for the same file replaces the earlier one.
        files[name].assign(data + at, data + at + taken);
        at += taken;
    }
    return files;
}

std::string ScratchFolder(const std::string& kind)
{
    namespace fs = std::filesystem;
    const char* scratch = std::getenv("TELVARA_FUZZ_SCRATCH");
    const std::string base = scratch != nullptr && scratch[0] != '\0' ? scratch
                             : fs::is_directory("/dev/shm")           ? "/dev/shm"
                                                                      : "/tmp";
    std::string name = base + "/telvara-fuzz-" + kind + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("fuzz: mkdtemp");
        std::abort();
    }
    static std::vector<std::string> made;
    // Registered once, after made is constructed, so the handler runs before made is destroyed. An
    // abort skips it and leaves the folder behind.
    if (made.empty()) {
        std::atexit([] {
            for (const std::string& folder : made) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        });
    }
    made.push_back(name);
    return name;
}

void WriteFolder(const std::map<std::string, std::vector<std::uint8_t>>& files)
{
    namespace fs = std::filesystem;
    // One folder serves the whole process and is cleared before each input, so that files of the
    // last one do not carry over.
    static fs::path folder;
    if (folder.empty()) {
        folder = ScratchFolder("folder");
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path(), ignored);
    }
    if (chdir(folder.c_str()) != 0) {
        std::perror("fuzz: chdir");
        std::abort();
    }
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

std::vector<std::uint8_t> FileBytes(const std::string& name)
{
    // A missing file reads as empty; FileExists tells the two apart.
    std::ifstream in(name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& name)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
}

std::vector<std::uint8_t> WholeRecords(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    // Of 100 bytes in records of 38, this keeps 76 and PartialRecord returns the other 24. The
    // size must not be zero.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(bytes.size() % size));
}

namespace {

std::size_t RecordSizeOf(const std::string& name)
{
    return name == "user.dat" ? 38 : name == "message.dat" ? 416 : 89;
}

bool IsTorn(const std::string& name, const std::uint8_t* record)
{
    if (name == "user.dat") {
        return std::all_of(record, record + 38, [](std::uint8_t byte) { return byte == 0; });
    }
    // The first byte and the last two decide alone; the bytes between may hold anything.
    if (name == "message.dat") {
        return record[0] == 0 && record[414] == 0 && record[415] == 0;
    }
    return record[0] == 0;
}

std::vector<std::uint8_t> RecordsWhere(const std::string& name, const std::vector<std::uint8_t>& bytes, bool torn)
{
    const std::size_t size = RecordSizeOf(name);
    std::vector<std::uint8_t> kept;
    // A partial record at the end counts as neither sound nor torn.
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        if (IsTorn(name, bytes.data() + at) == torn) {
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        }
    }
    return kept;
}

}  // namespace

std::vector<std::uint8_t> SoundRecords(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    return RecordsWhere(name, bytes, false);
}

std::vector<std::uint8_t> TornRecords(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    return RecordsWhere(name, bytes, true);
}

std::vector<std::uint8_t> PartialRecord(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    return std::vector<std::uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(bytes.size() % size), bytes.end());
}

std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 14695981039346656037ULL;
    std::size_t at = 0;
    // Whole eight-byte words, low byte first, are mixed in one step each, so the values differ
    // from those of bytewise FNV-1a; only the last one to seven bytes go in singly.
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            word |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        }
        hash = (hash ^ word) * 1099511628211ULL;
    }
    for (; at < bytes.size(); ++at) {
        hash = (hash ^ bytes[at]) * 1099511628211ULL;
    }
    return hash;
}

void Expect(bool holds, const std::string& what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz: WRONG RESULT: %s\n", what.c_str());
        // An abort, unlike an exception, cannot be swallowed by a target's catch, and libFuzzer
        // reports it as a crash.
        std::abort();
    }
}

void CatchStops()
{
    SetStopReporter([](const StopReport& report) { throw Stopped{report.code}; });
}

void ClearAfterStop()
{
    TakeIoError();
    fault::Clear();
}

}  // namespace telvara::fuzz
