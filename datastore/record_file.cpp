#include "record_file.h"

#include "io_error.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace telvara {

RecordFile::RecordFile(std::string name, int recordSize)
    : name_(std::move(name)), recordSize_(recordSize)
{
    assert(recordSize_ > 0);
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
    if (fd_ < 0) {
        Fail(kFileNotOpen);
        return false;
    }
    return true;
}

void RecordFile::Fail(int code)
{
    SetIoError(code, name_);
}

void RecordFile::Open()
{
    if (fd_ >= 0) {
        Close();
    }
    if (InjectedFailure()) {
        return;
    }
    fd_ = ::open(name_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        Fail(errno);
    }
}

void RecordFile::Create()
{
    if (fd_ >= 0) {
        Close();
    }
    if (InjectedFailure()) {
        return;
    }
    fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        Fail(errno);
    }
}

// Only a missing file is created: one that exists but fails to open is never emptied,
// and the program stops with the code instead.
bool RecordFile::OpenOrCreate()
{
    Open();
    const int code = TakeIoError();
    if (IsOpen()) {
        return false;
    }
    if (code != ENOENT) {
        FatalStop(code, name_);
    }
    Create();
    IoCheck();
    return true;
}

void RecordFile::Read(std::span<std::uint8_t> record)
{
    assert(record.size() == static_cast<std::size_t>(recordSize_));
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::read(fd_, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Fail(errno);
            return;
        }
        if (n == 0) {
            Fail(kReadShort);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void RecordFile::Write(std::span<const std::uint8_t> record)
{
    assert(record.size() == static_cast<std::size_t>(recordSize_));
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(n < 0 && errno != ENOSPC ? errno : kWriteShort);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void RecordFile::Seek(std::int32_t record)
{
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    if (::lseek(fd_, static_cast<off_t>(record) * recordSize_, SEEK_SET) < 0) {
        Fail(errno);
    }
}

std::int32_t RecordFile::Size()
{
    if (InjectedFailure() || !CheckOpen()) {
        return 0;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Fail(errno);
        return 0;
    }
    return static_cast<std::int32_t>(st.st_size / recordSize_);
}

std::int32_t RecordFile::Position()
{
    if (InjectedFailure() || !CheckOpen()) {
        return 0;
    }
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
        Fail(errno);
        return 0;
    }
    return static_cast<std::int32_t>(at / recordSize_);
}

// A failed AtEnd answers true, so that a scan over a broken file ends.
bool RecordFile::AtEnd()
{
    if (InjectedFailure() || !CheckOpen()) {
        return true;
    }
    struct stat st {};
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd_, &st) != 0) {
        Fail(errno);
        return true;
    }
    return at >= st.st_size;
}

// The file counts as closed afterwards even when the system reports an error, and its
// descriptor is released in every case.
void RecordFile::Close()
{
    const int injected = NextOperationFault();
    if (fd_ < 0) {
        Fail(injected != 0 ? injected : kFileNotOpen);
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
    if (::unlink(name_.c_str()) != 0) {
        Fail(errno);
    }
}

void RecordFile::Sync()
{
    if (InjectedFailure() || !CheckOpen()) {
        return;
    }
    if (::fsync(fd_) != 0) {
        Fail(errno);
    }
}

void RecordFile::RenameOver(const RecordFile& target)
{
    if (InjectedFailure()) {
        return;
    }
    if (::rename(name_.c_str(), target.Name().c_str()) != 0) {
        Fail(errno);
    }
}

bool CheckedAtEnd(RecordFile& file)
{
    const bool atEnd = file.AtEnd();
    IoCheck();
    return atEnd;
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

}  // namespace telvara
