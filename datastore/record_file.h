#pragma once

#include "folder_file.h"
#include "io_error.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace telvara {

// A file of fixed-size records in the working directory, read and written one whole
// record at a time at a current position. A failed operation stores its code as the
// pending I/O error (see io_error.h) and never looks at that code itself: the caller
// decides, visibly, whether the call is checked (IoCheck() right after it) or not.
//
// Reads are served from a read-ahead buffer that holds a 64 KiB stretch of the file, so
// a scan costs one system call per 64 KiB instead of one per record. The buffer always
// holds what the file holds: while the folder lock is held, no other copy of the
// program writes the file, every Write goes through this object to the kernel before it
// returns and updates the buffer, and every operation that changes which file or what
// content lies behind the name drops it. A new hold begins with Refresh.
class RecordFile {
public:
    static constexpr std::size_t kReadAhead = 64 * 1024;

    // Where the data folder lies, as far as the file work must know. On a network folder
    // another computer's writes reach this one only when a file is opened again (the
    // client then asks the server whether the file changed, and a handle to a file that
    // was renamed over would be stale), and this computer's writes reach the other
    // computers only once they are on the server. So there every hold opens each file it
    // uses afresh by its name, and every write of a data file is on the server before it
    // returns: through O_DSYNC on NFS, whose page cache the fresh open keeps true, and
    // through O_DIRECT on SMB, whose client may go on reading cached pages after another
    // client wrote until the server's lease break has arrived.
    enum class Folder { Local, Nfs, Smb };
    // What the file system holding the open file is: NFS, SMB (cifs or smb3), or local.
    static Folder FolderOf(int fd);
    // The kind of folder every file of the process is opened on; Local until the folder
    // lock has looked at its file. Tests may set it to run the network folder's file work.
    static void SetFolder(Folder folder);
    static Folder CurrentFolder();

    RecordFile(std::string name, int recordSize);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& Name() const { return name_; }
    int RecordSize() const { return recordSize_; }
    bool IsOpen() const { return fd_ >= 0 || parked_; }

    // Opens the existing file at record 0, closing it first if it is open. A name that
    // stands for anything but a regular file (a symbolic link, a FIFO, a device) is refused.
    void Open();
    // Opens the existing file at record 0 for reading only, as a command that must change
    // nothing does, on Open's terms; a Write then fails with the system's code.
    void OpenForReading();
    // Creates the file anew and opens it at record 0, closing it first if it is open:
    // whatever stands under the name is removed, and the file is created exclusively, so
    // that nothing planted in its place is written through.
    void Create();
    // Open unchecked, taking the code it left; a missing file is then created, checked,
    // and any other failure stops the program. True when the file had to be created.
    bool OpenOrCreate();

    // A record the buffer holds is copied inline: in a scan, that is every record but
    // one per 64 KiB.
    void Read(std::span<std::uint8_t> record)
    {
        const int fault = NextReadFault();
        if (fault != 0 || !CopyFromBuffer(record)) {
            ReadPastBuffer(record, fault);
        }
    }
    // Reads up to `most` whole records from the current position without copying them:
    // a view of the read-ahead buffer, valid until the next call on this file. It holds
    // as many as the buffer has, at least one unless the file ends; none at its end. Each record counts as one Read for the fault seam, and a
    // failure is stored as Read stores it (a record cut short at the end: code 100); the
    // records before a failing one are answered first. A scan then costs no copy per record.
    std::span<const std::uint8_t> ReadInPlace(std::size_t most);
    void Write(std::span<const std::uint8_t> record);
    // Writes several whole records, one after the other from the current position, in one
    // operation, on Write's terms: every byte has reached the kernel when it returns, and
    // records cut short at the end of the file are taken away again (code 101).
    void WriteRecords(std::span<const std::uint8_t> records);
    template <class Record> void Read(Record& record) { Read(record.Bytes()); }
    template <class Record> void Write(const Record& record) { Write(record.Bytes()); }

