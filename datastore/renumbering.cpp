// A renumbering touches three files that must agree: message.dat (the ids), user.dat (the
// LastReadIds) and msgid.dat (the counter). message.dat and user.dat are each replaced
// whole, through a scratch file that is flushed and renamed over it, so each one holds
// either its old content or its new one; msgid.dat's one word is written in place, in one
// write that lands whole or not at all. The journal renumber.jnl ties the three together.
// The steps, in order:
//
//   1. the new message.dat is written into tempmess.dat and flushed, while the old ids are
//      gathered; the new user.dat likewise into tempuser.dat;
//   2. the journal (count, old ids, old LastReadIds) is written into renumber.tmp, flushed
//      and renamed to renumber.jnl, and the folder is flushed;
//   3. tempmess.dat is renamed over message.dat, then tempuser.dat over user.dat, and the
//      folder is flushed; then msgid.dat gets the new counter and is flushed;
//   4. renumber.jnl is renamed over renumber.dat, and the folder is flushed.
//
// What a stop leaves, and what the next start does with it (start-up first removes the
// scratch files tempmess.dat, tempuser.dat and renumber.tmp, which are never renamed
// into place unless whole):
//
//   - in step 1 or 2, before the journal's rename: no journal; the three files are the old
//     ones. Only the scratch files are removed.
//   - after the journal's rename, before message.dat's: the journal is there and
//     message.dat does not yet hold the ids 2, 3, 4, ...; since message.dat is replaced
//     first, no file was replaced: the start undoes the renumbering by removing the journal.
//   - after message.dat's rename, before the journal became renumber.dat: message.dat
//     holds the new ids, user.dat and msgid.dat may still be old. The start finishes: it
//     replaces user.dat (LastReadIds mapped from the journal's old values, names as they
//     stand) and sets msgid.dat unless they already hold their new content, then does
//     step 4. Both are computed from the journal alone, so doing them twice is doing them
//     once, and a stop during the start's own repair is repaired by the next start.
//   - after step 4's rename: no journal; the three files are the new ones, and
//     renumber.dat holds the new count.
//
// A full disk is a failed write like any other: it stops the program at the step it hits.
//
// A stop or a kill of the process leaves every finished call in the kernel, in order: the
// flushes are there for a power loss, where what reached the disk counts. Each flush orders
// what must be on the disk before the next step depends on it:
//   - the scratch files and the journal are flushed before their renames, so no name ever
//     stands for a file whose content is not on the disk;
//   - the folder flush after the journal's rename puts the journal on the disk before any
//     data file is replaced;
//   - message.dat's and user.dat's renames share one folder flush. Without one between
//     them, a power loss may keep user.dat's rename and lose message.dat's: message.dat old,
//     user.dat new. The start then undoes user.dat too, from the journal's old LastReadIds
//     (a renumbering changes nothing else in it), before it removes the journal;
//   - that folder flush puts both renames on the disk before msgid.dat changes, whose old
//     counter the journal does not hold, and msgid.dat's own flush puts the counter there
//     before step 4 (two bytes at the start of the file sit in one disk sector, which a
//     power loss leaves whole);
//   - the last folder flush puts step 4 on the disk before the next command writes to the
//     files.

#include "renumbering.h"

#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace telvara {
namespace {

constexpr std::int16_t kFirstId = 2;
static_assert(kMostStoredMessages == MessageIdCounter::kLastId - kFirstId + 1);

std::int16_t NewId(std::size_t index)
{
    return static_cast<std::int16_t>(kFirstId + static_cast<std::int32_t>(index));
}

// A renumbering as the journal holds it.
struct Journal {
    std::uint16_t count = 0;                // the folder's count once it is done
    std::vector<std::int16_t> oldIds;       // message.dat's ids before, in file order
    std::vector<std::int16_t> oldLastRead;  // user.dat's LastReadIds before, in file order

    // The counter afterwards: the highest new id, 1 when no message is stored.
    std::int16_t Counter() const { return static_cast<std::int16_t>(kFirstId - 1 + std::ssize(oldIds)); }
};

// The old ids of a renumbering beside their new ones, sorted by old id and then by new id
// (file order): ids rise in file order in every file of ours, so the sort finds it sorted.
class IdMap {
public:
    explicit IdMap(const std::vector<std::int16_t>& oldIds)
    {
        byOld_.reserve(oldIds.size());
        for (std::size_t i = 0; i < oldIds.size(); ++i) {
            byOld_.emplace_back(oldIds[i], NewId(i));
        }
        if (!std::is_sorted(byOld_.begin(), byOld_.end())) {
            std::sort(byOld_.begin(), byOld_.end());
        }
        highestNew_.reserve(byOld_.size());
        for (const Pair& pair : byOld_) {
            highestNew_.push_back(highestNew_.empty() ? pair.second : std::max(highestNew_.back(), pair.second));
        }
    }

