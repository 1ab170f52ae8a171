// Opening, sharing, flushing and keeping files of the data folder, for every file of it:
// the data files, the scratch files, the lock file and the journals.
#include "folder_file.h"

#include "io_error.h"
#include "record_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace telvara {

void ShareAsTheFolderDoes(int fd)
{
    struct stat folder {};
    struct stat file {};
    if (::stat(".", &folder) != 0 || (folder.st_mode & S_IWGRP) == 0 || ::fstat(fd, &file) != 0) {
        return;
    }
    // Made group-writable whatever the umask, as shared repositories make their files.
    const mode_t shared = (file.st_mode & 07777) | S_IRGRP | S_IWGRP;
    if (shared != (file.st_mode & 07777)) {
        static_cast<void>(::fchmod(fd, shared));
    }
    if (file.st_gid != folder.st_gid) {
        if (::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
            // Best effort: a user outside the folder's group cannot give the file that group.
        }
    }
}

void ShareAsTheReplacedFileWas(const std::string& replacement, const std::string& replaced)
{
    struct stat old {};
    if (::lstat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return;
    }
    const int fd = OpenFolderFile(replacement.c_str(), O_RDONLY);
    if (fd < 0) {
        TakeIoError();
        return;
    }
    struct stat file {};
    if (::fstat(fd, &file) == 0) {
        if (file.st_gid != old.st_gid) {
            if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Best effort, as above.
            }
        }
        // After the group: a change of group may clear the set-group-ID bit.
        if ((file.st_mode & 07777) != (old.st_mode & 07777)) {
            static_cast<void>(::fchmod(fd, old.st_mode & 07777));
        }
    }
    ::close(fd);
}

void SyncWorkingDirectory()
{
    static constexpr const char* kFolder = ".";
    if (const int code = NextOperationFault(); code != 0) {
        SetIoError(code, kFolder);
        return;
    }
    const int fd = ::open(kFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        SetIoError(errno, kFolder);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

namespace {

// The stop message's text for a name that stands for something other than a regular file.
std::string NotRegular(const char* name, mode_t type)
{
    const char* what = "something other than a regular file";
    switch (type) {
    case S_IFLNK: what = "a symbolic link, not a regular file: Telvara opens no file through a link"; break;
    case S_IFIFO: what = "a FIFO (a named pipe), not a regular file"; break;
    case S_IFCHR:
    case S_IFBLK: what = "a device, not a regular file"; break;
    case S_IFDIR: what = "a folder, not a regular file"; break;
    case S_IFSOCK: what = "a socket, not a regular file"; break;
    default: break;
    }
    return std::string(name) + " is " + what + ".";
}

}  // namespace

int OpenFolderFile(const char* name, int flags, mode_t mode)
{
    assert(std::strchr(name, '/') == nullptr);
    int fd = -1;
    while ((fd = ::open(name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode)) < 0 && errno == EINTR) {
    }
    if (fd < 0) {
        // With O_NOFOLLOW, a name without a folder in it fails this way only when it is a link.
        if (errno == ELOOP) {
            SetIoError(kNotRegularFile, name, NotRegular(name, S_IFLNK));
        } else {
            SetIoError(errno, name);
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SetIoError(errno, name);
    } else if (!S_ISREG(st.st_mode)) {
        SetIoError(kNotRegularFile, name, NotRegular(name, st.st_mode & S_IFMT));
    } else if (const int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        SetIoError(errno, name);
    } else {
        // A file this call made is shared as the folder shares its files: one made
        // exclusively is new; one opened with O_CREAT alone (the lock file) may be new when
        // it is empty, ours, and not yet group-writable. Files of another user's, and the
        // lock file at every later opening, cost nothing more.
        if ((flags & O_CREAT) != 0 && st.st_uid == ::geteuid() &&
            ((flags & O_EXCL) != 0 || (st.st_size == 0 && (st.st_mode & 0060) != 0060))) {
            ShareAsTheFolderDoes(fd);
        }
        return fd;
    }
    ::close(fd);
    return -1;
}

bool LookAtFolderFile(const char* name, struct stat& status)
{
    if (RecordFile::CurrentFolder() == RecordFile::Folder::Local) {
        return ::stat(name, &status) == 0;
    }
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The SMB client asks the server for the size when asked for the end (see Length).
    const bool looked = (RecordFile::CurrentFolder() != RecordFile::Folder::Smb || ::lseek(fd, 0, SEEK_END) >= 0) && ::fstat(fd, &status) == 0;
    const int code = errno;
    ::close(fd);
    errno = code;
    return looked;
}

namespace {

// KeepInNewFile's steps, each one file operation of the fault seam. The descriptor, or -1
// with the pending error set.
int CreateFirstFree(const std::string& name, std::string& kept)
{
    kept = name;
    for (int number = 1;; ++number) {
        if (const int code = NextOperationFault(); code != 0) {
            SetIoError(code, kept);
            return -1;
        }
        const int fd = OpenFolderFile(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        // Anything under the name counts as taken, a link or a folder as much as a file.
        if (fd >= 0 || PendingIoError() != EEXIST) {
            return fd;
        }
        TakeIoError();
        kept = name + "." + std::to_string(number);
    }
}

// 0 or the failure code.
int WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    if (const int code = NextOperationFault(); code != 0) {
        return code;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 && errno != ENOSPC ? errno : kWriteShort;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int SyncAndClose(int fd)
{
    int code = NextOperationFault();
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
    }
    const int injected = NextOperationFault();
    const int closed = ::close(fd);
    if (code == 0) {
        code = injected != 0 ? injected : closed != 0 ? errno : 0;
    }
    return code;
}

}  // namespace

// A failure at any step leaves what was written so far in the new file, and the caller
// has not touched the original yet.
std::string KeepInNewFile(const std::string& name, std::span<const std::uint8_t> bytes)
{
    std::string kept;
    const int fd = CreateFirstFree(name, kept);
    if (fd < 0) {
        return {};
    }
    const int written = WriteAll(fd, bytes);
    const int closed = SyncAndClose(fd);
    if (const int code = written != 0 ? written : closed; code != 0) {
        SetIoError(code, kept);
        return {};
    }
    SyncWorkingDirectory();
    return IoErrorPending() ? std::string() : kept;
}

}  // namespace telvara
