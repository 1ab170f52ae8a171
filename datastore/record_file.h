#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace telvara {

// A file of fixed-size records in the working directory, read and written one whole
// record at a time at a current position. A failed operation stores its code as the
// pending I/O error (see io_error.h) and never looks at that code itself: the caller
// decides, visibly, whether the call is checked (IoCheck() right after it) or not.
class RecordFile {
public:
    RecordFile(std::string name, int recordSize);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& Name() const { return name_; }
    int RecordSize() const { return recordSize_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Opens the existing file at record 0, closing it first if it is open.
    void Open();
    // Creates the file, or empties an existing one, and opens it at record 0.
    void Create();
    // Open unchecked, taking the code it left; a missing file is then created, checked,
    // and any other failure stops the program. True when the file had to be created.
    bool OpenOrCreate();

    void Read(std::span<std::uint8_t> record);
    void Write(std::span<const std::uint8_t> record);
    template <class Record> void Read(Record& record) { Read(record.Bytes()); }
    template <class Record> void Write(const Record& record) { Write(record.Bytes()); }

    void Seek(std::int32_t record);
    std::int32_t Size();
    std::int32_t Position();
    bool AtEnd();
    void Close();
    // Deletes the file by name; the file is closed.
    void Erase();

    // For replacing a file whole: flush the content to the disk, and move this file's
    // content under the name of another file in one step of the file system.
    void Sync();
    void RenameOver(const RecordFile& target);

private:
    // Runs the fault seam; true when the operation must fail (its code is then stored).
    bool InjectedFailure();
    bool CheckOpen();
    void Fail(int code);

    std::string name_;
    int recordSize_;
    int fd_ = -1;
};

// AtEnd as a checked call, for loop conditions.
bool CheckedAtEnd(RecordFile& file);

// Flushes the working directory's entries (a rename) to the disk.
void SyncWorkingDirectory();

}  // namespace telvara
