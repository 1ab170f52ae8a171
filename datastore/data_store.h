#pragma once

#include "folder_lock.h"
#include "record_file.h"
#include "records.h"

#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace telvara {

// A hold on the data folder's lock, for the length of one command's file work: taken by
// DataStore::Shared() or Exclusive() at the top of the work, ended when the object goes,
// always before anything waits for the user (a box, a prompt, a dialog). False when the
// lock could not be had within the wait (another desk held it): the command then tells
// the user and does nothing:
//
//     const auto hold = store_.Exclusive();
//     if (!hold) {
//         ui::TellFolderBusy(this);
//         return;
//     }
struct DataStore;

class [[nodiscard]] FolderHold {
public:
    // The outermost hold flushes what it wrote to the disk before it lets go, and a failed
    // flush stops the program: a stop, which tests catch as an exception, can come from here.
    ~FolderHold() noexcept(false);
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    explicit operator bool() const { return store_ != nullptr; }

private:
    friend struct DataStore;
    explicit FolderHold(DataStore* store);
    DataStore* store_;
    // Exceptions in flight when the hold began: a hold that ends while one more is in
    // flight (a test's stop) lets go without flushing.
    int unwinding_;
};

// A data file whose last record was cut short, as start-up found it: the partial record's
// bytes were moved to a file of their own beside it, and the data file keeps its whole records.
struct TailCut {
    std::string fileName;
    std::string keptIn;  // the name of the file that now holds the cut bytes
    std::size_t bytes = 0;
};

// Whole records of a data file that no program writes and that a power cut leaves behind
// (an ext4 file whose last writes come back as zeros): a user record of zeros, a message for
// nobody with id 0, a phone entry without a sorting letter. Start-up moved them to a file of
// their own beside it, in file order, and the data file keeps every other record as it was.
struct TornRecords {
    std::string fileName;
    std::string keptIn;  // the name of the file that now holds their bytes
    std::size_t records = 0;
};

// What start-up did: false when the folder stayed busy at another desk and nothing was
// opened; otherwise the partial last records it cut off and the torn records it set aside,
// in file order.
struct OpenedFolder {
    bool opened = false;
    std::vector<TailCut> cuts;
    std::vector<TornRecords> torn;

    explicit operator bool() const { return opened; }
};

// The data files of the working directory and the one shared record buffer per record
// type that every dialog reads and writes through. One instance lives for the whole run.
struct DataStore {
    DataStore() { idFile.FlushNotNeeded(); }

    RecordFile userFile{"user.dat", UserRecord::kSize};
    RecordFile messageFile{"message.dat", MessageRecord::kSize};
    RecordFile dialFile{"dial.cfg", DialConfig::kSize};
    RecordFile phoneFile{"phone.dat", PhoneRecord::kSize};
    RecordFile idFile{"msgid.dat", MessageIdCounter::kSize};
    // Scratch copy of the surviving messages while messages are deleted.
    RecordFile tempMessageFile{"tempmess.dat", MessageRecord::kSize};
    // The new dial.cfg while it is written, before it takes the old one's place.
    RecordFile dialScratchFile{"dial.tmp", DialConfig::kSize};
    // The renumbering of the messages (renumbering.h): the new user.dat while it is
    // written; the scratch file of the journal and of msgid.dat; the journal, present only
    // while a renumbering runs; and the last renumbering's record, which the journal becomes.
    RecordFile tempUserFile{"tempuser.dat", UserRecord::kSize};
    // The new phone.dat while start-up writes it without its torn records.
    RecordFile tempPhoneFile{"tempphone.dat", PhoneRecord::kSize};
    RecordFile renumberingScratchFile{"renumber.tmp", RenumberingWord::kSize};
    RecordFile renumberingJournalFile{"renumber.jnl", RenumberingWord::kSize};
    RecordFile renumberingFile{"renumber.dat", RenumberingWord::kSize};

    UserRecord user;
    MessageRecord message;
    MessageRecord copyMessage;
    PhoneRecord phone;
    DialConfig dial;
    MessageIdCounter messageId;

    // The lock of the folder, shared by every desk that works on it.
    FolderLock folderLock;

