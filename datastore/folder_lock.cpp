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
#include <sys/stat.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <string>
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
// The lock waits on a network folder ask again 2 ms after a refusal and slow down to this.
constexpr milliseconds kLongestNetworkPoll{100};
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
// LockCounterFile's byte of the counter file: far past any record, so that no read or write of the
// file meets it where a share enforces byte-range locks against them (SMB).
constexpr off_t kCounterByte = off_t{1} << 40;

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

// The lock file opened for reading only, as a command that changes nothing opens it: -1
// when there is none, which such a command does not create.
int OpenLockFileForReading()
{
    const int fd = OpenFolderFile(FolderLock::kFileName, O_RDONLY);
    if (fd < 0 && PendingIoError() == ENOENT) {
        TakeIoError();
        return -1;
    }
    IoCheck();
    return fd;
}

// Whether the name telvara.lock still stands for the open lock file: anyone can remove,
// replace or rename it, and a desk that locked a file the name no longer stands for would
// not keep out a desk that opened the name afresh. On a network folder the name is
// opened again, which makes the client ask the server; a look at the name could answer
// from what the client remembers.
bool StillNamedLockFile(int fd, bool network)
{
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0) {
        FatalStop(errno, FolderLock::kFileName);
    }
    int result = 0;
    if (network) {
        const int again = ::open(FolderLock::kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        result = again < 0 ? -1 : ::fstat(again, &named);
        if (again >= 0) {
            ::close(again);
        }
    } else {
        result = ::lstat(FolderLock::kFileName, &named);
    }
    if (result != 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ESTALE) {
            return false;
        }
        FatalStop(errno, FolderLock::kFileName);
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// False when another holds the flock in a conflicting mode. Some file systems (SMB) answer
// a conflict with EACCES.
bool TryFlock(int fd, int operation)
{
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EACCES) {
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

}  // namespace

// One wait for the locks of a Lock: the kernel's blocking lock call, which returns as
// soon as the lock is granted, bounded by a timer on this thread that interrupts it at the
// moment (when the wait is reported) and at the end of the wait. Other signals that
// interrupt it do not end the wait: only the clock does.
class FolderLock::LockWait {
public:
    // On a network folder the wait asks again and again instead: the SMB client's blocking
    // lock call cannot be interrupted, and every question is one trip to the server.
    explicit LockWait(bool polling) : start_(Clock::now()), polling_(polling) {}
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
        if (polling_) {
            return Poll(fd, type, byte);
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
    bool Poll(int fd, short type, off_t byte)
    {
        milliseconds pause{2};
        while (Clock::now() - start_ < waitTime) {
            if (!reported_ && Clock::now() - start_ >= waitMoment) {
                reported_ = true;
                ReportWait(true);
            }
            const auto left = std::chrono::duration_cast<milliseconds>(waitTime - (Clock::now() - start_));
            std::this_thread::sleep_for(std::clamp(left, milliseconds(0), pause));
            pause = std::min(pause * 2, kLongestNetworkPoll);
            if (SetLock(fd, F_OFD_SETLK, type, byte)) {
                return true;
            }
        }
        return false;
    }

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
    const bool polling_;
    bool reported_ = false;
    bool timerMade_ = false;
    timer_t timer_{};
    sigset_t savedMask_{};
};

FolderLock::~FolderLock()
{
    if (Held()) {
        --activeHolds;
    }
    for (const int fd : {fd_, flockFd_, counterFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void FolderLock::OpenFile()
{
    if (fd_ >= 0) {
        return;
    }
    fd_ = readOnly_ ? OpenLockFileForReading() : OpenLockFile();
    if (fd_ < 0) {
        return;
    }
    if (const RecordFile::Folder folder = RecordFile::FolderOf(fd_); folder != RecordFile::Folder::Local) {
        RecordFile::SetFolder(folder);
    }
    network_ = RecordFile::CurrentFolder() != RecordFile::Folder::Local;
}

void FolderLock::ReadOnly()
{
    assert(fd_ < 0);
    readOnly_ = true;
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
    if (network_) {
        // NFS and SMB turn a flock into a whole-file record lock on the server, which the
        // guard byte's lock already meets; held, it would refuse every other desk's
        // exclusive command lock.
        guarded_ = true;
        return Guard::Taken;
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
    // Whether the flock is a record lock shows in a lock really asked for beside it: a
    // question about one may be answered from what this machine knows, while the server
    // enforces the flock.
    if (TrySetLock(fd_, F_WRLCK, kProbeByte)) {
        TrySetLock(fd_, F_UNLCK, kProbeByte);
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

bool FolderLock::TakeCommandLock(LockWait& wait, Level level)
{
    // Readers line up behind a writer that waits as writers do, so that a stream of
    // shared holds that overlap one another cannot keep it waiting.
    const short type = level == Level::Shared ? F_RDLCK : F_WRLCK;
    if (!wait.Take(fd_, type, kQueueByte)) {
        return false;
    }
    const bool locked = wait.Take(fd_, type, kCommandByte);
    TrySetLock(fd_, F_UNLCK, kQueueByte);
    return locked;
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
    if (readOnly_ && level == Level::Exclusive) {
        return false;
    }
    OpenFile();
    bool locked = true;
    {
        LockWait wait(network_);
        // With no lock file, a command that only reads has nothing to line up on: no desk
        // that works on the folder now has opened it.
        while (fd_ >= 0) {
            locked = TakeCommandLock(wait, level);
            if (!locked || StillNamedLockFile(fd_, network_)) {
                break;
            }
            // The lock file was removed, replaced or renamed: the lock belongs to the file
            // the name stands for now, created anew when there is none.
            ::close(std::exchange(fd_, -1));
            OpenFile();
            if (fd_ >= 0 && guarded_) {
                TrySetLock(fd_, F_RDLCK, kGuardByte);
            }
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

bool FolderLock::LockCounterFile(const char* name)
{
    assert(depth_ > 0 && level_ == Level::Exclusive && counterFd_ < 0);
    const int fd = OpenFolderFile(name, O_RDWR | O_CREAT);
    if (fd < 0) {
        return false;
    }
    LockWait wait(network_);
    if (!wait.Take(fd, F_WRLCK, kCounterByte)) {
        ::close(fd);
        return false;
    }
    counterFd_ = fd;
    return true;
}

void FolderLock::Unlock()
{
    assert(depth_ > 0);
    if (--depth_ == 0) {
        --activeHolds;
        if (counterFd_ >= 0) {
            // Closing the lock's own descriptor ends the lock.
            ::close(std::exchange(counterFd_, -1));
        }
        if (fd_ >= 0) {
            TrySetLock(fd_, F_UNLCK, kCommandByte);
        }
    }
}

void FolderLock::CheckLocksAreEnforced()
{
    assert(depth_ > 0 && level_ == Level::Exclusive);
    // A second open of the very file this object locked: the name may stand for another
    // file by now, which anyone could have put there.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int second = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    if (second < 0) {
        second = OpenLockFile();
    }
    const bool alsoGranted = TrySetLock(second, F_RDLCK, kCommandByte);
    ::close(second);
    if (alsoGranted) {
        FatalStop(ENOLCK, kFileName);
    }
}

void FolderLock::ReleaseForStop()
{
    if (Held() && fd_ >= 0) {
        struct flock range = Range(F_UNLCK, kCommandByte, 1);
        ::fcntl(fd_, F_OFD_SETLK, &range);
    }
    if (counterFd_ >= 0) {
        struct flock range = Range(F_UNLCK, kCounterByte, 1);
        ::fcntl(counterFd_, F_OFD_SETLK, &range);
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
