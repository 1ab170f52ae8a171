#include "data_store.h"

#include "io_error.h"
#include "renumbering.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace telvara {
namespace {

// A partial last record would stop every later scan of the file with 100. Its bytes are
// kept in NAME.tail, flushed, before the file is cut back to its whole records: a stop in
// between leaves them in both places, never in neither.
void CutPartialRecord(RecordFile& file, std::vector<TailCut>& cuts)
{
    const std::vector<std::uint8_t> tail = file.PartialRecord();
    IoCheck();
    if (tail.empty()) {
        return;
    }
    const std::string keptIn = KeepInNewFile(file.Name() + ".tail", tail);
    IoCheck();
    file.CutPartialRecord();
    IoCheck();
    cuts.push_back(TailCut{file.Name(), keptIn, tail.size()});
}

// A user may be named "", but Setup gives every user it adds a LastReadId of 1 at least:
// only a record of zeros throughout is nobody's.
bool IsTornUser(std::span<const std::uint8_t> record)
{
    return std::all_of(record.begin(), record.end(), [](std::uint8_t byte) { return byte == 0; });
}

bool IsTornMessage(std::span<const std::uint8_t> record)
{
    return record[MessageRecord::kForUserAt] == 0 && record[MessageRecord::kMessageIdAt] == 0 &&
           record[MessageRecord::kMessageIdAt + 1] == 0;
}

bool IsTornPhoneEntry(std::span<const std::uint8_t> record)
{
    return record[PhoneRecord::kSortLetterAt] == 0;
}

// Every whole record of the file from record 0, in place in the read-ahead buffer. Every
// call checked.
void ForEachRecordInPlace(RecordFile& file, const std::function<void(std::span<const std::uint8_t>)>& each)
{
    const auto size = static_cast<std::size_t>(file.RecordSize());
    file.Seek(0);
    IoCheck();
    for (;;) {
        const std::span<const std::uint8_t> batch = file.ReadInPlace(RecordFile::kReadAhead / size);
        IoCheck();
        if (batch.empty()) {
            return;
        }
        for (std::size_t at = 0; at < batch.size(); at += size) {
            each(batch.subspan(at, size));
        }
    }
}

// The file's torn records go to NAME.torn, flushed, and then the file is replaced by its
// other records in their order: a stop in between leaves them in both places, never in
// neither. One pass over the file when it holds none. Every call checked.
void SetTornRecordsAside(RecordFile& file, RecordFile& scratch, bool (*torn)(std::span<const std::uint8_t>),
                         std::vector<TornRecords>& found)
{
    std::vector<std::uint8_t> tornBytes;
    ForEachRecordInPlace(file, [&](std::span<const std::uint8_t> record) {
        if (torn(record)) {
            tornBytes.insert(tornBytes.end(), record.begin(), record.end());
        }
    });
    if (tornBytes.empty()) {
        file.Seek(0);
        IoCheck();
        return;
    }
    const std::string keptIn = KeepInNewFile(file.Name() + ".torn", tornBytes);
    IoCheck();
    ReplaceAtomically(file, scratch, [&](RecordFile& out) {
        RecordBatchWriter kept(out);
        ForEachRecordInPlace(file, [&](std::span<const std::uint8_t> record) {
            if (!torn(record)) {
                kept.Add(record);
                IoCheck();
            }
        });
        kept.Flush();
        IoCheck();
    });
    found.push_back(TornRecords{file.Name(), keptIn, tornBytes.size() / static_cast<std::size_t>(file.RecordSize())});
}

}  // namespace

FolderHold::FolderHold(DataStore* store) : store_(store), unwinding_(std::uncaught_exceptions()) {}

FolderHold::~FolderHold() noexcept(false)
{
    if (store_ != nullptr) {
        store_->EndHold(std::uncaught_exceptions() > unwinding_);
    }
}

