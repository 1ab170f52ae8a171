/*
 * Builds two tasks that renumber the same prepared message.dat, one through RenumberMessages and
 * one with plain reads and writes. Both prepare steps put the data set back and drop the first
 * message record, so each run starts from equal files. Both finish steps restore the files and
 * reopen the shared store's three. A failed system call ends the process with status 2.
 */
#include "renumbering_steps.h"

#include "io_error.h"
#include "records.h"
#include "renumbering.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace telvara::bench {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void Fail(const char* what, const char* name)
{
    std::fprintf(stderr, "telvara_bench: %s %s\n", what, name);
    std::exit(2);
}

std::vector<std::uint8_t> ReadInChunksWhole(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", name);
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(kChunk);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            Fail("cannot read", name);
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    ::close(fd);
    return bytes;
}

// Writes the bytes to the scratch file in 64 KiB chunks, flushes it once and renames it
// over the file.
void ReplaceInChunks(const char* name, const char* scratch, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(scratch, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("cannot create", scratch);
    }
    // write may take fewer bytes than asked, so the loop goes on from what was really written.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, std::min(kChunk, bytes.size() - done));
        if (n <= 0) {
            Fail("cannot write", scratch);
        }
        done += static_cast<std::size_t>(n);
    }
    // The flush comes before the rename, so the file's name never moves to data that is not yet on
    // disk.
    if (::fsync(fd) != 0) {
        Fail("cannot flush", scratch);
    }
    ::close(fd);
    if (::rename(scratch, name) != 0) {
        Fail("cannot rename", scratch);
    }
}

// The data set's files with the first message taken out of message.dat.
void PrepareFullButOne(const DataSet& data)
{
    data.RestoreMessages();
    data.RestoreUsers();
    data.RestoreCounter();
    std::filesystem::remove(data.Folder() / "renumber.dat");
    std::vector<std::uint8_t> messages = ReadInChunksWhole("message.dat");
    // Needs at least one whole record in the file; the erase would run past the end otherwise.
    messages.erase(messages.begin(), messages.begin() + MessageRecord::kSize);
    ReplaceInChunks("message.dat", "copy.tmp", messages);
}

// A rename leaves descriptors opened earlier on the old file, so the shared store's files are
// opened again once the restored ones are in place.
void PutBack(const DataSet& data, DataStore& shared)
{
    data.RestoreMessages();
    data.RestoreUsers();
    data.RestoreCounter();
    std::filesystem::remove(data.Folder() / "renumber.dat");
    for (RecordFile* file : {&shared.userFile, &shared.messageFile, &shared.idFile}) {
        file->Open();
        IoCheck();
    }
}

}  // namespace

Task RenumberingTask(const DataSet& data, DataStore& shared)
{
    // One holder shared by the three steps: prepare fills it, run uses it, finish empties it.
    auto store = std::make_shared<std::unique_ptr<DataStore>>();
    Task task;
    task.prepare = [&data, store] {
        PrepareFullButOne(data);
        *store = std::make_unique<DataStore>();
        (*store)->OpenAll();
    };
    task.run = [store] { RenumberMessages(**store); };
    task.finish = [&data, &shared, store] {
        (*store)->idFile.Read((*store)->messageId);
        IoCheck();
        // Checked before PutBack, which restores the counter and would hide the result.
        if ((*store)->messageId.Value() != DataSet::kMessages) {
            Fail("the renumbering did not leave msgid.dat at", "32766");
        }
        (*store)->CloseAll();
        store->reset();
        PutBack(data, shared);
    };
    return task;
}

Task RenumberingReferenceTask(const DataSet& data, DataStore& shared)
{
    Task task;
    task.prepare = [&data] { PrepareFullButOne(data); };
    task.run = [] {
        std::vector<std::uint8_t> messages = ReadInChunksWhole("message.dat");
        // With the first message gone, 32,765 records get the ids 2 to 32,766, which fit in 16
        // bits.
        std::int16_t id = 2;
        for (std::size_t at = MessageRecord::kMessageIdAt; at + 2 <= messages.size(); at += MessageRecord::kSize) {
            // Low byte first: id 258 is stored as 2, then 1.
            messages[at] = static_cast<std::uint8_t>(id & 0xFF);
            messages[at + 1] = static_cast<std::uint8_t>((id >> 8) & 0xFF);
            ++id;
        }
        ReplaceInChunks("message.dat", "copy.tmp", messages);
        ReplaceInChunks("user.dat", "copy.tmp", ReadInChunksWhole("user.dat"));
    };
    task.finish = [&data, &shared] { PutBack(data, shared); };
    return task;
}

}  // namespace telvara::bench
