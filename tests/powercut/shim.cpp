// Preloaded into a desk inside a guest kernel, this library cuts the guest's power at an
// exact file operation of the desk: it counts the writes, syncs, renames and unlinks that
// the desk makes on files of its working folder's file system, per command (a command
// ends when the desk flushes a line "end" to its standard output; its start-up before
// "ready" is command 0), and at the chosen one halts the kernel at once, without a sync,
// before or after the operation itself. Nothing that the guest did not sync reaches the
// disk.
//
//   POWERCUT_AT="C N"     cut at the N-th operation (from 1) of command C
//   POWERCUT_WHEN=after   cut after the operation returned (default: before it runs)
//   POWERCUT_TRACE=FILE   append "C N KIND NAME" for every operation counted
//   POWERCUT_NOTE=FILE    the line "cut C N KIND NAME WHEN" is written there before the cut
//   POWERCUT_NOW=1        halt the guest as soon as the library is loaded
//   POWERCUT_SYNC_EVERY=1 a check of the test itself: every counted write is followed by
//                         an fsync of its file, every rename and unlink by one of the
//                         folder, as a desk that syncs everything would do; the invariants
//                         must then hold at every cut but a torn last write
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/reboot.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

dev_t folderDevice = 0;
bool counting = false;
long command = 0;
long operation = 0;
long cutCommand = -1;
long cutOperation = -1;
bool cutAfter = false;
bool syncEvery = false;
int traceFd = -1;
const char* notePath = nullptr;

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);

void WriteAll(int fd, const std::string& text)
{
    static const auto realWrite = Next<WriteFn>("write");
    realWrite(fd, text.data(), text.size());
}

[[noreturn]] void Halt()
{
    // The kernel's halt, with no sync of the file systems (the halt command would sync).
    syscall(SYS_reboot, LINUX_REBOOT_MAGIC1, LINUX_REBOOT_MAGIC2, LINUX_REBOOT_CMD_HALT, nullptr);
    // Not allowed to halt: stop this process at least, so that nothing more is written.
    for (;;) {
        raise(SIGKILL);
        pause();
    }
}

bool InFolder(int fd)
{
    struct stat st {};
    return counting && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == folderDevice;
}

bool PathInFolder(int dirfd, const char* path)
{
    if (!counting || path == nullptr) {
        return false;
    }
    struct stat st {};
    if (path[0] == '/') {
        std::string parent(path);
        parent.resize(parent.rfind('/') + 1);
        return stat(parent.c_str(), &st) == 0 && st.st_dev == folderDevice;
    }
    return (dirfd == AT_FDCWD ? stat(".", &st) : fstat(dirfd, &st)) == 0 && st.st_dev == folderDevice;
}

std::string FdName(int fd)
{
    char link[64];
    char target[512];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return "?";
    }
    target[n] = 0;
    const char* slash = std::strrchr(target, '/');
    return slash != nullptr ? slash + 1 : target;
}