    void Seek(std::int32_t record);
    std::int32_t Size();
    std::int32_t Position();
    bool AtEnd()
    {
        const int fault = NextOperationFault();
        if (fault == 0 && fd_ >= 0 && position_ >= bufferStart_ && position_ < BufferEnd()) {
            return false;
        }
        return AtEndPastBuffer(fault);
    }
    void Close();
    // Deletes the file by name; the file is closed.
    void Erase();

    // For replacing a file whole: flush the content to the disk, and move this file's
    // content under the name of another file in one step of the file system. The
    // target is opened again afterwards to read the new content.
    void Sync();
    void RenameOver(RecordFile& target);

    // The end of a hold that wrote: when anything was written to the file since the last
    // SyncWritten, its data (and its length) are flushed to the disk (fdatasync), so that
    // what the hold wrote survives a power cut before the command tells the user it is
    // stored. A file closed since then is left alone: it was replaced, or the run ends.
    // Counted by the fault seam when there is something to flush.
    void SyncWritten();
    // A file whose writes need no flush at the end of a hold: the counter file, which OK
    // writes before each append, is only ever read as the larger of itself and the highest
    // id message.dat holds, and every change that can take that message away flushes a
    // counter it raised first.
    void FlushNotNeeded() { flushNeeded_ = false; }
    // Whether Create made the file since the last look; the folder's entries then need a
    // flush of their own for the new name to survive a power cut.
    bool TakeCreated();

    // For a file that other processes may have changed since this object last looked (a
    // new hold on the folder): forgets the buffered bytes and the known length, and when
    // the name now stands for another file than the open one (replaced by a rename), opens
    // the file under the name (an Open). The position stays where it was in either case.
    // On a network folder it parks the file instead (Park). The look at the name is not
    // counted by the fault seam. False when it failed: the code is then stored as the
    // pending error, on the terms of the other calls.
    bool Refresh();

    // On a network folder, at the end of a hold and at the start of the next: closes the
    // descriptor but keeps the file open in name, at its position; the next operation
    // opens the name again. A desk that keeps no file open between its holds keeps no
    // file alive on the server after another desk renamed over it: a handle the client
    // remembers for the name is then stale at its first use (and opened again), never
    // silently the old file.
    void Park();

    // Which file is open under the name, as the file system tells files apart: on a
    // network folder, after opening it again if a hold asked for that. Not counted by the
    // fault seam; false with the pending error set when it failed.
    bool Identify(dev_t& device, ino_t& inode);

    // The open file's descriptor, for a lock on it: opened afresh first where a hold asked
    // for that; -1 when none is open. Not counted by the fault seam.
    int Descriptor() { return IsOpen() && CheckOpen() ? fd_ : -1; }

    // The bytes after the last whole record, which a write cut short or another tool left
    // at the end of the file: empty when the file holds whole records only.
    std::vector<std::uint8_t> PartialRecord();
    // Cuts the file back to its whole records and flushes it to the disk.
    void CutPartialRecord();

private:
    // The flags that a network folder adds to an open (network_folder.cpp).
    static int NetworkFlags(int flags);
    // Open and Create: opens the name with the flags on OpenFolderFile's terms, at record 0.
    void OpenByName(int flags);
    // Runs the fault seam; true when the operation must fail (its code is then stored).
    bool InjectedFailure();
    // Every operation on the open file starts here: false, with kFileNotOpen pending, when
    // none is open. A parked file is opened again here, at the same position, so that a
    // hold costs the server nothing for the files its command does not use.
    bool CheckOpen();
    // Opens a parked file again by its name; a failure stops the program, as a failed
    // fresh view at the start of a hold does.
    bool OpenAgain();
    // After ESTALE: makes the kernel look the name up on the server again.
    void ForgetStaleName();
    // On a network folder a handle that the client took from what it remembered of the
    // name can turn out stale at its first use (ESTALE), when the file was renamed over at
    // another computer: the name is then opened again, at the same position, and the call
    // is tried once more. True when the code was that and the name opened again.
    bool OpenAgainWhenStale(int code);
    void Fail(int code);

