#include "case_name.h"
#include "data_store.h"
#include "datastore_test_util.h"
#include "desk_process.h"
#include "file_bytes.h"
#include "folder_lock.h"
#include "record_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Level = FolderLock::Level;

// Another desk: a process of its own that runs its part, tells the parent that it is
// ready, and then waits until the parent lets it go (or kills it).
class OtherDesk : public test::DeskProcess {
public:
    explicit OtherDesk(const std::function<void()>& part)
        : DeskProcess([part](const Pause& pause) {
              part();
              pause();
          })
    {
    }
    ~OtherDesk() { Finish(); }
    OtherDesk(const OtherDesk&) = delete;
    OtherDesk& operator=(const OtherDesk&) = delete;

    // Lets the other desk end normally, and waits until it has.
    void Finish() { EXPECT_EQ(DeskProcess::Finish(), 0) << "the other desk did not end well"; }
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

// How many lock requests on the lock file wait in the kernel (the lines of /proc/locks
// marked "->" whose device and inode are the lock file's).
int WaitersInTheKernel()
{
    struct stat file {};
    if (::stat(FolderLock::kFileName, &file) != 0) {
        return -1;
    }
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", ::major(file.st_dev), ::minor(file.st_dev),
                  static_cast<unsigned long>(file.st_ino));
    std::ifstream locks("/proc/locks");
    int waiters = 0;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string word;
        bool waiting = false;
        bool ours = false;
        while (words >> word) {
            waiting = waiting || word == "->";
            ours = ours || word == id;
        }
        waiters += waiting && ours ? 1 : 0;
    }
    return waiters;
}

// Waits (without limit of its own: ctest's timeout is the bound) until that many requests
// wait in the kernel.
void UntilWaitersInTheKernel(int count)
{
    while (WaitersInTheKernel() < count) {
        ::usleep(1000);
    }
}

// Waits (without limit of its own: ctest's timeout is the bound) until another desk holds
// the lock so that a lock at the level is refused here; the lock waits are then none.
void UntilHeldElsewhere(Level asked)
{
    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    FolderLock probe;
    while (probe.Lock(asked)) {
        probe.Unlock();
        ::usleep(1000);
    }
}

// A desk in a forked process that asks for the lock at the level with a long wait and ends
// with 0 when it was granted, 4 when not; while it holds the lock it writes mark to
// granted.
pid_t Asking(Level level, int granted = -1, char mark = 'w')
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        lock_wait::SetTimes(milliseconds(60000), milliseconds(60000));
        FolderLock lock;
        if (!lock.Lock(level)) {
            ::_exit(4);
        }
        if (granted >= 0 && ::write(granted, &mark, 1) != 1) {
            ::_exit(5);
        }
        lock.Unlock();
        ::_exit(0);
    }
    return pid;
}

int ExitCode(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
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
    UntilHeldElsewhere(Level::Shared);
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

// A desk that lets the lock go and asks again at once comes after a writer already
// waiting: the waiter's grant is written before the second Lock returns.
TEST_F(FolderLockTest, OneThatLetsGoAndAsksAgainComesAfterAWriterAlreadyWaiting)
{
    lock_wait::SetTimes(milliseconds(60000), milliseconds(60000));
    FolderLock mine;
    ASSERT_TRUE(mine.Lock(Level::Exclusive));
    int granted[2];
    ASSERT_EQ(::pipe(granted), 0);
    const pid_t waiter = Asking(Level::Exclusive, granted[1]);
    ::close(granted[1]);
    UntilWaitersInTheKernel(1);

    mine.Unlock();
    ASSERT_TRUE(mine.Lock(Level::Exclusive));
    ASSERT_EQ(::fcntl(granted[0], F_SETFL, O_NONBLOCK), 0);
    char byte = 0;
    EXPECT_EQ(::read(granted[0], &byte, 1), 1) << "taken again ahead of the waiting desk";
    mine.Unlock();
    EXPECT_EQ(ExitCode(waiter), 0);
    ::close(granted[0]);
    EXPECT_TRUE(reports.empty());
}

// Writers are granted in the order they asked.
TEST_F(FolderLockTest, WaitingWritersAreGrantedInTheOrderTheyAsked)
{
    FolderLock mine;
    ASSERT_TRUE(mine.Lock(Level::Exclusive));
    int granted[2];
    ASSERT_EQ(::pipe(granted), 0);
    std::vector<pid_t> waiters;
    for (int k = 0; k < 3; ++k) {
        waiters.push_back(Asking(Level::Exclusive, granted[1], static_cast<char>('1' + k)));
        UntilWaitersInTheKernel(k + 1);
    }
    ::close(granted[1]);
    mine.Unlock();
    for (const pid_t waiter : waiters) {
        EXPECT_EQ(ExitCode(waiter), 0);
    }
    char order[4] = {};
    EXPECT_EQ(::read(granted[0], order, 3), 3);
    ::close(granted[0]);
    EXPECT_STREQ(order, "123");
}

// The wait's moment is reported once even when the wait goes from the queue of writers to
// the command lock; it ends in "busy", and a writer that gave up holds nothing after.
struct GiveUpCase {
    const char* name;
    bool anotherWriterWaits;
};

class AWriterThatGivesUp : public FolderLockTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(AWriterThatGivesUp, ReportsOnceAndLeavesTheWayFree)
{
    OtherDesk holder(Holding(Level::Exclusive));
    pid_t waiter = -1;
    if (GetParam().anotherWriterWaits) {
        waiter = Asking(Level::Exclusive);
        UntilWaitersInTheKernel(1);
    }
    FolderLock lock;
    EXPECT_FALSE(lock.Lock(Level::Exclusive));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    if (waiter > 0) {
        ::kill(waiter, SIGKILL);
        ::waitpid(waiter, nullptr, 0);
    }
    holder.Finish();

    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    FolderLock other;
    EXPECT_TRUE(other.Lock(Level::Exclusive)) << "the writer that gave up kept a lock";
    other.Unlock();
}

INSTANTIATE_TEST_SUITE_P(Waits, AWriterThatGivesUp,
                         ::testing::Values(GiveUpCase{"BehindTheHolder", false},
                                           GiveUpCase{"BehindAnotherWaitingWriter", true}),
                         test::CaseName());

int signalled = -1;

void TellSignalled(int)
{
    const char byte = 's';
    if (::write(signalled, &byte, 1) != 1) {
        ::_exit(7);
    }
}

// A signal of its own that interrupts the waiting call does not end the wait: the holder
// lets go only after the signal's handler has run, and the lock is still granted.
class AWait : public FolderLockTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AWait, IsNotEndedByAnUnrelatedSignal)
{
    const LevelCase& c = GetParam();
    lock_wait::SetTimes(milliseconds(60000), milliseconds(60000));
    int handled[2];
    ASSERT_EQ(::pipe(handled), 0);
    signalled = handled[1];
    struct sigaction action {};
    action.sa_handler = TellSignalled;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);

    FolderLock holding;
    const pid_t parent = ::getpid();
    const pid_t holder = ::fork();
    if (holder == 0) {
        if (!holding.Lock(c.held)) {
            ::_exit(4);
        }
        UntilWaitersInTheKernel(1);
        ::kill(parent, SIGUSR1);
        char byte = 0;
        ::_exit(::read(handled[0], &byte, 1) == 1 ? 0 : 6);
    }
    // The holder's lock is seen from here before asking, so the wait is real.
    UntilHeldElsewhere(c.asked);
    lock_wait::SetTimes(milliseconds(60000), milliseconds(60000));

    FolderLock lock;
    EXPECT_TRUE(lock.Lock(c.asked));
    lock.Unlock();
    EXPECT_EQ(ExitCode(holder), 0);
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(handled[0]);
    ::close(handled[1]);
}

INSTANTIATE_TEST_SUITE_P(Levels, AWait,
                         ::testing::Values(LevelCase{"ExclusiveBesideShared", Level::Shared, Level::Exclusive, false},
                                           LevelCase{"SharedBesideExclusive", Level::Exclusive, Level::Shared, false},
                                           LevelCase{"ExclusiveBesideExclusive", Level::Exclusive, Level::Exclusive,
                                                     false}),
                         test::CaseName());

