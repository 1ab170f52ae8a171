#include "record_file.h"

#include "io_error.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <utility>

namespace telvara {
namespace {

RecordFile::Folder folderKind = RecordFile::Folder::Local;

// The file system magic numbers of the SMB clients, which <linux/magic.h> does not name.
constexpr long kCifsMagic = 0xFF534D42L;
constexpr long kSmb2Magic = 0xFE534D42L;

// The flags that a network folder adds to an open: see RecordFile::Folder. A file created
// on NFS is a scratch file, flushed once before it is renamed into place; a data file
// created there is opened again before it is written.
int NetworkFlags(int flags)
{
    switch (folderKind) {
    case RecordFile::Folder::Local: break;
    case RecordFile::Folder::Nfs:
        if ((flags & O_ACCMODE) != O_RDONLY && (flags & O_CREAT) == 0) {
            return O_DSYNC;
        }
        break;
    case RecordFile::Folder::Smb: return O_DIRECT;
    }
    return 0;
}

}  // namespace

RecordFile::Folder RecordFile::FolderOf(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return Folder::Local;
    }
    switch (static_cast<long>(fs.f_type)) {
    case NFS_SUPER_MAGIC: return Folder::Nfs;
    case SMB_SUPER_MAGIC:
    case kCifsMagic:
    case kSmb2Magic: return Folder::Smb;
    default: return Folder::Local;
    }
}

void RecordFile::SetFolder(Folder folder)
{
    folderKind = folder;
}

RecordFile::Folder RecordFile::CurrentFolder()
{
    return folderKind;
}

RecordFile::RecordFile(std::string name, int recordSize)
    : name_(std::move(name)), recordSize_(recordSize)
{
    assert(recordSize_ > 0 && static_cast<std::size_t>(recordSize_) <= kReadAhead);
    assert(name_.find('/') == std::string::npos);
}

RecordFile::~RecordFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RecordFile::InjectedFailure()
{
    if (const int code = NextOperationFault(); code != 0) {
        Fail(code);
        return true;
    }
    return false;
}

bool RecordFile::CheckOpen()
{
    if (fd_ >= 0) {
        return true;
    }
    if (parked_) {
        return OpenAgain();
    }
    Fail(kFileNotOpen);
    return false;
}

void RecordFile::Park()
{
    DropBuffer();
    if (fd_ >= 0) {
        // What it held is on the server already: every write went there before it returned.
        ::close(std::exchange(fd_, -1));
        parked_ = true;
    }
}

bool RecordFile::OpenAgain()
{
    parked_ = false;
    const off_t at = position_;
    OpenByName(access_);
    // This is the hold's fresh view, taken late: as there, a file gone from its name or
    // replaced by a link stops the program before anything is read or written.
    if (fd_ < 0) {
        IoCheck();
    }
    position_ = at;
    return true;
}

void RecordFile::Fail(int code)
{
    SetIoError(code, name_);
}

void RecordFile::DropBuffer()
{
    bufferStart_ = 0;
    bufferLength_ = 0;
    length_ = -1;
}

void RecordFile::Open()
{
    if (fd_ >= 0) {
        Close();
    }
    if (InjectedFailure()) {
        return;
    }
    OpenByName(O_RDWR);
}

void RecordFile::OpenForReading()
{
    if (fd_ >= 0) {
        Close();
    }
    if (InjectedFailure()) {
        return;
    }
    OpenByName(O_RDONLY);
}

// A shared folder gives its files the access its users need: every one of them must
// write every file, whoever made or replaced it last. Both steps below are best effort: a
// file system that keeps no modes (a Windows share) has rules of its own and refuses them,
// and a user outside the folder's group cannot give a file that group.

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
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), folder.st_gid));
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
            static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old.st_gid));
        }
        // After the group: a change of group may clear the set-group-ID bit.
        if ((file.st_mode & 07777) != (old.st_mode & 07777)) {
            static_cast<void>(::fchmod(fd, old.st_mode & 07777));
        }
    }
    ::close(fd);
}