void DataStore::EndHold(bool early)
{
    const bool outermost = folderLock.Depth() == 1;
    // A failure already pending stops the program at its next checked call, and nothing
    // of this hold is told as stored; flushing then would only hide which call failed.
    const bool flush = outermost && !early && !IoErrorPending();
    if (flush) {
        bool created = false;
        for (RecordFile* file : Files()) {
            if (!IoErrorPending()) {
                file->SyncWritten();
            }
            created = file->TakeCreated() || created;
        }
        if (created && !IoErrorPending()) {
            SyncWorkingDirectory();
        }
    }
    if (outermost && RecordFile::CurrentFolder() != RecordFile::Folder::Local) {
        for (RecordFile* file : Files()) {
            file->Park();
        }
    }
    folderLock.Unlock();
    if (flush) {
        IoCheck();
    }
}

std::array<RecordFile*, 12> DataStore::Files()
{
    return {&userFile,        &messageFile,     &dialFile,         &phoneFile,
            &idFile,          &tempMessageFile, &dialScratchFile,  &tempUserFile,
            &tempPhoneFile,   &renumberingScratchFile, &renumberingJournalFile, &renumberingFile};
}

FolderHold DataStore::Shared()
{
    return Hold(FolderLock::Level::Shared);
}

FolderHold DataStore::Exclusive()
{
    return Hold(FolderLock::Level::Exclusive);
}

namespace {

// Whether a renumbering left its journal: one look at the name, which fails when there is
// none, not counted by the fault seam. Any failure but a missing file stops the program;
// the lock goes first, as the hold never began.
bool RenumberingInterrupted(const RecordFile& journal, FolderLock& lock)
{
    struct stat named {};
    if (::stat(journal.Name().c_str(), &named) == 0) {
        return true;
    }
    if (const int code = errno; code != ENOENT) {
        lock.Unlock();
        FatalStop(code, journal.Name());
    }
    return false;
}

}  // namespace

FolderHold DataStore::Hold(FolderLock::Level level)
{
    for (;;) {
        if (!folderLock.Lock(level)) {
            return FolderHold(nullptr);
        }
        if (folderLock.Depth() > 1) {
            return FolderHold(this);
        }
        // The counter file's own lock comes before anything is looked at: until it is
        // held, a desk that locked a lock file since replaced may still be at work.
        if (level == FolderLock::Level::Exclusive && !folderLock.LockCounterFile(idFile.Name().c_str())) {
            folderLock.Unlock();
            IoCheck();
            return FolderHold(nullptr);
        }
        for (RecordFile* file : {&userFile, &messageFile, &dialFile, &phoneFile, &idFile, &tempMessageFile,
                                 &dialScratchFile}) {
            // A failure stops the program; the lock goes first, as the hold never began.
            if (!file->Refresh()) {
                folderLock.Unlock();
                IoCheck();
            }
        }
        // A desk stopped in the middle of a renumbering left message.dat, user.dat and
        // msgid.dat in two numberings: the hold begins on the folder once it is finished.
        if (readOnly || !RenumberingInterrupted(renumberingJournalFile, folderLock)) {
            return FolderHold(this);
        }
        if (level == FolderLock::Level::Exclusive) {
            FinishInterruptedRenumbering(*this);
            return FolderHold(this);
        }
        // Nothing is written under a shared hold, and it is never raised in place: the
        // repair is an exclusive hold of its own, and the shared one is then taken anew.
        folderLock.Unlock();
        const auto repair = Exclusive();
        if (!repair) {
            return FolderHold(nullptr);
        }
    }
}

