#include "data_store.h"
#include "datastore_test_util.h"
#include "folder_lock.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace telvara {
namespace {

using test::Bytes;
using test::ReadFileBytes;

Bytes MessageFor(const std::string& caller, std::int16_t id)
{
    MessageRecord message;
    message.SetForUser("Ann");
    message.SetCallerName(caller);
    message.SetMessageId(id);
    return Bytes(message.Bytes().begin(), message.Bytes().end());
}

// Runs the work in another process, as another desk: its own store on the same folder,
// its files opened as start-up opens them.
void AtAnotherDesk(const std::function<void(DataStore&)>& work)
{
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        SetStopReporter([](const StopReport& report) {
            std::fprintf(stderr, "other desk stopped: %d on %s\n", report.code, report.fileName.c_str());
        });
        DataStore store;
        if (!store.OpenAll()) {
            ::_exit(4);
        }
        work(store);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

Bytes ReadMessage(DataStore& store)
{
    store.messageFile.Read(store.message);
    IoCheck();
    return Bytes(store.message.Bytes().begin(), store.message.Bytes().end());
}

class FreshView : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFileBytes("message.dat", test::Concat({MessageFor("Bob", 2), MessageFor("Cy", 3)}));
        ASSERT_TRUE(store.OpenAll());
        // What this desk has learned before: the length, and the records in the buffer.
        const auto hold = store.Shared();
        ASSERT_TRUE(hold);
        ASSERT_EQ(store.messageFile.Size(), 2);
        IoCheck();
        store.messageFile.Seek(0);
        IoCheck();
        ASSERT_EQ(ReadMessage(store), MessageFor("Bob", 2));
    }

    test::TempFolder folder;
    test::StopCatcher catcher;
    DataStore store;
};

TEST_F(FreshView, AHoldSeesWhatAnotherDeskAppended)
{
    AtAnotherDesk([](DataStore& other) {
        const auto hold = other.Exclusive();
        other.messageFile.Seek(other.messageFile.Size());
        IoCheck();
        test::WriteBytes(other.messageFile, MessageFor("Dee", 4));
        IoCheck();
    });

    const auto hold = store.Shared();
    ASSERT_TRUE(hold);
    EXPECT_EQ(store.messageFile.Size(), 3);
    IoCheck();
    // The position stays where this desk left it.
    EXPECT_EQ(ReadMessage(store), MessageFor("Cy", 3));
    EXPECT_EQ(ReadMessage(store), MessageFor("Dee", 4));
    EXPECT_TRUE(CheckedAtEnd(store.messageFile));
}

TEST_F(FreshView, AHoldSeesWhatAnotherDeskWroteOverARecordItHadBuffered)
{
    AtAnotherDesk([](DataStore& other) {
        const auto hold = other.Exclusive();
        other.messageFile.Seek(1);
        IoCheck();
        test::WriteBytes(other.messageFile, MessageFor("Eve", 3));
        IoCheck();
    });

    const auto hold = store.Shared();
    EXPECT_EQ(ReadMessage(store), MessageFor("Eve", 3));
}

// Deleting a message renames the compacted copy over message.dat: the name then stands
// for another file than the one this desk has open.
TEST_F(FreshView, AHoldOpensAgainAFileThatAnotherDeskReplaced)
{
    AtAnotherDesk([](DataStore& other) {
        const auto hold = other.Exclusive();
        ReplaceAtomically(other.messageFile, other.tempMessageFile, [](RecordFile& scratch) {
            test::WriteBytes(scratch, MessageFor("Fay", 5));
            IoCheck();
        });
    });

    {
        const auto hold = store.Shared();
        EXPECT_EQ(store.messageFile.Size(), 1);
        IoCheck();
        store.messageFile.Seek(0);
        IoCheck();
        EXPECT_EQ(ReadMessage(store), MessageFor("Fay", 5));
    }
    // A write goes to the file under the name, not to the old, nameless one.
    {
        const auto hold = store.Exclusive();
        store.messageFile.Seek(1);
        IoCheck();
        test::WriteBytes(store.messageFile, MessageFor("Gus", 6));
        IoCheck();
    }
    EXPECT_EQ(ReadFileBytes("message.dat"), test::Concat({MessageFor("Fay", 5), MessageFor("Gus", 6)}));
}

TEST_F(FreshView, OnlyTheHoldThatTakesTheLockRefreshes)
{
    const auto outer = store.Exclusive();
    ASSERT_EQ(store.messageFile.Size(), 2);
    IoCheck();
    // Written behind the store's back while the hold lasts; no desk can do this under the
    // lock, so an inner hold has nothing to learn and keeps what the store knows.
    test::WriteFileBytes("message.dat", test::Concat({MessageFor("Bob", 2), MessageFor("Cy", 3), MessageFor("H", 7)}));
    const auto inner = store.Shared();
    EXPECT_EQ(store.messageFile.Size(), 2);
    IoCheck();
}

TEST_F(FreshView, ADataFileGoneFromItsNameStopsTheHoldWithTheSystemCode)
{
    ASSERT_EQ(::unlink("phone.dat"), 0);
    try {
        const auto hold = store.Shared();
        ADD_FAILURE() << "the hold began";
    } catch (const test::Stopped& stop) {
        EXPECT_EQ(stop.code, ENOENT);
        EXPECT_EQ(stop.fileName, "phone.dat");
    }
    TakeIoError();
    EXPECT_FALSE(store.folderLock.Held());
    EXPECT_FALSE(FolderHoldActive());
}

TEST_F(FreshView, AHoldThatCannotBeHadIsFalseAndLeavesTheStoreAsItWas)
{
    lock_wait::SetTimes(std::chrono::milliseconds(50), std::chrono::milliseconds(10));
    FolderLock otherDesk;
    ASSERT_TRUE(otherDesk.Lock(FolderLock::Level::Exclusive));
    {
        const auto hold = store.Shared();
        EXPECT_FALSE(hold);
        EXPECT_FALSE(store.folderLock.Held());
    }
    otherDesk.Unlock();
    lock_wait::Reset();
    const auto hold = store.Shared();
    EXPECT_TRUE(hold);
}

}  // namespace
}  // namespace telvara