void RecordFile::Create()
{
    if (fd_ >= 0) {
        Close();
    }
    if (InjectedFailure()) {
        return;
    }
    // A link planted under the name goes, and what it points to stays as it was.
    if (::unlink(name_.c_str()) != 0 && errno != ENOENT) {
        Fail(errno);
        return;
    }
    OpenByName(O_RDWR | O_CREAT | O_EXCL);
    if (fd_ >= 0) {
        length_ = 0;
        created_ = true;
    }
}

void RecordFile::OpenByName(int flags)
{
    const int network = NetworkFlags(flags);
    fd_ = OpenFolderFile(name_.c_str(), flags | network);
    if (fd_ < 0 && folderKind != Folder::Local && PendingIoError() == ESTALE) {
        TakeIoError();
        ForgetStaleName();
        fd_ = OpenFolderFile(name_.c_str(), flags | network);
    }
    if (fd_ < 0 && (network & O_DIRECT) != 0 && PendingIoError() == EINVAL) {
        // A share that refuses uncached opens: its client then caches nothing anyway.
        TakeIoError();
        fd_ = OpenFolderFile(name_.c_str(), flags | (network & ~O_DIRECT));
    }
    access_ = flags & O_ACCMODE;
    parked_ = false;
    DropBuffer();
    position_ = 0;
}

// Only a missing file is created: one that exists but fails to open is never emptied,
// and the program stops with the code instead.
bool RecordFile::OpenOrCreate()
{
    Open();
    // Stopped on through the pending error, so that the stop message keeps Open's text.
    if (!IsOpen() && PendingIoError() != ENOENT) {
        IoCheck();
    }
    TakeIoError();
    if (IsOpen()) {
        return false;
    }
    Create();
    IoCheck();
    if (folderKind != Folder::Local) {
        // Opened as the data file it now is, whose writes go to the server at once.
        Open();
        IoCheck();
    }
    return true;
}

void RecordFile::ForgetStaleName()
{
    // The client opened the name from what it remembered of it, a file that is gone from
    // the server now. A look at the name that meets the stale handle makes the kernel look
    // the name up on the server again, so that the next open finds the file it stands for.
    struct stat looked {};
    ::stat(name_.c_str(), &looked);
}

bool RecordFile::OpenAgainWhenStale(int code)
{
    if (code != ESTALE || folderKind == Folder::Local) {
        return false;
    }
    ForgetStaleName();
    ::close(std::exchange(fd_, -1));
    const off_t at = position_;
    OpenByName(access_);
    position_ = at;
    if (fd_ < 0) {
        TakeIoError();
        return false;
    }
    return true;
}

off_t RecordFile::Length()
{
    if (length_ < 0 && folderKind == Folder::Smb) {
        // The SMB client answers fstat from attributes it keeps for a while (and as long as
        // it believes its lease), which may not have seen another computer's append yet; a
        // seek to the end asks the server.
        off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0 && OpenAgainWhenStale(errno)) {
            end = ::lseek(fd_, 0, SEEK_END);
        }
        if (end < 0) {
            Fail(errno);
            return -1;
        }
        length_ = end;
    }
    if (length_ < 0) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 && (!OpenAgainWhenStale(errno) || ::fstat(fd_, &st) != 0)) {
            Fail(errno);
            return -1;
        }
        length_ = st.st_size;
    }
    return length_;
}