    // The highest new id of the messages whose old id was at or below the id; 1 when there
    // is none. Where ids rise in file order, that is the new id of the message with the
    // highest old id at or below it.
    std::int16_t Place(std::int16_t id) const
    {
        const auto above = std::upper_bound(byOld_.begin(), byOld_.end(), id,
                                            [](std::int16_t v, const Pair& pair) { return v < pair.first; });
        const auto atOrBelow = above - byOld_.begin();
        return atOrBelow == 0 ? std::int16_t{1} : highestNew_[static_cast<std::size_t>(atOrBelow - 1)];
    }

    // The new id of the first message in file order that had the id.
    std::optional<std::int16_t> Exact(std::int16_t id) const
    {
        const auto at = std::lower_bound(byOld_.begin(), byOld_.end(), id,
                                         [](const Pair& pair, std::int16_t v) { return pair.first < v; });
        if (at == byOld_.end() || at->first != id) {
            return std::nullopt;
        }
        return at->second;
    }

private:
    using Pair = std::pair<std::int16_t, std::int16_t>;
    std::vector<Pair> byOld_;
    std::vector<std::int16_t> highestNew_;  // [i]: the highest new id of byOld_[0..i]
};

std::uint16_t NextCount(std::uint16_t count)
{
    return static_cast<std::uint16_t>(count + 1);
}

// Opens a file that may be missing: false when it is missing; any other failure stops.
// An earlier unchecked failure stops here first, as at any checked call.
bool OpenIfPresent(RecordFile& file)
{
    IoCheck();
    file.Open();
    if (const int code = TakeIoError(); code == ENOENT) {
        return false;
    } else if (code != 0) {
        FatalStop(code, file.Name());
    }
    return true;
}

// Every word of an open file, from record 0.
std::vector<std::int16_t> ReadWords(RecordFile& file)
{
    std::vector<std::int16_t> words;
    RenumberingWord word;
    file.Seek(0);
    IoCheck();
    while (!CheckedAtEnd(file)) {
        file.Read(word);
        IoCheck();
        words.push_back(word.Value());
    }
    return words;
}

// A journal's words as a Journal. Ours are never cut short (they are renamed into place
// whole); one that does not hold what its counts say stops the program.
Journal DecodeJournal(const std::vector<std::int16_t>& words, const std::string& fileName)
{
    if (words.size() < 2 || words[1] < 0 || words.size() - 2 < static_cast<std::size_t>(words[1])) {
        FatalStop(kRangeError, fileName);
    }
    Journal journal;
    journal.count = static_cast<std::uint16_t>(words[0]);
    const auto idsEnd = words.begin() + 2 + words[1];
    journal.oldIds.assign(words.begin() + 2, idsEnd);
    journal.oldLastRead.assign(idsEnd, words.end());
    return journal;
}

void WriteJournal(DataStore& store, const Journal& journal)
{
    ReplaceAtomically(store.renumberingJournalFile, store.renumberingScratchFile, [&](RecordFile& scratch) {
        RecordBatchWriter words(scratch);
        RenumberingWord word;
        const auto add = [&](std::int16_t value) {
            word.SetValue(value);
            words.Add(word);
            IoCheck();
        };
        add(static_cast<std::int16_t>(journal.count));
        add(static_cast<std::int16_t>(journal.oldIds.size()));
        for (const std::int16_t id : journal.oldIds) {
            add(id);
        }
        for (const std::int16_t id : journal.oldLastRead) {
            add(id);
        }
        words.Flush();
        IoCheck();
    });
    store.renumberingJournalFile.Close();
    IoCheck();
}

// msgid.dat's one word is written in place and flushed: a single write of two bytes at
// the start of the file, which a stop or a kill lands whole or not at all, as every
// counter step of Message Entry does.
void SetCounter(DataStore& store, const Journal& journal)
{
    RecordFile& counter = store.idFile;
    counter.Open();
    IoCheck();
    store.messageId.SetValue(journal.Counter());
    counter.Write(store.messageId);
    IoCheck();
    counter.Sync();
    IoCheck();
    counter.Seek(0);
    IoCheck();
}

// As PutInPlace without the folder flush: the rename reaches the disk with the next one.
void RenameIntoPlace(RecordFile& scratch, RecordFile& target)
{
    if (target.IsOpen()) {
        target.Close();
        IoCheck();
    }
    scratch.RenameOver(target);
    IoCheck();
    target.Open();
    IoCheck();
}

// The journal becomes the record of the last renumbering: the renumbering is done.
void Commit(DataStore& store)
{
    store.renumberingJournalFile.RenameOver(store.renumberingFile);
    IoCheck();
    SyncWorkingDirectory();
    IoCheck();
}

// Whether message.dat holds the new ids: its first n records numbered 2, 3, 4, ...
bool MessagesRenumbered(DataStore& store, const Journal& journal)
{
    RecordFile& messages = store.messageFile;
    messages.Open();
    IoCheck();
    const std::int32_t size = messages.Size();
    IoCheck();
    if (size < std::ssize(journal.oldIds)) {
        return false;
    }
    for (std::size_t i = 0; i < journal.oldIds.size(); ++i) {
        messages.Read(store.copyMessage);
        IoCheck();
        if (store.copyMessage.MessageId() != NewId(i)) {
            return false;
        }
    }
    return true;
}

// The LastReadId a user.dat record holds in one of the two numberings, from the journal
// and the record's index and stored value.
using LastReadRule = std::function<std::int16_t(std::size_t index, std::int16_t stored)>;

// The new numbering: each record of the journal's mapped from its own old value; records
// added after the journal was written (there are none unless another program wrote in
// between) stay as they are.
LastReadRule MappedLastRead(const Journal& journal, const IdMap& map)
{
    return [&journal, &map](std::size_t index, std::int16_t stored) {
        return index < journal.oldLastRead.size() ? map.Place(journal.oldLastRead[index]) : stored;
    };
}

// The old numbering: each record of the journal's back at its old value.
LastReadRule OldLastRead(const Journal& journal)
{
    return [&journal](std::size_t index, std::int16_t stored) {
        return index < journal.oldLastRead.size() ? journal.oldLastRead[index] : stored;
    };
}

bool UsersHold(DataStore& store, const LastReadRule& lastRead)
{
    RecordFile& users = store.userFile;
    users.Open();
    IoCheck();
    for (std::size_t i = 0; !CheckedAtEnd(users); ++i) {
        users.Read(store.user);
        IoCheck();
        if (lastRead(i, store.user.LastReadId()) != store.user.LastReadId()) {
            return false;
        }
    }
    return true;
}

// user.dat with every LastReadId as the rule gives it, names as they stand.
void ReplaceUsers(DataStore& store, const LastReadRule& lastRead)
{
    RecordFile& users = store.userFile;
    ReplaceAtomically(users, store.tempUserFile, [&](RecordFile& scratch) {
        RecordBatchWriter replaced(scratch);
        users.Open();
        IoCheck();
        for (std::size_t i = 0; !CheckedAtEnd(users); ++i) {
            users.Read(store.user);
            IoCheck();
            store.user.SetLastReadId(lastRead(i, store.user.LastReadId()));
            replaced.Add(store.user);
            IoCheck();
        }
        replaced.Flush();
        IoCheck();
    });
}

bool CounterSet(DataStore& store, const Journal& journal)
{
    RecordFile& counter = store.idFile;
    counter.Open();
    IoCheck();
    if (CheckedAtEnd(counter)) {
        return false;
    }
    counter.Read(store.messageId);
    IoCheck();
    return store.messageId.Value() == journal.Counter();
}

enum class Since { Same, LastRenumbering, Older };

Since NumberingSince(std::uint16_t seen, std::uint16_t now)
{
    if (seen == now) {
        return Since::Same;
    }
    return NextCount(seen) == now ? Since::LastRenumbering : Since::Older;
}

// The map of the last renumbering, from renumber.dat (present whenever the count is not 0).
IdMap LastRenumberingMap(DataStore& store)
{
    RecordFile& file = store.renumberingFile;
    file.Open();
    IoCheck();
    const Journal journal = DecodeJournal(ReadWords(file), file.Name());
    file.Close();
    IoCheck();
    return IdMap(journal.oldIds);
}

}  // namespace

