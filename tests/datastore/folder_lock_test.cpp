#include "case_name.h"
#include "data_store.h"
#include "datastore_test_util.h"
#include "folder_lock.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Level = FolderLock::Level;

// Another desk: a forked process that runs its part, tells the parent through a pipe that
// it is ready, and then waits until the parent lets it go (or kills it).
class OtherDesk {
public:
    explicit OtherDesk(const std::function<void()>& part)
    {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) {
            ADD_FAILURE() << "pipe: " << errno;
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            part();
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) {
                ::_exit(2);
            }
            char answer = 0;
            const ssize_t n = ::read(go[0], &answer, 1);
            ::_exit(n < 0 ? 3 : 0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        goFd_ = go[1];
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the other desk did not get ready";
        ::close(ready[0]);
    }
    ~OtherDesk() { Finish(); }
    OtherDesk(const OtherDesk&) = delete;
    OtherDesk& operator=(const OtherDesk&) = delete;

    // Lets the other desk end normally, and waits until it has.
    void Finish()
    {
        if (pid_ <= 0) {
            return;
        }
        ::close(goFd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        pid_ = -1;
    }
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(goFd_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int goFd_ = -1;
};

// The other desk holds the lock at the level until it is let go; the kernel keeps the lock
// with the child's open of the lock file.
std::function<void()> Holding(Level level)
{
    return [level] {
        static FolderLock lock;
        if (!lock.Lock(level)) {
            ::_exit(4);
        }
    };
}

class FolderLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lock_wait::SetTimes(milliseconds(150), milliseconds(30));
        SetLockWaitReporter([this](bool waiting) { reports.push_back(waiting); });
    }
    void TearDown() override
    {
        SetLockWaitReporter(nullptr);
        lock_wait::Reset();
    }

    test::TempFolder folder;
    test::StopCatcher catcher;
    std::vector<bool> reports;
};

struct LevelCase {
    const char* name;
    Level held;
    Level asked;
    bool granted;
};

class BetweenTwoProcesses : public FolderLockTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(BetweenTwoProcesses, OnlySharedGoesWithShared)
{
    const LevelCase& c = GetParam();
    OtherDesk desk(Holding(c.held));
    FolderLock lock;
    EXPECT_EQ(lock.Lock(c.asked), c.granted);
    EXPECT_EQ(lock.Held(), c.granted);
    EXPECT_EQ(FolderHoldActive(), c.granted);
    if (c.granted) {
        // Granted at the first try: no wait, so nothing to report.
        EXPECT_TRUE(reports.empty());
        lock.Unlock();
    } else {
        // Refused only after the wait, which was reported after its moment and ended.
        EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    }
    EXPECT_FALSE(FolderHoldActive());
}

INSTANTIATE_TEST_SUITE_P(Levels, BetweenTwoProcesses,
                         ::testing::Values(LevelCase{"SharedBesideShared", Level::Shared, Level::Shared, true},
                                           LevelCase{"ExclusiveBesideShared", Level::Shared, Level::Exclusive, false},
                                           LevelCase{"SharedBesideExclusive", Level::Exclusive, Level::Shared, false},
                                           LevelCase{"ExclusiveBesideExclusive", Level::Exclusive, Level::Exclusive,
                                                     false}),
                         test::CaseName());

// The lock belongs to the open of the lock file, so two objects of one process conflict
// as two processes do.
TEST_F(FolderLockTest, TwoLocksOfOneProcessConflictAsTwoProcessesWould)
{
    FolderLock first;
    ASSERT_TRUE(first.Lock(Level::Exclusive));
    FolderLock second;
    EXPECT_FALSE(second.Lock(Level::Shared));
    first.Unlock();
    EXPECT_TRUE(second.Lock(Level::Shared));
    second.Unlock();
}

TEST_F(FolderLockTest, AWaitingLockIsGrantedWhenTheHolderLetsGoWithinTheWait)
{
    lock_wait::SetTimes(milliseconds(5000), milliseconds(10));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FolderLock lock;
        if (!lock.Lock(Level::Exclusive)) {
            ::_exit(4);
        }
        // Holds for a moment longer than the report's moment, then ends its hold by exiting.
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    // Wait until the child holds the lock.
    FolderLock probe;
    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    for (int tries = 0; tries < 500 && probe.Lock(Level::Shared); ++tries) {
        probe.Unlock();
        ::usleep(1000);
    }
    lock_wait::SetTimes(milliseconds(5000), milliseconds(10));
    reports.clear();

    FolderLock lock;
    EXPECT_TRUE(lock.Lock(Level::Exclusive));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    lock.Unlock();
}

TEST_F(FolderLockTest, AKilledHolderLosesTheLockAtOnce)
{
    OtherDesk desk(Holding(Level::Exclusive));
    FolderLock lock;
    ASSERT_FALSE(lock.Lock(Level::Shared));
    desk.Kill();

    // One try, no wait.
    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    EXPECT_TRUE(lock.Lock(Level::Exclusive));
    lock.Unlock();
}