// Counts one operation; cuts before it when it is the chosen one. True when the cut is
// to come right after it.
bool Count(const char* kind, const std::string& name)
{
    ++operation;
    const int saved = errno;
    const std::string line = std::to_string(command) + " " + std::to_string(operation) + " " + kind + " " + name;
    if (traceFd >= 0) {
        WriteAll(traceFd, line + "\n");
    }
    const bool chosen = command == cutCommand && operation == cutOperation;
    if (chosen && notePath != nullptr) {
        const int note = open(notePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (note >= 0) {
            WriteAll(note, "cut " + line + (cutAfter ? " after\n" : " before\n"));
            close(note);
        }
    }
    errno = saved;
    if (chosen && !cutAfter) {
        Halt();
    }
    return chosen;
}

using SyncFn = int (*)(int);

// After an operation on `fd` (or, with -1, on the folder's names).
void AfterOperation(bool cut, int fd = -1)
{
    if (syncEvery) {
        static const auto realFsync = Next<SyncFn>("fsync");
        const int saved = errno;
        if (fd >= 0) {
            realFsync(fd);
        } else if (const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
            realFsync(folder);
            close(folder);
        }
        errno = saved;
    }
    if (cut) {
        Halt();
    }
}

__attribute__((constructor)) void Start()
{
    if (std::getenv("POWERCUT_NOW") != nullptr) {
        Halt();
    }
    struct stat st {};
    if (stat(".", &st) != 0) {
        return;
    }
    folderDevice = st.st_dev;
    if (const char* at = std::getenv("POWERCUT_AT"); at != nullptr) {
        std::sscanf(at, "%ld %ld", &cutCommand, &cutOperation);
    }
    const char* when = std::getenv("POWERCUT_WHEN");
    cutAfter = when != nullptr && std::strcmp(when, "after") == 0;
    if (const char* trace = std::getenv("POWERCUT_TRACE"); trace != nullptr) {
        traceFd = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    notePath = std::getenv("POWERCUT_NOTE");
    syncEvery = std::getenv("POWERCUT_SYNC_EVERY") != nullptr && std::strcmp(std::getenv("POWERCUT_SYNC_EVERY"), "1") == 0;
    counting = true;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t length)
{
    static const auto real = Next<WriteFn>("write");
    if (!InFolder(fd)) {
        return real(fd, buffer, length);
    }
    const bool cut = Count("write", FdName(fd));
    const ssize_t result = real(fd, buffer, length);
    AfterOperation(cut, fd);
    return result;
}

ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (!InFolder(fd)) {
        return real(fd, buffer, length, offset);
    }
    const bool cut = Count("pwrite", FdName(fd));
    const ssize_t result = real(fd, buffer, length, offset);
    AfterOperation(cut, fd);
    return result;
}

ssize_t pwrite64(int fd, const void* buffer, size_t length, off64_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (!InFolder(fd)) {
        return real(fd, buffer, length, offset);
    }
    const bool cut = Count("pwrite", FdName(fd));
    const ssize_t result = real(fd, buffer, length, offset);
    AfterOperation(cut, fd);
    return result;
}

ssize_t writev(int fd, const struct iovec* parts, int count)
{
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (!InFolder(fd)) {
        return real(fd, parts, count);
    }
    const bool cut = Count("writev", FdName(fd));
    const ssize_t result = real(fd, parts, count);
    AfterOperation(cut, fd);
    return result;
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    if (!InFolder(fd)) {
        return real(fd, parts, count, offset);
    }
    const bool cut = Count("pwritev", FdName(fd));
    const ssize_t result = real(fd, parts, count, offset);
    AfterOperation(cut, fd);
    return result;
}

int ftruncate(int fd, off_t length)
{
    static const auto real = Next<int (*)(int, off_t)>("ftruncate");
    if (!InFolder(fd)) {
        return real(fd, length);
    }
    const bool cut = Count("ftruncate", FdName(fd));
    const int result = real(fd, length);
    AfterOperation(cut, fd);
    return result;
}

int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    struct stat st {};
    if (!counting || fstat(fd, &st) != 0 || st.st_dev != folderDevice) {
        return real(fd);
    }
    const bool cut = Count(S_ISDIR(st.st_mode) ? "fsyncdir" : "fsync", FdName(fd));
    const int result = real(fd);
    AfterOperation(cut);
    return result;
}

int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    struct stat st {};
    if (!counting || fstat(fd, &st) != 0 || st.st_dev != folderDevice) {
        return real(fd);
    }
    const bool cut = Count(S_ISDIR(st.st_mode) ? "fdatasyncdir" : "fdatasync", FdName(fd));
    const int result = real(fd);
    AfterOperation(cut);
    return result;
}

int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (!PathInFolder(AT_FDCWD, to)) {
        return real(from, to);
    }
    const bool cut = Count("rename", std::string(from) + ">" + to);
    const int result = real(from, to);
    AfterOperation(cut);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (!PathInFolder(toDir, to)) {
        return real(fromDir, from, toDir, to);
    }
    const bool cut = Count("rename", std::string(from) + ">" + to);
    const int result = real(fromDir, from, toDir, to);
    AfterOperation(cut);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (!PathInFolder(toDir, to)) {
        return real(fromDir, from, toDir, to, flags);
    }
    const bool cut = Count("rename", std::string(from) + ">" + to);
    const int result = real(fromDir, from, toDir, to, flags);
    AfterOperation(cut);
    return result;
}

int unlink(const char* path)
{
    static const auto real = Next<int (*)(const char*)>("unlink");
    if (!PathInFolder(AT_FDCWD, path)) {
        return real(path);
    }
    const bool cut = Count("unlink", path);
    const int result = real(path);
    AfterOperation(cut);
    return result;
}

int unlinkat(int dir, const char* path, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
    if (!PathInFolder(dir, path)) {
        return real(dir, path, flags);
    }
    const bool cut = Count("unlink", path);
    const int result = real(dir, path, flags);
    AfterOperation(cut);
    return result;
}

// A command of the desk ends with its line "end", flushed at once: the count starts again.
int fflush(FILE* stream)
{
    static const auto real = Next<int (*)(FILE*)>("fflush");
    if (counting && stream == stdout && stream->_IO_write_ptr > stream->_IO_write_base) {
        const std::string pending(stream->_IO_write_base, stream->_IO_write_ptr);
        const bool ends = pending == "end\n" || pending == "ready\n" ||
                          (pending.size() > 4 && pending.compare(pending.size() - 5, 5, "\nend\n") == 0);
        const int result = real(stream);
        if (ends) {
            ++command;
            operation = 0;
        }
        return result;
    }
    return real(stream);
}

}  // extern "C"