void RenumberMessages(DataStore& store)
{
    RecordFile& messages = store.messageFile;
    RecordFile& users = store.userFile;
    messages.Open();
    IoCheck();
    const std::int32_t count = messages.Size();
    IoCheck();
    if (count > kMostStoredMessages) {
        FatalStop(kArithmeticOverflow, messages.Name());
    }

    Journal journal;
    journal.count = NextCount(RenumberingCount(store));
    journal.oldIds.reserve(static_cast<std::size_t>(count));
    WriteScratch(store.tempMessageFile, [&](RecordFile& scratch) {
        RecordBatchWriter renumbered(scratch);
        MessageRecord& record = store.copyMessage;
        while (!CheckedAtEnd(messages)) {
            messages.Read(record);
            IoCheck();
            journal.oldIds.push_back(record.MessageId());
            record.SetMessageId(NewId(journal.oldIds.size() - 1));
            renumbered.Add(record);
            IoCheck();
        }
        renumbered.Flush();
        IoCheck();
    });
    const IdMap map(journal.oldIds);
    WriteScratch(store.tempUserFile, [&](RecordFile& scratch) {
        RecordBatchWriter mapped(scratch);
        users.Open();
        IoCheck();
        while (!CheckedAtEnd(users)) {
            users.Read(store.user);
            IoCheck();
            journal.oldLastRead.push_back(store.user.LastReadId());
            store.user.SetLastReadId(map.Place(store.user.LastReadId()));
            mapped.Add(store.user);
            IoCheck();
        }
        mapped.Flush();
        IoCheck();
    });

    WriteJournal(store, journal);
    RenameIntoPlace(store.tempMessageFile, messages);
    PutInPlace(store.tempUserFile, users);
    SetCounter(store, journal);
    Commit(store);
}

void FinishInterruptedRenumbering(DataStore& store)
{
    RecordFile& journalFile = store.renumberingJournalFile;
    if (!OpenIfPresent(journalFile)) {
        return;
    }
    const Journal journal = DecodeJournal(ReadWords(journalFile), journalFile.Name());
    journalFile.Close();
    IoCheck();

    if (!MessagesRenumbered(store, journal)) {
        // message.dat is the first file replaced: while it is the old one, msgid.dat is too,
        // and user.dat is unless a power loss kept its rename and lost message.dat's.
        if (!UsersHold(store, OldLastRead(journal))) {
            ReplaceUsers(store, OldLastRead(journal));
        }
        journalFile.Erase();
        IoCheck();
        SyncWorkingDirectory();
        IoCheck();
        return;
    }
    const IdMap map(journal.oldIds);
    if (!UsersHold(store, MappedLastRead(journal, map))) {
        ReplaceUsers(store, MappedLastRead(journal, map));
    }
    if (!CounterSet(store, journal)) {
        SetCounter(store, journal);
    }
    Commit(store);
}

std::uint16_t RenumberingCount(DataStore& store)
{
    RecordFile& file = store.renumberingFile;
    if (!OpenIfPresent(file)) {
        return 0;
    }
    RenumberingWord word;
    const bool empty = CheckedAtEnd(file);
    if (!empty) {
        file.Read(word);
        IoCheck();
    }
    file.Close();
    IoCheck();
    return empty ? 0 : static_cast<std::uint16_t>(word.Value());
}

std::uint16_t RenumberingWatch::Count(DataStore& store)
{
    struct stat named {};
    const bool present = ::stat(store.renumberingFile.Name().c_str(), &named) == 0;
    if (!present && errno != ENOENT) {
        // Read through the file, which stops on the failure as any checked call.
        looked_ = false;
        return RenumberingCount(store);
    }
    const auto device = static_cast<std::uint64_t>(named.st_dev);
    const auto inode = static_cast<std::uint64_t>(named.st_ino);
    const std::int64_t changedNs = static_cast<std::int64_t>(named.st_ctim.tv_sec) * 1'000'000'000 +
                                   named.st_ctim.tv_nsec;
    if (looked_ && present == present_ &&
        (!present || (device == device_ && inode == inode_ && changedNs == changedNs_))) {
        return count_;
    }
    // Without renumber.dat the folder was never renumbered: nothing to read.
    count_ = present ? RenumberingCount(store) : 0;
    looked_ = true;
    present_ = present;
    device_ = device;
    inode_ = inode;
    changedNs_ = changedNs;
    return count_;
}

std::optional<std::int16_t> RenumberedId(DataStore& store, std::uint16_t seen, std::int16_t id)
{
    switch (NumberingSince(seen, RenumberingCount(store))) {
    case Since::Same:
        return id;
    case Since::LastRenumbering:
        return LastRenumberingMap(store).Exact(id);
    case Since::Older:
        break;
    }
    return std::nullopt;
}

std::optional<std::int16_t> RenumberedPlace(DataStore& store, std::uint16_t seen, std::int16_t id)
{
    switch (NumberingSince(seen, RenumberingCount(store))) {
    case Since::Same:
        return id;
    case Since::LastRenumbering:
        return LastRenumberingMap(store).Place(id);
    case Since::Older:
        break;
    }
    return std::nullopt;
}

}  // namespace telvara
