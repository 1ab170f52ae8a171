#include "data_store.h"
#include "datastore_test_util.h"
#include "desk_process.h"
#include "message_counter.h"
#include "message_log.h"
#include "records.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadFileBytes;
using test::RunStopping;

// A desk started now, in a process of its own: its start-up, then one message taken.
// Status 0 when it was stored, 1 when the folder stayed busy for the message, 2 for the
// start-up, 0x80 | code for a stop.
pid_t StartNewDesk(const std::string& caller)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        const std::optional<test::Stopped> stop = RunStopping([&] {
            DataStore store;
            if (!store.OpenAll()) {
                status = 2;
                return;
            }
            MessageRecord message;
            message.SetForUser("Ann");
            message.SetCallerName(caller);
            status = MessageLog(store).Take(message) == MessageLog::Outcome::Stored ? 0 : 1;
        });
        ::_exit(stop ? (stop->code & 0x7f) | 0x80 : status);
    }
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// What anyone in the group can do to the lock file between two commands.
struct LockFileChange {
    const char* name;
    std::function<void()> change;
};

void PrintTo(const LockFileChange& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<LockFileChange> kLockFileChanges{
    {"Removed", [] { fs::remove(FolderLock::kFileName); }},
    {"Replaced",
     [] {
         std::ofstream("telvara.lock.new").put('x');
         fs::rename("telvara.lock.new", FolderLock::kFileName);
     }},
    {"RenamedAway", [] { fs::rename(FolderLock::kFileName, "telvara.lock.old"); }},
};

std::vector<MessageRecord> StoredMessages()
{
    const Bytes bytes = ReadFileBytes("message.dat");
    std::vector<MessageRecord> messages(bytes.size() / MessageRecord::kSize);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        std::copy_n(bytes.begin() + static_cast<long>(i * MessageRecord::kSize), MessageRecord::kSize,
                    messages[i].Bytes().begin());
    }
    return messages;
}

class PausedInsideItsHold : public ::testing::TestWithParam<LockFileChange> {
protected:
    PausedInsideItsHold()
    {
        DataStore store;
        store.OpenAll();
    }

    test::TempFolder folder;
    test::StopCatcher catcher;
};

// Desk A has taken its id and found where its message goes when it stops inside its hold;
// the lock file changes and a new desk starts and takes a message. The new desk waits for
// A: both messages are stored, under two ids, neither over the other.
TEST_P(PausedInsideItsHold, AtItsAppendANewDeskLosesNoMessage)
{
    test::DeskProcess paused([](const test::DeskProcess::Pause& pause) {
        DataStore a;
        a.OpenAll();
        const auto hold = a.Exclusive();
        if (!hold) {
            ::_exit(92);
        }
        const auto id = static_cast<std::int16_t>(LastMessageId(a, HighestMessageId(a)) + 1);
        CountMessageId(a, id);
        const std::int32_t end = a.messageFile.Size();
        IoCheck();
        pause();
        a.messageFile.Seek(end);
        IoCheck();
        a.message.SetForUser("Ann");
        a.message.SetCallerName("From A");
        a.message.SetMessageId(id);
        a.messageFile.Write(a.message);
        IoCheck();
    });
    GetParam().change();
    const pid_t newcomer = StartNewDesk("From B");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(paused.Finish(), 0);
    EXPECT_EQ(WaitFor(newcomer), 0);

    const std::vector<MessageRecord> stored = StoredMessages();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].CallerName(), "From A");
    EXPECT_EQ(stored[1].CallerName(), "From B");
    EXPECT_LT(stored[0].MessageId(), stored[1].MessageId());
}

// Desk A has written the scratch file of a Delete and stops before its rename; the lock
// file changes and a new desk starts. The newcomer's start-up, which removes scratch files
// left by stopped replacements, waits for A: A's rename finds its file.
TEST_P(PausedInsideItsHold, BeforeADeletesRenameANewDeskTakesNoScratchFileAway)
{
    for (const char* caller : {"Kept", "Deleted"}) {
        DataStore store;
        store.OpenAll();
        MessageRecord message;
        message.SetForUser("Ann");
        message.SetCallerName(caller);
        ASSERT_EQ(MessageLog(store).Take(message), MessageLog::Outcome::Stored);
    }
    const Bytes both = ReadFileBytes("message.dat");
    const Bytes kept(both.begin(), both.begin() + MessageRecord::kSize);

    test::DeskProcess paused([&](const test::DeskProcess::Pause& pause) {
        DataStore a;
        a.OpenAll();
        const auto hold = a.Exclusive();
        if (!hold) {
            ::_exit(92);
        }
        WriteScratch(a.tempMessageFile, [&](RecordFile& scratch) {
            scratch.WriteRecords(kept);
            IoCheck();
        });
        pause();
        PutInPlace(a.tempMessageFile, a.messageFile);
    });
    GetParam().change();
    const pid_t newcomer = StartNewDesk("After");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(paused.Finish(), 0) << "the Delete stopped: its scratch file was taken away";
    EXPECT_EQ(WaitFor(newcomer), 0);

    const std::vector<MessageRecord> stored = StoredMessages();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].CallerName(), "Kept");
    EXPECT_EQ(stored[1].CallerName(), "After");
}

INSTANTIATE_TEST_SUITE_P(LockFile, PausedInsideItsHold, ::testing::ValuesIn(kLockFileChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvara
