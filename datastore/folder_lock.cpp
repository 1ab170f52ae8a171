#include "folder_lock.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace telvara {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kWait{5000};
constexpr milliseconds kMoment{200};
// The polls of the run guard's wait for its flock start a millisecond apart and slow down
// to this.
constexpr milliseconds kLongestPoll{50};
// The wait's timer fires again this often after its moment, in case its signal came just
// before the blocking call began and so did not interrupt it.
constexpr milliseconds kTimerRepeat{20};

// The bytes of the lock file, each a lock of its own:
//  0  the command lock, shared or exclusive for one command's file work.
//  1  the run guard's record lock, shared, for the whole run.
//  2  the probe: nothing ever takes it; asking whether a lock there would be refused shows
//     whether a flock is a record lock.
//  3  the queue: a desk that wants the command lock exclusively holds this byte
//     exclusively while it asks, and lets it go once it has the command lock. Writers thus
//     wait for the queue byte in the order the kernel lines them up, at most one of them
//     waits on the command byte, and one that has just let the command lock go cannot take
//     it again ahead of a writer already waiting.
// An older copy's whole-run flock, where it is a whole-file record lock, covers them all.
constexpr off_t kCommandByte = 0;
constexpr off_t kGuardByte = 1;
constexpr off_t kProbeByte = 2;
constexpr off_t kQueueByte = 3;

milliseconds waitTime = kWait;
milliseconds waitMoment = kMoment;
int activeHolds = 0;

LockWaitReporter& WaitReporter()
{
    static LockWaitReporter reporter;
    return reporter;
}

void ReportWait(bool waiting)
{
    if (WaitReporter()) {
        WaitReporter()(waiting);
    }
}

struct flock Range(short type, off_t start, off_t length)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
}

// The type of a lock another open file holds that would refuse one of this type over the
// range, or F_UNLCK when none would.
short ConflictingLock(int fd, short type, off_t start, off_t length)
{
    struct flock range = Range(type, start, length);
    while (::fcntl(fd, F_OFD_GETLK, &range) != 0) {
        if (errno != EINTR) {
            FatalStop(errno, FolderLock::kFileName);
        }
    }
    return range.l_type;
}

int OpenLockFile()
{
    // Never through a link: a dangling one would have the lock file created where it points.
    const int fd = OpenFolderFile(FolderLock::kFileName, O_RDWR | O_CREAT);
    IoCheck();
    return fd;
}

// False when another holds the flock in a conflicting mode.
bool TryFlock(int fd, int operation)
{
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            FatalStop(errno, FolderLock::kFileName);
        }
    }
    return true;
}

void PauseBeforeNextTry(milliseconds& pause)
{
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPoll);
}

// The signal of the lock wait's timer. Its handler does nothing: the signal is only there
// to interrupt the blocking lock call (the handler is installed without SA_RESTART). The
// timer sends it to the waiting thread alone, and nothing else in the process sends it.
int WaitSignal()
{
    return SIGRTMIN + 4;
}

void WakeWaiter(int) {}

void InstallWaitSignal()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = WakeWaiter;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        if (::sigaction(WaitSignal(), &action, nullptr) != 0) {
            FatalStop(errno, FolderLock::kFileName);
        }
        return true;
    }();
    (void)installed;
}

// One wait for the locks of a Lock: the kernel's blocking lock call, which returns as
// soon as the lock is granted, bounded by a timer on this thread that interrupts it at the
// moment (when the wait is reported) and at the end of the wait. Other signals that
// interrupt it do not end the wait: only the clock does.
class LockWait {
public:
    LockWait() : start_(Clock::now()) {}
    ~LockWait()
    {
        if (timerMade_) {
            ::timer_delete(timer_);
            ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
        }
        if (reported_) {
            ReportWait(false);
        }
    }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // Takes the lock of the type on the byte of fd, waiting while another holds a
    // conflicting one; false when the wait ended first.
    bool Take(int fd, short type, off_t byte)
    {
        if (SetLock(fd, F_OFD_SETLK, type, byte)) {
            return true;
        }
        while (true) {
            const Clock::time_point now = Clock::now();
            if (now - start_ >= waitTime) {
                return false;
            }
            if (!timerMade_) {
                MakeTimer();
                ArmFor(start_ + waitMoment);
            }
            if (!reported_ && now - start_ >= waitMoment) {
                reported_ = true;
                ReportWait(true);
                ArmFor(start_ + waitTime);
            }
            if (SetLock(fd, F_OFD_SETLKW, type, byte)) {
                return true;
            }
        }
    }

private:
    // One lock call; false when refused (non-blocking) or interrupted (blocking).
    static bool SetLock(int fd, int command, short type, off_t byte)
    {
        struct flock range = Range(type, byte, 1);
        while (::fcntl(fd, command, &range) != 0) {
            if (errno == EINTR && command == F_OFD_SETLKW) {
                return false;
            }
            if (errno == EAGAIN || errno == EACCES) {
                return false;
            }
            if (errno != EINTR) {
                FatalStop(errno, FolderLock::kFileName);
            }
        }
        return true;
    }

    void MakeTimer()
    {
        InstallWaitSignal();
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, WaitSignal());
        if (::pthread_sigmask(SIG_UNBLOCK, &wake, &savedMask_) != 0) {
            FatalStop(EINVAL, FolderLock::kFileName);
        }
        struct sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = WaitSignal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
            const int code = errno;
            ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
            FatalStop(code, FolderLock::kFileName);
        }
        timerMade_ = true;
    }

    // Fires at the time point, and every kTimerRepeat after it.
    void ArmFor(Clock::time_point when)
    {
        const auto left = std::max(when - Clock::now(), Clock::duration(std::chrono::microseconds(1)));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        struct itimerspec times {};
        times.it_value.tv_sec = static_cast<time_t>(seconds.count());
        times.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(left - seconds).count());
        times.it_interval.tv_nsec = static_cast<long>(std::chrono::nanoseconds(kTimerRepeat).count());
        if (::timer_settime(timer_, 0, &times, nullptr) != 0) {
            FatalStop(errno, FolderLock::kFileName);
        }
    }

    const Clock::time_point start_;
    bool reported_ = false;
    bool timerMade_ = false;
    timer_t timer_{};
    sigset_t savedMask_{};
};

}  // namespace

FolderLock::~FolderLock()
{
    if (Held()) {
        --activeHolds;
    }
    for (const int fd : {fd_, flockFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void FolderLock::OpenFile()
{
    if (fd_ < 0) {
        fd_ = OpenLockFile();
    }
}

bool FolderLock::TrySetLock(int fd, short type, off_t start)
{
    struct flock range = Range(type, start, 1);
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            return false;
        }
        if (errno != EINTR) {
            FatalStop(errno, kFileName);
        }
    }
    return true;
}

FolderLock::Guard FolderLock::TakeRunGuard()
{
    if (guarded_) {
        return Guard::Taken;
    }
    OpenFile();
    // An older copy's flock that is a whole-file record lock holds this byte too.
    if (!TrySetLock(fd_, F_RDLCK, kGuardByte)) {
        return Guard::OlderCopyRunning;
    }
    const int flockFd = OpenLockFile();
    const Clock::time_point start = Clock::now();
    milliseconds pause{1};
    while (!TryFlock(flockFd, LOCK_SH)) {
        // Where flock is a lock of its own, only an older copy's exclusive flock refuses a
        // shared one. Where it is a record lock, another desk's exclusive command lock
        // refuses it too, for as long as the command runs.
        const bool commandInTheWay = ConflictingLock(fd_, F_RDLCK, 0, 0) != F_UNLCK;
        if (!commandInTheWay || Clock::now() - start >= waitTime) {
            ::close(flockFd);
            TrySetLock(fd_, F_UNLCK, kGuardByte);
            return Guard::OlderCopyRunning;
        }
        PauseBeforeNextTry(pause);
    }
    if (ConflictingLock(fd_, F_WRLCK, kProbeByte, 1) == F_UNLCK) {
        // flock is a lock of its own here: held all run, it refuses an older copy's
        // exclusive flock and leaves the command locks alone.
        flockFd_ = flockFd;
    } else {
        // flock is a whole-file record lock here: held, it would refuse every other desk's
        // exclusive command lock. The record lock on the guard byte keeps older copies out.
        ::close(flockFd);
    }
    guarded_ = true;
    return Guard::Taken;
}

bool FolderLock::Lock(Level level)
{
    if (depth_ > 0) {
        if (level == Level::Exclusive && level_ == Level::Shared) {
            std::fputs("telvara: an exclusive hold was asked for inside a shared one\n", stderr);
            std::abort();
        }
        ++depth_;
        return true;
    }
    OpenFile();
    bool locked = false;
    {
        LockWait wait;
        if (level == Level::Shared) {
            // Readers skip the queue: shared holds go together, so one asked for late
            // keeps no writer waiting for long.
            locked = wait.Take(fd_, F_RDLCK, kCommandByte);
        } else if (wait.Take(fd_, F_WRLCK, kQueueByte)) {
            locked = wait.Take(fd_, F_WRLCK, kCommandByte);
            TrySetLock(fd_, F_UNLCK, kQueueByte);
        }
    }
    if (!locked) {
        return false;
    }
    depth_ = 1;
    level_ = level;
    ++activeHolds;
    return true;
}

void FolderLock::Unlock()
{
    assert(depth_ > 0);
    if (--depth_ == 0) {
        --activeHolds;
        TrySetLock(fd_, F_UNLCK, kCommandByte);
    }
}

void FolderLock::CheckLocksAreEnforced()
{
    assert(depth_ > 0 && level_ == Level::Exclusive);
    const int second = OpenLockFile();
    const bool alsoGranted = TrySetLock(second, F_RDLCK, kCommandByte);
    ::close(second);
    if (alsoGranted) {
        FatalStop(ENOLCK, kFileName);
    }
}

void FolderLock::ReleaseForStop()
{
    if (Held()) {
        struct flock range = Range(F_UNLCK, kCommandByte, 1);
        ::fcntl(fd_, F_OFD_SETLK, &range);
    }
}

bool FolderHoldActive()
{
    return activeHolds > 0;
}

void SetLockWaitReporter(LockWaitReporter reporter)
{
    WaitReporter() = std::move(reporter);
}

namespace lock_wait {

void SetTimes(milliseconds wait, milliseconds moment)
{
    waitTime = wait;
    waitMoment = moment;
}

void Reset()
{
    SetTimes(kWait, kMoment);
}

}  // namespace lock_wait

}  // namespace telvara