bool RecordFile::FillBuffer()
{
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadAhead);
    }
    // A read in front of the buffered stretch means the reads walk backwards (a search
    // from the last record towards the first): the new stretch then ends at this record.
    const off_t ahead = static_cast<off_t>(kReadAhead);
    const bool backwards = bufferLength_ > 0 && position_ < bufferStart_;
    const off_t start = backwards ? std::max<off_t>(0, position_ + recordSize_ - ahead) : position_;
    bufferStart_ = start;
    bufferLength_ = 0;
    std::size_t filled = 0;
    bool openedAgain = false;
    while (filled < kReadAhead) {
        const ssize_t n = ::pread(fd_, buffer_.get() + filled, kReadAhead - filled, start + static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && filled == 0 && !openedAgain && OpenAgainWhenStale(errno)) {
            openedAgain = true;
            bufferStart_ = start;
            continue;
        }
        if (n < 0) {
            Fail(errno);
            return false;
        }
        if (n == 0) {
            // The end of the file; at an offset past it the length is only known to be below.
            if (filled > 0 || start == 0) {
                length_ = start + static_cast<off_t>(filled);
            }
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    bufferLength_ = filled;
    return true;
}

void RecordFile::CopyRecord(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    std::memcpy(to, from, size);
}

void RecordFile::ReadPastBuffer(std::span<std::uint8_t> record, int fault)
{
    assert(record.size() == static_cast<std::size_t>(recordSize_));
    if (fault != 0) {
        Fail(fault);
        return;
    }
    if (!CheckOpen()) {
        return;
    }
    // At the end of the file the buffer may know that the record is not there (whole).
    const bool inBuffer = position_ >= bufferStart_ && position_ <= BufferEnd();
    const bool bufferReachesEnd = length_ >= 0 && BufferEnd() >= length_;
    if (!(inBuffer && bufferReachesEnd) && !FillBuffer()) {
        return;
    }
    // After a fill the buffer holds the current position, so this is what the file has there.
    const off_t size = static_cast<off_t>(record.size());
    const std::size_t available = static_cast<std::size_t>(std::clamp<off_t>(BufferEnd() - position_, 0, size));
    std::copy_n(buffer_.get() + (position_ - bufferStart_), available, record.data());
    position_ += static_cast<off_t>(available);
    if (available < record.size()) {
        Fail(kReadShort);
    }
}

std::span<const std::uint8_t> RecordFile::ReadInPlace(std::size_t most)
{
    if (most == 0 || !CheckOpen()) {
        return {};
    }
    const off_t size = recordSize_;
    if (position_ < bufferStart_ || position_ + size > BufferEnd()) {
        // At the end of the file the buffer may know that no whole record is left.
        const bool inBuffer = position_ >= bufferStart_ && position_ <= BufferEnd();
        const bool bufferReachesEnd = length_ >= 0 && BufferEnd() >= length_;
        if (!(inBuffer && bufferReachesEnd) && !FillBuffer()) {
            return {};
        }
    }
    const off_t left = std::max<off_t>(BufferEnd() - position_, 0);
    std::size_t count = std::min(most, static_cast<std::size_t>(left / size));
    if (count == 0) {
        // The end of the file, as AtEnd finds it, or part of a record before it.
        if (const int fault = NextOperationFault(); fault != 0) {
            Fail(fault);
        } else if (left > 0) {
            position_ += left;
            Fail(kReadShort);
        }
        return {};
    }
    if (const int fault = NextReadFaults(count); fault != 0) {
        Fail(fault);
        return {};
    }
    const std::uint8_t* from = buffer_.get() + (position_ - bufferStart_);
    position_ += static_cast<off_t>(count) * size;
    return {from, count * static_cast<std::size_t>(size)};
}

void RecordFile::UpdateBuffer(off_t at, std::span<const std::uint8_t> bytes)
{
    const off_t from = std::max(at, bufferStart_);
    const off_t to = std::min(at + static_cast<off_t>(bytes.size()), BufferEnd());
    if (from < to) {
        std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at), buffer_.get() + (from - bufferStart_));
    }
}

void RecordFile::Write(std::span<const std::uint8_t> record)
{
    assert(record.size() == static_cast<std::size_t>(recordSize_));
    WriteBytes(record);
}

void RecordFile::WriteRecords(std::span<const std::uint8_t> records)
{
    assert(!records.empty() && records.size() % static_cast<std::size_t>(recordSize_) == 0);
    WriteBytes(records);
}