    bool CopyFromBuffer(std::span<std::uint8_t> record)
    {
        const off_t size = static_cast<off_t>(record.size());
        if (fd_ < 0 || position_ < bufferStart_ || position_ + size > BufferEnd()) {
            return false;
        }
        const std::uint8_t* from = buffer_.get() + (position_ - bufferStart_);
        if (record.size() <= kInlineCopy) {
            std::memcpy(record.data(), from, record.size());
        } else {
            CopyRecord(record.data(), from, record.size());
        }
        position_ += size;
        return true;
    }
    // Large records are copied out of line, so that the C library's memcpy moves them in
    // vector registers: an inline copy of a record's size, known where it is inlined,
    // compiles to a string instruction that takes twice as long. A small record is a few
    // moves inline, cheaper than the call; a scan makes one copy per record.
    static constexpr std::size_t kInlineCopy = 64;
    static void CopyRecord(std::uint8_t* to, const std::uint8_t* from, std::size_t size);
    // Read and AtEnd when the buffer cannot serve them, or the fault seam made them fail.
    void ReadPastBuffer(std::span<std::uint8_t> record, int fault);
    bool AtEndPastBuffer(int fault);

    // Forgets the buffered bytes and the known length.
    void DropBuffer();
    // Reads the stretch of the file around the current position into the buffer: ahead
    // of it, or behind it when the reads walk backwards. False on a failed read.
    bool FillBuffer();
    // The file's length, from the kernel when it is not known yet; -1 on failure.
    off_t Length();
    // Write and WriteRecords: the bytes of whole records at the current position.
    void WriteBytes(std::span<const std::uint8_t> bytes);
    // Puts the bytes a successful Write gave the file at `at` into the buffer.
    void UpdateBuffer(off_t at, std::span<const std::uint8_t> bytes);
    off_t BufferEnd() const { return bufferStart_ + static_cast<off_t>(bufferLength_); }

    std::string name_;
    int recordSize_;
    int fd_ = -1;
    // How the open file was opened (O_RDWR or O_RDONLY), for opening it again.
    int access_ = 0;
    // Open in name only, its descriptor closed (Park): the next operation opens it again.
    bool parked_ = false;
    // Written to since the last SyncWritten; made by Create since the last TakeCreated.
    bool written_ = false;
    bool created_ = false;
    bool flushNeeded_ = true;
    // The current position in bytes. Reads and writes name their offset themselves
    // (pread, pwrite), so the kernel's own offset of the descriptor is never used.
    off_t position_ = 0;
    // Bytes [bufferStart_, bufferStart_ + bufferLength_) of the file.
    std::unique_ptr<std::uint8_t[]> buffer_;
    off_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
    // The file's length in bytes, or -1 while it is not known.
    off_t length_ = -1;
};

// Gathers whole records that are to follow each other from a file's current position,
// and writes them in stretches of up to 64 KiB, one WriteRecords per stretch: a rewrite
// of a whole file then costs a system call per stretch instead of one per record. A
// record added reaches the kernel when its stretch is written (when the stretch is full,
// or at Flush), so a record is only known to be in the file after the Flush that ends
// the gathering; records still gathered when the writer goes are never written. Neither
// call checks: an IoCheck() belongs after each.
class RecordBatchWriter {
public:
    explicit RecordBatchWriter(RecordFile& file);

    void Add(std::span<const std::uint8_t> record);
    template <class Record> void Add(const Record& record) { Add(record.Bytes()); }
    // Writes the records gathered since the last write, if any.
    void Flush();

private:
    RecordFile& file_;
    std::vector<std::uint8_t> gathered_;
    std::size_t stretch_;  // the whole records that fit into 64 KiB, in bytes
};

// AtEnd as a checked call, for loop conditions.
inline bool CheckedAtEnd(RecordFile& file)
{
    const bool atEnd = file.AtEnd();
    IoCheck();
    return atEnd;
}

// One step of an unchecked scan: reads the next record and answers true, or answers false
// at the end of the file and once a failure is pending. A read that failed leaves the
// position where it was, so a scan that went on after it would read the same place for
// ever; the failure stays pending and stops the program at the next checked call.
template <class Record>
bool ReadNextUnchecked(RecordFile& file, Record& record)
{
    if (IoErrorPending() || file.AtEnd()) {
        return false;
    }
    file.Read(record);
    return !IoErrorPending();
}

}  // namespace telvara
