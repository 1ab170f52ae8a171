// Preloaded into each desk of the office year (LD_PRELOAD), between the program and the C
// library, for two things a test cannot see from outside:
//
//  - Files renamed into place before they were flushed. Each write to a plain file marks its
//    inode written; fsync and fdatasync mark it flushed. A rename onto a name of the data
//    folder (a name without a slash: the desk works in the folder) of a file still marked
//    written appends a line to the file TELVARA_OFFICE_SYNC_LOG names.
//  - A pause inside an exclusive hold. When the desk takes the command lock exclusively
//    (a write lock on byte 0, one byte long) and the file TELVARA_OFFICE_PAUSE_FILE names
//    exists, it holds a number K: the file is removed, and the desk stops itself (SIGSTOP)
//    just before the K-th file change of the hold (a write, truncation, flush, rename or
//    removal), or just before it lets the lock go, whichever comes first.
//
// With TELVARA_OFFICE_TRACE naming a file, every write to a plain file is noted there with
// the process, the file, the offset and the size, and a write of message.dat with the calls
// that led to it. Nothing else here allocates: the interposed calls may run before the program's own start.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#include <execinfo.h>

namespace {

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The inodes written and not yet flushed.
struct Written {
    dev_t device;
    ino_t inode;
};
constexpr int kMostWritten = 256;
Written written[kMostWritten];
int writtenCount = 0;

int Find(const struct stat& st)
{
    for (int i = 0; i < writtenCount; ++i) {
        if (written[i].device == st.st_dev && written[i].inode == st.st_ino) {
            return i;
        }
    }
    return -1;
}

void MarkWritten(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || Find(st) >= 0 || writtenCount == kMostWritten) {
        return;
    }
    written[writtenCount++] = Written{st.st_dev, st.st_ino};
}

void MarkFlushed(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return;
    }
    if (const int at = Find(st); at >= 0) {
        written[at] = written[--writtenCount];
    }
}

using WriteFn = ssize_t (*)(int, const void*, size_t);

void Log(const char* line)
{
    const char* path = getenv("TELVARA_OFFICE_SYNC_LOG");
    if (path == nullptr) {
        return;
    }
    static auto realWrite = Next<WriteFn>("write");
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        realWrite(fd, line, strlen(line));
        close(fd);
    }
}

void Trace(const char* call, int fd, off_t at, size_t count)
{
    const char* path = getenv("TELVARA_OFFICE_TRACE");
    if (path == nullptr) {
        return;
    }
    char link[64];
    char name[256] = {};
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (readlink(link, name, sizeof name - 1) < 0) {
        name[0] = 0;
    }
    char line[400];
    snprintf(line, sizeof line, "%d %s %s at %lld, %zu bytes\n", getpid(), call, name, static_cast<long long>(at), count);
    static auto realWrite = Next<WriteFn>("write");
    const int out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
        realWrite(out, line, strlen(line));
        if (strstr(name, "message.dat") != nullptr) {
            void* frames[24];
            backtrace_symbols_fd(frames, backtrace(frames, 24), out);
        }
        close(out);
    }
}

void CheckRename(const char* from, const char* to)
{
    struct stat st {};
    if (strchr(to, '/') != nullptr || stat(from, &st) != 0 || Find(st) < 0) {
        return;
    }
    char line[600];
    snprintf(line, sizeof line, "%s was renamed over %s before it was flushed\n", from, to);
    Log(line);
}

// The pause inside a hold.
bool armed = false;
long changesLeft = 0;

void BeforeChange()
{
    if (armed && --changesLeft <= 0) {
        armed = false;
        raise(SIGSTOP);
    }
}

void AfterLock(int command, const struct flock* range, int result)
{
    if (result != 0 || (command != F_OFD_SETLK && command != F_OFD_SETLKW && command != F_SETLK &&
                        command != F_SETLKW)) {
        return;
    }
    if (range->l_type != F_WRLCK || range->l_start != 0 || range->l_len != 1) {
        return;
    }
    const char* path = getenv("TELVARA_OFFICE_PAUSE_FILE");
    if (path == nullptr) {
        return;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char text[32] = {};
    static auto realRead = Next<ssize_t (*)(int, void*, size_t)>("read");
    realRead(fd, text, sizeof text - 1);
    close(fd);
    unlink(path);
    changesLeft = strtol(text, nullptr, 10);
    armed = changesLeft > 0;
}

void BeforeLock(int command, const struct flock* range)
{
    if ((command == F_OFD_SETLK || command == F_SETLK) && range->l_type == F_UNLCK && range->l_start == 0 &&
        range->l_len == 1 && armed) {
        armed = false;
        raise(SIGSTOP);
    }
}

int Fcntl(const char* name, int fd, int command, va_list args)
{
    using FcntlFn = int (*)(int, int, ...);
    static auto realFcntl = Next<FcntlFn>("fcntl64") != nullptr ? Next<FcntlFn>("fcntl64") : Next<FcntlFn>("fcntl");
    (void)name;
    switch (command) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW: {
        auto* range = va_arg(args, struct flock*);
        BeforeLock(command, range);
        const int result = realFcntl(fd, command, range);
        const int saved = errno;
        AfterLock(command, range, result);
        errno = saved;
        return result;
    }
    default:
        return realFcntl(fd, command, va_arg(args, void*));
    }
}

}  // namespace

extern "C" {

int fcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    const int result = Fcntl("fcntl", fd, command, args);
    va_end(args);
    return result;
}

int fcntl64(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    const int result = Fcntl("fcntl64", fd, command, args);
    va_end(args);
    return result;
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    static auto real = Next<WriteFn>("write");
    if (fd > 2) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            Trace("write", fd, -1, count);
            BeforeChange();
            MarkWritten(fd);
        }
    }
    return real(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    Trace("pwrite", fd, at, count);
    BeforeChange();
    MarkWritten(fd);
    return real(fd, bytes, count, at);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    Trace("pwrite64", fd, at, count);
    BeforeChange();
    MarkWritten(fd);
    return real(fd, bytes, count, at);
}

ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    BeforeChange();
    MarkWritten(fd);
    return real(fd, pieces, count, at);
}

int ftruncate(int fd, off_t length)
{
    static auto real = Next<int (*)(int, off_t)>("ftruncate");
    BeforeChange();
    MarkWritten(fd);
    return real(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    static auto real = Next<int (*)(int, off_t)>("ftruncate64");
    BeforeChange();
    MarkWritten(fd);
    return real(fd, length);
}

int fsync(int fd)
{
    static auto real = Next<int (*)(int)>("fsync");
    BeforeChange();
    const int result = real(fd);
    if (result == 0) {
        MarkFlushed(fd);
    }
    return result;
}

int fdatasync(int fd)
{
    static auto real = Next<int (*)(int)>("fdatasync");
    BeforeChange();
    const int result = real(fd);
    if (result == 0) {
        MarkFlushed(fd);
    }
    return result;
}

int rename(const char* from, const char* to)
{
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    BeforeChange();
    CheckRename(from, to);
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    BeforeChange();
    if (fromDir == AT_FDCWD && toDir == AT_FDCWD) {
        CheckRename(from, to);
    }
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    BeforeChange();
    if (fromDir == AT_FDCWD && toDir == AT_FDCWD) {
        CheckRename(from, to);
    }
    return real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    static auto real = Next<int (*)(const char*)>("unlink");
    if (strchr(path, '/') == nullptr) {
        BeforeChange();
    }
    return real(path);
}

}  // extern "C"