void RecordFile::WriteBytes(std::span<const std::uint8_t> bytes)
{
    std::size_t limit = bytes.size();
    if (const int code = NextWriteFault(limit); code != 0) {
        Fail(code);
        return;
    }
    if (!CheckOpen()) {
        return;
    }
    const off_t size = static_cast<off_t>(bytes.size());
    // The length before the write, needed to undo a short append; bytes inside the
    // buffered stretch lie inside the file, so the length need not be asked for then.
    off_t lengthBefore = length_;
    if (lengthBefore < 0 && position_ + size > BufferEnd()) {
        lengthBefore = Length();
        if (lengthBefore < 0) {
            return;
        }
    }
    std::size_t done = 0;
    int code = 0;
    bool openedAgain = false;
    written_ = true;
    while (done < bytes.size()) {
        if (done >= limit) {
            code = kWriteShort;
            break;
        }
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, std::min(bytes.size(), limit) - done,
                                   position_ + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && done == 0 && !openedAgain && OpenAgainWhenStale(errno)) {
            openedAgain = true;
            continue;
        }
        if (n <= 0) {
            code = n < 0 && errno != ENOSPC ? errno : kWriteShort;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (code != 0) {
        DropBuffer();
        if (done > 0 && lengthBefore >= 0 && position_ + size > lengthBefore) {
            // A record cut short at the end of the file would stop every later scan of
            // it; the file goes back to its length before the write, whole records and all.
            while (::ftruncate(fd_, lengthBefore) != 0 && errno == EINTR) {
            }
        } else {
            // Inside the file the bytes written stay, as the kernel left them.
            position_ += static_cast<off_t>(done);
        }
        Fail(code);
        return;
    }
    UpdateBuffer(position_, bytes);
    position_ += size;
    if (length_ >= 0) {
        length_ = std::max(length_, position_);
    }
}

void RecordFile::Seek(std::int32_t record)
{
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    const off_t at = static_cast<off_t>(record) * recordSize_;
    if (at < 0) {
        // What the kernel answers to a seek before the start.
        Fail(EINVAL);
        return;
    }
    position_ = at;
}

std::int32_t RecordFile::Size()
{
    if (InjectedFailure() || !CheckOpen()) {
        return 0;
    }
    const off_t length = Length();
    return length < 0 ? 0 : static_cast<std::int32_t>(length / recordSize_);
}

std::int32_t RecordFile::Position()
{
    if (InjectedFailure() || !CheckOpen()) {
        return 0;
    }
    return static_cast<std::int32_t>(position_ / recordSize_);
}

// A failed AtEnd answers true, so that a scan over a broken file ends.
bool RecordFile::AtEndPastBuffer(int fault)
{
    if (fault != 0) {
        Fail(fault);
        return true;
    }
    if (!CheckOpen()) {
        return true;
    }
    if (position_ >= bufferStart_ && position_ < BufferEnd()) {
        return false;
    }
    const off_t length = Length();
    return length < 0 || position_ >= length;
}

// The file counts as closed afterwards even when the system reports an error, and its
// descriptor is released in every case.
void RecordFile::Close()
{
    const int injected = NextOperationFault();
    if (!IsOpen()) {
        Fail(injected != 0 ? injected : kFileNotOpen);
        return;
    }
    DropBuffer();
    position_ = 0;
    if (std::exchange(parked_, false)) {
        // Its descriptor went when the last hold ended.
        if (injected != 0) {
            Fail(injected);
        }
        return;
    }
    const int closed = ::close(std::exchange(fd_, -1));
    if (injected != 0) {
        Fail(injected);
    } else if (closed != 0) {
        Fail(errno);
    }
}

void RecordFile::Erase()
{
    if (InjectedFailure()) {
        return;
    }
    DropBuffer();
    if (::unlink(name_.c_str()) != 0) {
        Fail(errno);
    }
}

// Flushing changes nothing a read returns, so the buffer stays as it is.
void RecordFile::Sync()
{
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    if (::fsync(fd_) != 0) {
        Fail(errno);
    }
}

void RecordFile::SyncWritten()
{
    if (!std::exchange(written_, false) || !flushNeeded_ || !IsOpen()) {
        return;
    }
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    while (::fdatasync(fd_) != 0) {
        if (errno != EINTR) {
            Fail(errno);
            return;
        }
    }
}

bool RecordFile::TakeCreated()
{
    return std::exchange(created_, false);
}

// The target, if still open, goes on reading the file it had opened, now nameless;
// neither object keeps buffered bytes across the rename.
void RecordFile::RenameOver(RecordFile& target)
{
    if (InjectedFailure()) {
        return;
    }
    DropBuffer();
    target.DropBuffer();
    ShareAsTheReplacedFileWas(name_, target.Name());
    if (::rename(name_.c_str(), target.Name().c_str()) != 0) {
        Fail(errno);
    }
}

bool RecordFile::Refresh()
{
    DropBuffer();
    if (fd_ < 0) {
        return true;
    }
    if (folderKind != Folder::Local) {
        Park();
        return true;
    }
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) != 0 || ::stat(name_.c_str(), &named) != 0) {
        Fail(errno);
        return false;
    }
    if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
        const off_t at = position_;
        Open();
        if (fd_ < 0) {
            return false;
        }
        position_ = at;
    }
    return true;
}

