#include "folder_lock.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
// The polls of a wait start a millisecond apart and slow down to this.
constexpr milliseconds kLongestPoll{50};

// The bytes of the lock file that each lock covers. Nothing ever takes byte 2: asking
// whether a lock there would be refused shows whether a flock is a record lock.
constexpr off_t kCommandByte = 0;
constexpr off_t kGuardByte = 1;
constexpr off_t kProbeByte = 2;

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
    const short type = level == Level::Exclusive ? F_WRLCK : F_RDLCK;
    const Clock::time_point start = Clock::now();
    milliseconds pause{1};
    bool reported = false;
    bool locked = false;
    while (!(locked = TrySetLock(fd_, type, kCommandByte))) {
        const auto waited = Clock::now() - start;
        if (waited >= waitTime) {
            break;
        }
        if (!reported && waited >= waitMoment) {
            ReportWait(true);
            reported = true;
        }
        PauseBeforeNextTry(pause);
    }
    if (reported) {
        ReportWait(false);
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