    // An export's store: its holds never write, so a renumbering journal they find is left
    // for a desk to finish or set aside (the export checks it itself, with CheckJournal).
    bool readOnly = false;

    // A hold for file work that only reads (Shared) or that writes (Exclusive). The hold
    // that takes the lock starts from the files as they are now: every open file forgets
    // what it buffered and knew of its length, and a file that another desk replaced is
    // opened again by its name, at the same position. When a desk was stopped in the middle
    // of a renumbering, the hold first finishes it (renumbering.h): an exclusive one under
    // itself, a shared one in an exclusive hold of its own before it (whose wait may run out
    // like its own); the files are then open at record 0. A hold taken while this store holds
    // the lock at the same or a stronger level only counts; Exclusive inside Shared aborts.
    FolderHold Shared();
    FolderHold Exclusive();

    // Start-up, under one exclusive hold: checks that the folder's locks work, removes a
    // scratch file left by an interrupted replacement, then opens the five data files,
    // creating the missing ones, cuts a partial last record off user.dat, message.dat and
    // phone.dat, and sets their torn records aside (TornRecords). A new or empty msgid.dat starts above every id that message.dat
    // already holds. False, with nothing opened, when the hold could not be had.
    OpenedFolder OpenAll();
    // Quit: closes the five data files in order, each call checked.
    void CloseAll();

private:
    friend class FolderHold;
    FolderHold Hold(FolderLock::Level level);
    // A hold ends: the outermost one flushes every file it wrote, and the folder's entries
    // when it made a file, then on a network folder parks every open file, and lets go.
    // A failed flush stops the program once the lock is let go, unless ending early.
    void EndHold(bool early);
    // Every file of the store.
    std::array<RecordFile*, 12> Files();
};

// Every user.dat record in file order, from record 0, each read into store.user and then
// handed to each. Every call checked; moves user.dat's position.
void ForEachUser(DataStore& store, const std::function<void(const UserRecord&)>& each);

// The names the lists of users show, in file order: every user.dat record's name but the
// removed ones. Every call checked; moves user.dat's position.
std::vector<std::string> ListedUserNames(DataStore& store);

// The highest MessageId in message.dat, or 1 when it holds no message (the counter value
// before the first message). Every call checked; moves message.dat's position.
std::int16_t HighestMessageId(DataStore& store);

// The next count records of message.dat from its position: the highest MessageId among
// them, or highest when none is higher. Every call checked.
std::int16_t HighestMessageIdOfNext(DataStore& store, std::int32_t count, std::int16_t highest);

// Which file a name stands for, as the file system tells files apart.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that file's name stands for now: under a hold, the open file itself (a hold
// begins by opening again a file that another desk replaced). A file operation: the fault
// seam counts it, and it is checked.
FileIdentity IdentityOf(RecordFile& file);

// dial.cfg's record into store.dial; false, with dial.cfg open at record 0 and store.dial
// as it was, when the file holds none. Every call checked.
bool ReadDialSettings(DataStore& store);

// Replaces the whole content of target by what fill writes into scratch, so that at
// every moment the file under target's name holds either the old content or the new one:
// fill writes into the empty scratch file, which is flushed to the disk and renamed over
// target. Every step is checked; target is open at record 0 afterwards.
// ReplaceAtomically is WriteScratch followed by PutInPlace. A change that replaces several
// files calls the two halves on its own, to write every scratch file before any is renamed.
void ReplaceAtomically(RecordFile& target, RecordFile& scratch, const std::function<void(RecordFile&)>& fill);

// The first half of ReplaceAtomically: fill writes into the newly created, empty scratch
// file, which is then flushed to the disk and closed. Every step is checked.
void WriteScratch(RecordFile& scratch, const std::function<void(RecordFile&)>& fill);

// The second half of ReplaceAtomically: target is closed if open, the whole scratch file
// is renamed over it and the folder flushed; target is open at record 0 on its new content
// afterwards. Every step is checked.
void PutInPlace(RecordFile& scratch, RecordFile& target);

// Removes a file that may or may not exist; any failure but its absence stops the program.
void RemoveIfPresent(RecordFile& file);

}  // namespace telvara