TEST_F(FolderLockTest, NestedHoldsCountAndOnlyTheOutermostReleases)
{
    FolderLock lock;
    ASSERT_TRUE(lock.Lock(Level::Exclusive));
    ASSERT_TRUE(lock.Lock(Level::Shared));
    ASSERT_TRUE(lock.Lock(Level::Exclusive));
    EXPECT_EQ(lock.Depth(), 3);
    lock.Unlock();
    lock.Unlock();

    FolderLock other;
    EXPECT_FALSE(other.Lock(Level::Shared)) << "an inner release let the lock go";
    lock.Unlock();
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(FolderHoldActive());
    EXPECT_TRUE(other.Lock(Level::Exclusive));
    other.Unlock();
}

TEST_F(FolderLockTest, ExclusiveInsideSharedIsAProgrammingErrorThatAborts)
{
    FolderLock lock;
    ASSERT_TRUE(lock.Lock(Level::Shared));
    EXPECT_DEATH(lock.Lock(Level::Exclusive), "exclusive hold was asked for inside a shared one");
    lock.Unlock();
}

TEST_F(FolderLockTest, TheLockFileIsMadeOnFirstUseAndKeptAfterwards)
{
    {
        FolderLock lock;
        EXPECT_FALSE(fs::exists(FolderLock::kFileName));
        ASSERT_TRUE(lock.Lock(Level::Shared));
        EXPECT_TRUE(fs::exists(FolderLock::kFileName));
        lock.Unlock();
    }
    EXPECT_TRUE(fs::exists(FolderLock::kFileName));
    EXPECT_EQ(fs::file_size(FolderLock::kFileName), 0u);
}

TEST_F(FolderLockTest, LocksOfDifferentFoldersAreIndependent)
{
    FolderLock here;
    ASSERT_TRUE(here.Lock(Level::Exclusive));
    test::TempFolder elsewhere;
    FolderLock there;
    EXPECT_TRUE(there.Lock(Level::Exclusive));
    there.Unlock();
    here.Unlock();
}

TEST_F(FolderLockTest, LockFileThatCannotBeOpenedStopsWithTheSystemCode)
{
    fs::create_directory(FolderLock::kFileName);
    FolderLock lock;
    EXPECT_STOPS(lock.Lock(Level::Shared), EISDIR, FolderLock::kFileName);
    EXPECT_STOPS(lock.TakeRunGuard(), EISDIR, FolderLock::kFileName);
}

TEST_F(FolderLockTest, TheEnforcementCheckPassesWhereLocksWork)
{
    FolderLock lock;
    ASSERT_TRUE(lock.Lock(Level::Exclusive));
    lock.CheckLocksAreEnforced();
    // The check's second open is gone with its lock: another desk is refused by the hold
    // alone, and granted once it ends.
    FolderLock other;
    EXPECT_FALSE(other.Lock(Level::Shared));
    lock.Unlock();
    EXPECT_TRUE(other.Lock(Level::Shared));
    other.Unlock();
}

TEST_F(FolderLockTest, ReleaseForStopLetsOtherDesksOnAtOnceAndTheHoldStillEnds)
{
    FolderLock lock;
    ASSERT_TRUE(lock.Lock(Level::Exclusive));
    lock.ReleaseForStop();
    FolderLock other;
    EXPECT_TRUE(other.Lock(Level::Exclusive));
    other.Unlock();
    lock.Unlock();
    EXPECT_FALSE(FolderHoldActive());
}

// The run guard, against copies that hold an exclusive flock on the lock file all run.
bool OlderCopyWouldStart()
{
    const int fd = ::open(FolderLock::kFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const bool started = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return started;
}

TEST_F(FolderLockTest, RunGuardsOfNewCopiesGoTogetherAndKeepAnOlderCopyOut)
{
    FolderLock first;
    ASSERT_EQ(first.TakeRunGuard(), FolderLock::Guard::Taken);
    OtherDesk desk([] {
        static FolderLock second;
        if (second.TakeRunGuard() != FolderLock::Guard::Taken) {
            ::_exit(5);
        }
    });
    EXPECT_FALSE(OlderCopyWouldStart());
}

TEST_F(FolderLockTest, RunGuardLeavesCommandLocksOfEveryDeskAlone)
{
    FolderLock mine;
    ASSERT_EQ(mine.TakeRunGuard(), FolderLock::Guard::Taken);
    OtherDesk desk([] {
        static FolderLock other;
        if (other.TakeRunGuard() != FolderLock::Guard::Taken || !other.Lock(Level::Exclusive)) {
            ::_exit(5);
        }
        other.Unlock();
    });
    EXPECT_TRUE(mine.Lock(Level::Exclusive));
    mine.Unlock();
}

TEST_F(FolderLockTest, ANewCopyFindsAnOlderOneAndHoldsNothingAfterwards)
{
    OtherDesk older([] {
        static const int fd = ::open(FolderLock::kFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::_exit(6);
        }
    });
    FolderLock lock;
    EXPECT_EQ(lock.TakeRunGuard(), FolderLock::Guard::OlderCopyRunning);
    older.Finish();
    EXPECT_TRUE(OlderCopyWouldStart()) << "the refused guard kept its flock";
    EXPECT_EQ(lock.TakeRunGuard(), FolderLock::Guard::Taken);
}

TEST_F(FolderLockTest, AGuardIsTakenWhileAnotherDeskHoldsTheCommandLockExclusively)
{
    OtherDesk desk(Holding(Level::Exclusive));
    FolderLock lock;
    EXPECT_EQ(lock.TakeRunGuard(), FolderLock::Guard::Taken);
    EXPECT_FALSE(OlderCopyWouldStart());
}

}  // namespace
}  // namespace telvara