// A holder killed while another desk waits frees it at once: granted long before the
// wait's moment, so never reported.
TEST_F(FolderLockTest, AHolderKilledDuringAWaitFreesTheWaiter)
{
    lock_wait::SetTimes(milliseconds(60000), milliseconds(30000));
    OtherDesk holder(Holding(Level::Exclusive));
    const pid_t killer = ::fork();
    if (killer == 0) {
        UntilWaitersInTheKernel(1);
        ::kill(holder.Pid(), SIGKILL);
        ::_exit(0);
    }
    FolderLock lock;
    EXPECT_TRUE(lock.Lock(Level::Exclusive));
    EXPECT_TRUE(reports.empty());
    lock.Unlock();
    holder.Kill();
    EXPECT_EQ(ExitCode(killer), 0);
}

// Readers that overlap one another without pause, each in a process of its own: without a
// queue that readers line up in, a writer would never find the command lock free.
TEST_F(FolderLockTest, AStreamOfOverlappingReadersDoesNotHoldOffAWriter)
{
    constexpr int kReaders = 3;
    std::vector<pid_t> readers;
    for (int r = 0; r < kReaders; ++r) {
        const pid_t reader = ::fork();
        ASSERT_NE(reader, -1);
        if (reader == 0) {
            lock_wait::SetTimes(milliseconds(60000), milliseconds(60000));
            ::usleep(static_cast<useconds_t>(r) * 40 * 1000);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            FolderLock lock;
            while (std::chrono::steady_clock::now() < end) {
                if (!lock.Lock(Level::Shared)) {
                    ::_exit(4);
                }
                ::usleep(120 * 1000);
                lock.Unlock();
            }
            ::_exit(0);
        }
        readers.push_back(reader);
    }
    // The readers overlap from here on.
    ::usleep(300 * 1000);
    lock_wait::SetTimes(milliseconds(2000), milliseconds(2000));
    FolderLock writer;
    EXPECT_TRUE(writer.Lock(Level::Exclusive)) << "the readers kept the writer out for the whole wait";
    if (writer.Held()) {
        writer.Unlock();
    }
    for (const pid_t reader : readers) {
        EXPECT_EQ(ExitCode(reader), 0);
    }
}

// What anyone in the group may do to the lock file between two commands.
struct LockFileCase {
    const char* name;
    std::function<void()> change;
};

class ALockFile : public FolderLockTest, public ::testing::WithParamInterface<LockFileCase> {};

// A desk that opened the lock file before it was removed, replaced or renamed, and a desk
// that opened the name afterwards, still keep each other out: the first one's next lock
// notices that the name stands for another file and moves to it.
TEST_P(ALockFile, ChangedUnderADeskStillKeepsTheDesksApart)
{
    FolderLock before;
    ASSERT_TRUE(before.Lock(Level::Exclusive));
    before.Unlock();

    GetParam().change();
    OtherDesk after(Holding(Level::Exclusive));
    EXPECT_FALSE(before.Lock(Level::Shared)) << "two desks held the folder at once";
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    after.Finish();

    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    ASSERT_TRUE(before.Lock(Level::Exclusive));
    FolderLock third;
    EXPECT_FALSE(third.Lock(Level::Shared)) << "the desk locked a file the name no longer stands for";
    before.Unlock();
    EXPECT_TRUE(fs::is_regular_file(FolderLock::kFileName));
}

// The same when the change comes while the desk waits for the lock: once granted, it finds
// that the name stands for another file, and locks that one before it goes on.
TEST_P(ALockFile, ChangedDuringAWaitIsLockedAgainBeforeTheHoldBegins)
{
    lock_wait::SetTimes(milliseconds(5000), milliseconds(5000));
    int gone[2];
    ASSERT_EQ(::pipe(gone), 0);
    const pid_t holder = ::fork();
    ASSERT_NE(holder, -1);
    if (holder == 0) {
        FolderLock old;
        if (!old.Lock(Level::Exclusive)) {
            ::_exit(4);
        }
        UntilWaitersInTheKernel(1);
        GetParam().change();
        // A desk that opens the name now locks the file it stands for, while the waiting
        // desk is granted the old one.
        static FolderLock newcomer;
        if (!newcomer.Lock(Level::Exclusive)) {
            ::_exit(5);
        }
        old.Unlock();
        ::usleep(300 * 1000);
        const char byte = 'x';
        ::_exit(::write(gone[1], &byte, 1) == 1 ? 0 : 6);
    }
    ::close(gone[1]);
    // The holder's lock is seen from here before asking, so the wait is real.
    UntilHeldElsewhere(Level::Shared);
    lock_wait::SetTimes(milliseconds(5000), milliseconds(5000));
    FolderLock waiting;
    ASSERT_TRUE(waiting.Lock(Level::Exclusive));
    char byte = 0;
    ASSERT_EQ(::fcntl(gone[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(::read(gone[0], &byte, 1), 1) << "granted while the desk on the new lock file held it";
    waiting.Unlock();
    EXPECT_EQ(ExitCode(holder), 0);
    ::close(gone[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ALockFile,
    ::testing::Values(LockFileCase{"Removed", [] { fs::remove(FolderLock::kFileName); }},
                      LockFileCase{"Replaced",
                                   [] {
                                       std::ofstream("telvara.lock.new").put('x');
                                       fs::rename("telvara.lock.new", FolderLock::kFileName);
                                   }},
                      LockFileCase{"RenamedAway", [] { fs::rename(FolderLock::kFileName, "telvara.lock.old"); }}),
    test::CaseName());

// A desk that started just as the lock file was removed makes a lock file of its own and
// locks it while another desk still holds the removed one: the counter file, which both
// lock by the same name, keeps their exclusive holds apart all the same, also after the
// holder opened and closed the counter file again inside its hold, as its file work does.
TEST_F(FolderLockTest, TheCounterFileKeepsWritersApartWhileTheirLockFilesDiffer)
{
    test::WriteFileBytes("msgid.dat", {2, 0});
    OtherDesk holder([] {
        static FolderLock lock;
        if (!lock.Lock(Level::Exclusive) || !lock.LockCounterFile("msgid.dat")) {
            ::_exit(4);
        }
        const int reopened = ::open("msgid.dat", O_RDWR);
        if (reopened < 0 || ::close(reopened) != 0) {
            ::_exit(5);
        }
    });
    ASSERT_TRUE(fs::remove(FolderLock::kFileName));
    FolderLock newcomer;
    ASSERT_TRUE(newcomer.Lock(Level::Exclusive)) << "the new lock file was not free";
    EXPECT_FALSE(newcomer.LockCounterFile("msgid.dat")) << "two writers held the folder at once";
    EXPECT_FALSE(IoErrorPending());
    newcomer.Unlock();
    holder.Finish();

    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    ASSERT_TRUE(newcomer.Lock(Level::Exclusive));
    EXPECT_TRUE(newcomer.LockCounterFile("msgid.dat"));
    newcomer.Unlock();
}

// The very first hold of a desk, before msgid.dat exists, still locks the counter file:
// it is made for the lock, empty, as start-up would make it.
TEST_F(FolderLockTest, TheCounterFileIsLockedBeforeItExists)
{
    FolderLock first;
    ASSERT_TRUE(first.Lock(Level::Exclusive));
    ASSERT_TRUE(first.LockCounterFile("msgid.dat"));
    EXPECT_TRUE(fs::exists("msgid.dat"));
    EXPECT_EQ(fs::file_size("msgid.dat"), 0u);
    ASSERT_TRUE(fs::remove(FolderLock::kFileName));
    lock_wait::SetTimes(milliseconds(0), milliseconds(0));
    FolderLock newcomer;
    ASSERT_TRUE(newcomer.Lock(Level::Exclusive));
    EXPECT_FALSE(newcomer.LockCounterFile("msgid.dat")) << "two writers held the folder at once";
    newcomer.Unlock();
    first.Unlock();
    ASSERT_TRUE(newcomer.Lock(Level::Exclusive));
    EXPECT_TRUE(newcomer.LockCounterFile("msgid.dat"));
    newcomer.Unlock();
}

// A command that only reads opens the lock file for reading and makes none.
TEST_F(FolderLockTest, AReadOnlyLockMakesNoLockFileAndTakesOnlySharedHolds)
{
    {
        FolderLock reading;
        reading.ReadOnly();
        ASSERT_TRUE(reading.Lock(Level::Shared));
        EXPECT_FALSE(fs::exists(FolderLock::kFileName));
        reading.Unlock();
    }
    OtherDesk writer(Holding(Level::Exclusive));
    FolderLock reading;
    reading.ReadOnly();
    EXPECT_FALSE(reading.Lock(Level::Shared)) << "the reading lock did not line up behind the writer";
    writer.Finish();
    EXPECT_FALSE(reading.Lock(Level::Exclusive));
    ASSERT_TRUE(reading.Lock(Level::Shared));
    FolderLock other;
    EXPECT_FALSE(other.Lock(Level::Exclusive)) << "the reading lock held nothing";
    EXPECT_TRUE(other.Lock(Level::Shared));
    other.Unlock();
    reading.Unlock();
}

// On a network folder: the waits ask again instead of blocking in the kernel, which the
// SMB client does without end, and the run guard takes no flock, which NFS and SMB
// enforce as a record lock against this desk's own command locks.
class OnANetworkFolder : public FolderLockTest {
protected:
    void SetUp() override
    {
        FolderLockTest::SetUp();
        RecordFile::SetFolder(RecordFile::Folder::Nfs);
    }
    void TearDown() override
    {
        RecordFile::SetFolder(RecordFile::Folder::Local);
        FolderLockTest::TearDown();
    }
};

TEST_F(OnANetworkFolder, AWaitEndsAtItsTimeWithTheBoxDueAndIsGrantedWhenTheHolderLetsGo)
{
    {
        OtherDesk holder(Holding(Level::Exclusive));
        FolderLock lock;
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_FALSE(lock.Lock(Level::Shared));
        EXPECT_GE(std::chrono::steady_clock::now() - asked, milliseconds(150));
        EXPECT_EQ(reports, (std::vector<bool>{true, false}));
        EXPECT_EQ(WaitersInTheKernel(), 0) << "the wait blocked in the kernel";
    }
    lock_wait::SetTimes(milliseconds(5000), milliseconds(10));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FolderLock lock;
        if (!lock.Lock(Level::Exclusive)) {
            ::_exit(4);
        }
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    UntilHeldElsewhere(Level::Shared);
    lock_wait::SetTimes(milliseconds(5000), milliseconds(10));
    FolderLock lock;
    EXPECT_TRUE(lock.Lock(Level::Exclusive));
    lock.Unlock();
    EXPECT_EQ(ExitCode(child), 0);
}

TEST_F(OnANetworkFolder, TheRunGuardTakesNoFlockAndStillKeepsAnOlderCopyOut)
{
    {
        FolderLock desk;
        ASSERT_EQ(desk.TakeRunGuard(), FolderLock::Guard::Taken);
        const int other = ::open(FolderLock::kFileName, O_RDWR);
        ASSERT_GE(other, 0);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the run guard holds a flock";
        ::close(other);
        ASSERT_TRUE(desk.Lock(Level::Exclusive));
        desk.CheckLocksAreEnforced();
        desk.Unlock();
    }

    // An older copy's whole-run flock, as NFS turns it into a whole-file record lock.
    OtherDesk older([] {
        static const int fd = ::open(FolderLock::kFileName, O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &whole) != 0) {
            ::_exit(4);
        }
    });
    FolderLock newer;
    EXPECT_EQ(newer.TakeRunGuard(), FolderLock::Guard::OlderCopyRunning);
}

}  // namespace
}  // namespace telvara
