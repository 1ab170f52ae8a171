#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace telvara {

// The lock on a data folder that lets several copies of the program (desks, on one
// machine or on several over NFS or SMB) work on its files at once. It lives on the lock
// file telvara.lock, which is never deleted, and takes two kinds of locks there:
//
//  - Command locks: a record lock (fcntl F_OFD_SETLK) on byte 0, shared while a command
//    only reads and exclusive while it writes, held for the length of the command's file
//    work. They belong to this object's open of the file, so two objects conflict as two
//    processes do, and the kernel releases them when the process ends however it ends.
//    A wait for one sleeps in the kernel (F_OFD_SETLKW) until it is let go, bounded by a
//    timer; writers first queue on byte 3, so they are granted in the order they asked.
//  - The run guard, held for the whole run, which keeps out the copies of the program that
//    took an exclusive flock on the lock file for their whole run and knew nothing of
//    command locks: a shared flock where flock is a lock of its own (local file systems),
//    and a shared record lock on byte 1 in every case, which an older copy's flock
//    conflicts with where the system turns flock into a whole-file record lock (NFS).
//
// Only the user-interface thread uses it. A failed lock call (anything but "held by
// another") stops the program with the system's code on telvara.lock.
class FolderLock {
public:
    static constexpr const char* kFileName = "telvara.lock";

    enum class Level { Shared, Exclusive };

    // What the run guard found at start-up.
    enum class Guard { Taken, OlderCopyRunning };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the run guard, opening (or creating) the lock file first. OlderCopyRunning
    // when a copy that holds the whole-run exclusive flock works on the folder; this
    // object then holds nothing. Idempotent once Taken.
    Guard TakeRunGuard();

    // Takes the command lock at the level, waiting up to the lock wait (5 s) while another
    // desk holds it; false when it stayed held. Nests: while this object holds the lock at
    // the same or a stronger level, it only counts. Asking for Exclusive while holding
    // Shared is a programming error and aborts (an in-place upgrade can deadlock two desks).
    bool Lock(Level level);
    // While this object holds the command lock exclusively, also locks a byte far past the
    // end of the folder's counter file (msgid.dat), waiting as Lock does, on a descriptor
    // of its own that it opens for the lock (creating the file when there is none) and
    // keeps until the command lock goes: closing any other descriptor of the file, as its
    // RecordFile may do within the hold, would end a lock taken through that one. A lock
    // file removed or replaced at the moment a desk started can leave two desks each
    // holding a lock file of its own for one command; both still lock the same counter
    // file, so their commands never meet. False when the wait ran out, or with the
    // pending I/O error set when the file could not be opened.
    bool LockCounterFile(const char* name);
    // Ends one Lock that returned true; the last one releases the lock.
    void Unlock();
    bool Held() const { return depth_ > 0; }
    // How many Locks the holding counts; 1 right after the one that took the lock.
    int Depth() const { return depth_; }

    // Makes this the lock of a command that only reads the folder and must change nothing
    // in it (an export): the lock file is opened for reading only and never created, and
    // only shared holds are taken (an exclusive one is refused), granted at once where
    // there is no lock file. Before the first Lock.
    void ReadOnly();

    // Start-up's check that record locks work on this folder: while this object holds the
    // command lock exclusively, a second open of the lock file must be refused it. A
    // refusal that does not come stops the program (ENOLCK), as does a failed lock call.
    void CheckLocksAreEnforced();

    // A stop is about to wait for the user: lets the other desks go on at once. The holds
    // still open end as usual afterwards, without effect.
    void ReleaseForStop();

private:
    class LockWait;
    // Opens (or, unless ReadOnly, creates) the lock file when it is not open, and learns
    // from it whether the folder is a network folder; fd_ stays -1 where ReadOnly finds none.
    void OpenFile();
    // The queue byte, then the command byte, at the level; false when the wait ran out.
    bool TakeCommandLock(LockWait& wait, Level level);
    // One non-blocking record lock call on [start, start + 1) of fd; false when another
    // holds a conflicting lock.
    static bool TrySetLock(int fd, short type, off_t start);

    int fd_ = -1;       // command locks, and the guard's record lock
    int flockFd_ = -1;  // the guard's flock, where flock is a lock of its own
    bool guarded_ = false;
    int counterFd_ = -1;  // LockCounterFile's own open of the counter file, until the command lock goes
    bool readOnly_ = false;
    bool network_ = false;  // NFS or SMB: waits poll, and no flock is taken
    int depth_ = 0;
    Level level_ = Level::Shared;
};

// True while any FolderLock of the process holds its command lock. Nothing that runs an
// event loop (a message box, a prompt, a modal dialog) may start then: the ui layer
// asserts it.
bool FolderHoldActive();

// Told when a wait for the command lock has gone on for a short moment (true) and when
// that wait ends, however it ends (false). The shell installs one that shows the busy
// cursor; the default does nothing.
using LockWaitReporter = std::function<void(bool waiting)>;
void SetLockWaitReporter(LockWaitReporter reporter);

// Test seam: the time a Lock waits before it gives up (5 s) and the moment after which
// the wait is reported (200 ms). Reset puts both back.
namespace lock_wait {
void SetTimes(std::chrono::milliseconds wait, std::chrono::milliseconds moment);
void Reset();
}  // namespace lock_wait

}  // namespace telvara
