#include "datastore_test_util.h"
#include "folder_lock.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace telvara {
namespace {

namespace fs = std::filesystem;

class FolderLockTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::StopCatcher catcher;
};

TEST_F(FolderLockTest, FirstAcquireInAFreshFolderSucceedsAndMakesTheLockFile)
{
    FolderLock lock;
    EXPECT_TRUE(lock.Acquire());
    EXPECT_TRUE(fs::exists(FolderLock::kFileName));
}

// flock belongs to the open file description, so a second open in the same process
// conflicts as another process would.
TEST_F(FolderLockTest, SecondLockOnTheSameFolderIsRefused)
{
    FolderLock first;
    ASSERT_TRUE(first.Acquire());
    FolderLock second;
    EXPECT_FALSE(second.Acquire());
}

TEST_F(FolderLockTest, LockIsFreeAgainOnceItsHolderIsGoneAndTheFileStays)
{
    {
        FolderLock first;
        ASSERT_TRUE(first.Acquire());
    }
    EXPECT_TRUE(fs::exists(FolderLock::kFileName));
    FolderLock second;
    EXPECT_TRUE(second.Acquire());
}

TEST_F(FolderLockTest, RefusedLockCanBeTakenOnceTheHolderReleasesIt)
{
    auto first = std::make_unique<FolderLock>();
    ASSERT_TRUE(first->Acquire());
    FolderLock second;
    ASSERT_FALSE(second.Acquire());
    first.reset();
    EXPECT_TRUE(second.Acquire());
}

TEST_F(FolderLockTest, LocksOfDifferentFoldersAreIndependent)
{
    FolderLock here;
    ASSERT_TRUE(here.Acquire());
    test::TempFolder elsewhere;
    FolderLock there;
    EXPECT_TRUE(there.Acquire());
}

TEST_F(FolderLockTest, AnotherProcessIsRefusedWhileTheLockIsHeld)
{
    FolderLock lock;
    ASSERT_TRUE(lock.Acquire());
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FolderLock other;
        ::_exit(other.Acquire() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process got the lock";
}

TEST_F(FolderLockTest, LockFileThatCannotBeOpenedStopsWithTheSystemCode)
{
    fs::create_directory(FolderLock::kFileName);
    FolderLock lock;
    EXPECT_STOPS(lock.Acquire(), EISDIR, FolderLock::kFileName);
}

}  // namespace
}  // namespace telvara