bool RecordFile::Identify(dev_t& device, ino_t& inode)
{
    struct stat open {};
    if (!CheckOpen()) {
        return false;
    }
    if (::fstat(fd_, &open) != 0 && (!OpenAgainWhenStale(errno) || ::fstat(fd_, &open) != 0)) {
        Fail(errno);
        return false;
    }
    device = open.st_dev;
    inode = open.st_ino;
    return true;
}

std::vector<std::uint8_t> RecordFile::PartialRecord()
{
    std::vector<std::uint8_t> tail;
    if (InjectedFailure() || !CheckOpen()) {
        return tail;
    }
    const off_t length = Length();
    if (length < 0) {
        return tail;
    }
    tail.resize(static_cast<std::size_t>(length % recordSize_));
    const off_t from = length - static_cast<off_t>(tail.size());
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd_, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(n < 0 ? errno : kReadShort);
            tail.clear();
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return tail;
}

void RecordFile::CutPartialRecord()
{
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    const off_t length = Length();
    if (length < 0) {
        return;
    }
    DropBuffer();
    int cut = 0;
    while ((cut = ::ftruncate(fd_, length - length % recordSize_)) != 0 && errno == EINTR) {
    }
    if (cut != 0 || ::fsync(fd_) != 0) {
        Fail(errno);
    }
}

RecordBatchWriter::RecordBatchWriter(RecordFile& file)
    : file_(file), stretch_(RecordFile::kReadAhead / static_cast<std::size_t>(file.RecordSize()) *
                            static_cast<std::size_t>(file.RecordSize()))
{
    gathered_.reserve(stretch_);
}

void RecordBatchWriter::Add(std::span<const std::uint8_t> record)
{
    assert(record.size() == static_cast<std::size_t>(file_.RecordSize()));
    gathered_.insert(gathered_.end(), record.begin(), record.end());
    if (gathered_.size() + record.size() > stretch_) {
        Flush();
    }
}

void RecordBatchWriter::Flush()
{
    if (!gathered_.empty()) {
        file_.WriteRecords(gathered_);
        gathered_.clear();
    }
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
    if (folderKind == RecordFile::Folder::Local) {
        return ::stat(name, &status) == 0;
    }
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The SMB client asks the server for the size when asked for the end (see Length).
    const bool looked = (folderKind != RecordFile::Folder::Smb || ::lseek(fd, 0, SEEK_END) >= 0) && ::fstat(fd, &status) == 0;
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