OpenedFolder DataStore::OpenAll()
{
    const auto hold = Exclusive();
    if (!hold) {
        return OpenedFolder{};
    }
    folderLock.CheckLocksAreEnforced();

    // A scratch file is never renamed into place unless whole, so one left over means its
    // replacement did not happen and the file it was for is the intact old one.
    RemoveIfPresent(dialScratchFile);
    RemoveIfPresent(tempMessageFile);
    RemoveIfPresent(tempUserFile);
    RemoveIfPresent(renumberingScratchFile);
    RemoveIfPresent(tempPhoneFile);
    FinishInterruptedRenumbering(*this);

    // Only the files that are scanned to their end are cut: dial.cfg and msgid.dat are read
    // at record 0 alone, and one too short counts as holding none.
    std::vector<TailCut> cuts;
    std::vector<TornRecords> torn;
    userFile.OpenOrCreate();
    CutPartialRecord(userFile, cuts);
    SetTornRecordsAside(userFile, tempUserFile, IsTornUser, torn);
    messageFile.OpenOrCreate();
    CutPartialRecord(messageFile, cuts);
    SetTornRecordsAside(messageFile, tempMessageFile, IsTornMessage, torn);
    dialFile.OpenOrCreate();
    phoneFile.OpenOrCreate();
    CutPartialRecord(phoneFile, cuts);
    SetTornRecordsAside(phoneFile, tempPhoneFile, IsTornPhoneEntry, torn);

    // An empty msgid.dat (new, or left empty by a stop right after its creation) gets a
    // counter above every id message.dat already holds.
    idFile.OpenOrCreate();
    const std::int32_t counters = idFile.Size();
    IoCheck();
    if (counters == 0) {
        messageId.SetValue(HighestMessageId(*this));
        idFile.Write(messageId);
        IoCheck();
    }
    return OpenedFolder{true, cuts, torn};
}

void DataStore::CloseAll()
{
    for (RecordFile* file : {&userFile, &messageFile, &dialFile, &phoneFile, &idFile}) {
        file->Close();
        IoCheck();
    }
}

void ForEachUser(DataStore& store, const std::function<void(const UserRecord&)>& each)
{
    RecordFile& users = store.userFile;
    users.Open();
    IoCheck();
    while (!CheckedAtEnd(users)) {
        users.Read(store.user);
        IoCheck();
        each(store.user);
    }
}

std::vector<std::string> ListedUserNames(DataStore& store)
{
    std::vector<std::string> names;
    ForEachUser(store, [&](const UserRecord& user) {
        if (!user.NameIs(kRemovedName)) {
            names.push_back(user.Name());
        }
    });
    return names;
}

std::int16_t HighestMessageId(DataStore& store)
{
    store.messageFile.Open();
    IoCheck();
    const std::int32_t count = store.messageFile.Size();
    IoCheck();
    return HighestMessageIdOfNext(store, count, 1);
}

std::int16_t HighestMessageIdOfNext(DataStore& store, std::int32_t count, std::int16_t highest)
{
    for (std::int32_t i = 0; i < count; ++i) {
        store.messageFile.Read(store.message);
        IoCheck();
        highest = std::max(highest, store.message.MessageId());
    }
    return highest;
}

FileIdentity IdentityOf(RecordFile& file)
{
    FileIdentity identity;
    if (const int fault = NextOperationFault(); fault != 0) {
        SetIoError(fault, file.Name());
    } else {
        file.Identify(identity.device, identity.inode);
    }
    IoCheck();
    return identity;
}

bool ReadDialSettings(DataStore& store)
{
    RecordFile& dial = store.dialFile;
    dial.Open();
    IoCheck();
    const std::int32_t records = dial.Size();
    IoCheck();
    if (records == 0) {
        return false;
    }
    dial.Read(store.dial);
    IoCheck();
    return true;
}

void ReplaceAtomically(RecordFile& target, RecordFile& scratch, const std::function<void(RecordFile&)>& fill)
{
    WriteScratch(scratch, fill);
    PutInPlace(scratch, target);
}

void WriteScratch(RecordFile& scratch, const std::function<void(RecordFile&)>& fill)
{
    scratch.Create();
    IoCheck();
    fill(scratch);
    scratch.Sync();
    IoCheck();
    scratch.Close();
    IoCheck();
}

void PutInPlace(RecordFile& scratch, RecordFile& target)
{
    if (target.IsOpen()) {
        target.Close();
        IoCheck();
    }
    scratch.RenameOver(target);
    IoCheck();
    SyncWorkingDirectory();
    IoCheck();
    target.Open();
    IoCheck();
}

void RemoveIfPresent(RecordFile& file)
{
    file.Erase();
    if (const int code = TakeIoError(); code != 0 && code != ENOENT) {
        FatalStop(code, file.Name());
    }
}

}  // namespace telvara
