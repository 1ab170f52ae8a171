#include "record_file.h"

#include "io_error.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace telvara {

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
    if (fd_ < 0 && CurrentFolder() != Folder::Local && PendingIoError() == ESTALE) {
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
    if (CurrentFolder() != Folder::Local) {
        // Opened as the data file it now is, whose writes go to the server at once.
        Open();
        IoCheck();
    }
    return true;
}

off_t RecordFile::Length()
{
    if (length_ < 0 && CurrentFolder() == Folder::Smb) {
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
    if (CurrentFolder() != Folder::Local) {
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

}  // namespace telvara
