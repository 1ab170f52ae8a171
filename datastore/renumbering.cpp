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
// Anyone in the group can leave a file named renumber.jnl in the folder (a copy from
// another folder, one cut short, a handmade one), so a journal is applied only when it
// proves it belongs (see CheckJournal): its checksum holds over every byte, its counts are
// this folder's, and the first n records of message.dat are, byte for byte, either the
// messages as the journal found them or as it renumbered them. One that does not is moved
// aside under a name of its own and reported; nothing else is changed.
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
#include <bit>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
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

// The journal's layout, in 16-bit little-endian words (see renumbering.h).
constexpr std::int16_t kJournalTag = static_cast<std::int16_t>(0xA7E1);
constexpr std::int16_t kJournalVersion = 1;
constexpr std::size_t kHeaderWords = 15;
constexpr std::size_t kChecksumWords = 4;

// The digest of message records and the checksum of a journal: FNV-1a of 64 bits taken a
// 64-bit little-endian word at a time (a renumbering digests every record twice, and a
// byte at a time that would cost a third of the renumbering's own time); the last bytes of
// a piece that do not fill a word are taken one by one.
class Digest {
public:
    void Add(std::span<const std::uint8_t> bytes)
    {
        constexpr std::uint64_t kPrime = 0x100000001B3ULL;
        std::size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 8) {
            std::uint64_t word = 0;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&word, bytes.data() + at, 8);
            } else {
                for (int i = 0; i < 8; ++i) {
                    word |= static_cast<std::uint64_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
                }
            }
            value_ = (value_ ^ word) * kPrime;
        }
        for (; at < bytes.size(); ++at) {
            value_ = (value_ ^ bytes[at]) * kPrime;
        }
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

// A renumbering as the journal holds it.
struct Journal {
    std::uint16_t count = 0;                // the folder's count once it is done
    std::vector<std::int16_t> oldIds;       // message.dat's ids before, in file order
    std::vector<std::int16_t> oldLastRead;  // user.dat's LastReadIds before, in file order
    std::uint64_t oldMessages = 0;          // digest of message.dat's records before
    std::uint64_t newMessages = 0;          // digest of the same records renumbered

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

void AppendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

void AppendWords(std::vector<std::uint8_t>& bytes, std::uint64_t value, int words)
{
    for (int i = 0; i < words; ++i) {
        AppendWord(bytes, static_cast<std::uint16_t>(value >> (16 * i)));
    }
}

std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t word)
{
    return static_cast<std::uint16_t>(bytes[2 * word] | (bytes[2 * word + 1] << 8));
}

std::uint64_t ValueAt(std::span<const std::uint8_t> bytes, std::size_t word, int words)
{
    std::uint64_t value = 0;
    for (int i = 0; i < words; ++i) {
        value |= static_cast<std::uint64_t>(WordAt(bytes, word + static_cast<std::size_t>(i))) << (16 * i);
    }
    return value;
}

std::vector<std::uint8_t> EncodeJournal(const Journal& journal)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (kHeaderWords + journal.oldIds.size() + journal.oldLastRead.size() + kChecksumWords));
    AppendWord(bytes, journal.count);
    AppendWord(bytes, static_cast<std::uint16_t>(kJournalTag));
    AppendWord(bytes, static_cast<std::uint16_t>(kJournalVersion));
    AppendWords(bytes, journal.oldIds.size(), 2);
    AppendWords(bytes, journal.oldLastRead.size(), 2);
    AppendWords(bytes, journal.oldMessages, 4);
    AppendWords(bytes, journal.newMessages, 4);
    for (const std::int16_t id : journal.oldIds) {
        AppendWord(bytes, static_cast<std::uint16_t>(id));
    }
    for (const std::int16_t id : journal.oldLastRead) {
        AppendWord(bytes, static_cast<std::uint16_t>(id));
    }
    Digest checksum;
    checksum.Add(bytes);
    AppendWords(bytes, checksum.Value(), 4);
    return bytes;
}

// Why a journal's bytes are not a journal of ours; none when they are.
std::optional<std::string> Malformed(std::span<const std::uint8_t> bytes, std::size_t users)
{
    if (bytes.empty()) {
        return "is empty";
    }
    const std::size_t words = bytes.size() / 2;
    // An earlier version's journal: count, n, n ids, a LastReadId per user.dat record.
    if (bytes.size() % 2 == 0 && words >= 2 && static_cast<std::int16_t>(WordAt(bytes, 1)) >= 0 &&
        words == 2 + WordAt(bytes, 1) + users) {
        return "was written by an earlier version of Telvara, whose journals carry nothing to check them by";
    }
    if (bytes.size() % 2 != 0 || words < kHeaderWords + kChecksumWords) {
        return "is cut short or damaged";
    }
    if (static_cast<std::int16_t>(WordAt(bytes, 1)) != kJournalTag) {
        return "is not a renumbering journal of Telvara's, or is damaged";
    }
    if (WordAt(bytes, 2) != static_cast<std::uint16_t>(kJournalVersion)) {
        return "was written by another version of Telvara";
    }
    Digest checksum;
    checksum.Add(bytes.first(bytes.size() - 2 * kChecksumWords));
    if (checksum.Value() != ValueAt(bytes, words - kChecksumWords, 4)) {
        return "is cut short or damaged: its checksum does not match";
    }
    const std::uint64_t messages = ValueAt(bytes, 3, 2);
    const std::uint64_t lastReads = ValueAt(bytes, 5, 2);
    if (messages > static_cast<std::uint64_t>(kMostStoredMessages) ||
        words != kHeaderWords + messages + lastReads + kChecksumWords) {
        return "does not hold what its counts say";
    }
    if (lastReads != users) {
        return "was written for " + std::to_string(lastReads) + " user records, and user.dat holds " +
               std::to_string(users);
    }
    return std::nullopt;
}

// A journal's bytes that Malformed accepted, as a Journal.
Journal DecodeJournal(std::span<const std::uint8_t> bytes)
{
    Journal journal;
    journal.count = WordAt(bytes, 0);
    const auto messages = static_cast<std::size_t>(ValueAt(bytes, 3, 2));
    const auto lastReads = static_cast<std::size_t>(ValueAt(bytes, 5, 2));
    journal.oldMessages = ValueAt(bytes, 7, 4);
    journal.newMessages = ValueAt(bytes, 11, 4);
    for (std::size_t i = 0; i < messages; ++i) {
        journal.oldIds.push_back(static_cast<std::int16_t>(WordAt(bytes, kHeaderWords + i)));
    }
    for (std::size_t i = 0; i < lastReads; ++i) {
        journal.oldLastRead.push_back(static_cast<std::int16_t>(WordAt(bytes, kHeaderWords + messages + i)));
    }
    return journal;
}

void WriteJournal(DataStore& store, const Journal& journal)
{
    const std::vector<std::uint8_t> bytes = EncodeJournal(journal);
    ReplaceAtomically(store.renumberingJournalFile, store.renumberingScratchFile, [&](RecordFile& scratch) {
        scratch.WriteRecords(bytes);
        IoCheck();
    });
    store.renumberingJournalFile.Close();
    IoCheck();
}

// Every byte of an open file of words, from record 0; a partial last word is left out.
std::vector<std::uint8_t> ReadBytes(RecordFile& file)
{
    std::vector<std::uint8_t> bytes;
    RenumberingWord word;
    file.Seek(0);
    IoCheck();
    while (!CheckedAtEnd(file)) {
        file.Read(word);
        IoCheck();
        bytes.insert(bytes.end(), word.Bytes().begin(), word.Bytes().end());
    }
    return bytes;
}

// The number of whole records of a file of the folder that may be missing (0 then), read
// through a descriptor of its own, opened for reading only.
std::int32_t RecordsIn(const std::string& name, int recordSize)
{
    RecordFile file(name, recordSize);
    file.OpenForReading();
    if (const int code = TakeIoError(); code == ENOENT) {
        return 0;
    } else if (code != 0) {
        FatalStop(code, name);
    }
    const std::int32_t records = file.Size();
    IoCheck();
    file.Close();
    IoCheck();
    return records;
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

// The journal becomes the record of the last renumbering: the renumbering is done.
void Commit(DataStore& store)
{
    store.renumberingJournalFile.RenameOver(store.renumberingFile);
    IoCheck();
    SyncWorkingDirectory();
    IoCheck();
}

// The renumbering that renumber.dat records (its word 0), through a descriptor of its own
// for reading; none when there is no renumber.dat or it is empty. Every call checked.
std::optional<std::uint16_t> LastRenumbering()
{
    RecordFile last("renumber.dat", RenumberingWord::kSize);
    last.OpenForReading();
    if (const int code = TakeIoError(); code == ENOENT) {
        return std::nullopt;
    } else if (code != 0) {
        FatalStop(code, last.Name());
    }
    std::optional<std::uint16_t> count;
    if (!CheckedAtEnd(last)) {
        RenumberingWord word;
        last.Read(word);
        IoCheck();
        count = static_cast<std::uint16_t>(word.Value());
    }
    last.Close();
    IoCheck();
    return count;
}

// The digest of message.dat's `count` records, read through a descriptor of its own
// opened for reading only; none when the file is missing or holds another number.
std::optional<std::uint64_t> DigestOfFirst(std::size_t count)
{
    RecordFile messages("message.dat", MessageRecord::kSize);
    messages.OpenForReading();
    if (const int code = TakeIoError(); code == ENOENT) {
        return count == 0 ? std::optional<std::uint64_t>(Digest().Value()) : std::nullopt;
    } else if (code != 0) {
        FatalStop(code, messages.Name());
    }
    const std::int32_t size = messages.Size();
    IoCheck();
    // While a renumbering runs, the folder is held and no message is taken: message.dat
    // holds exactly the messages it renumbers, in one numbering or the other.
    if (size < 0 || static_cast<std::size_t>(size) != count) {
        messages.Close();
        IoCheck();
        return std::nullopt;
    }
    Digest digest;
    MessageRecord record;
    for (std::size_t i = 0; i < count; ++i) {
        messages.Read(record);
        IoCheck();
        digest.Add(record.Bytes());
    }
    messages.Close();
    IoCheck();
    return digest.Value();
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

// The old ids of the last renumbering, from renumber.dat (present whenever the count is not
// 0): a journal of ours, or one of an earlier version (count, n, the n old ids, ...). None
// when the file is missing or holds neither: a window then finds its message by content.
std::optional<IdMap> LastRenumberingMap(DataStore& store)
{
    RecordFile& file = store.renumberingFile;
    if (!OpenIfPresent(file)) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    file.Close();
    IoCheck();
    const std::size_t words = bytes.size() / 2;
    if (words >= 2 && static_cast<std::int16_t>(WordAt(bytes, 1)) >= 0) {
        const std::size_t n = WordAt(bytes, 1);
        if (words - 2 < n) {
            return std::nullopt;
        }
        std::vector<std::int16_t> oldIds;
        for (std::size_t i = 0; i < n; ++i) {
            oldIds.push_back(static_cast<std::int16_t>(WordAt(bytes, 2 + i)));
        }
        return IdMap(oldIds);
    }
    const std::size_t lastReads = words >= kHeaderWords ? static_cast<std::size_t>(ValueAt(bytes, 5, 2)) : 0;
    if (Malformed(bytes, lastReads)) {
        return std::nullopt;
    }
    return IdMap(DecodeJournal(bytes).oldIds);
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
    Digest oldDigest;
    Digest newDigest;
    WriteScratch(store.tempMessageFile, [&](RecordFile& scratch) {
        RecordBatchWriter renumbered(scratch);
        MessageRecord& record = store.copyMessage;
        while (!CheckedAtEnd(messages)) {
            messages.Read(record);
            IoCheck();
            oldDigest.Add(record.Bytes());
            journal.oldIds.push_back(record.MessageId());
            record.SetMessageId(NewId(journal.oldIds.size() - 1));
            newDigest.Add(record.Bytes());
            renumbered.Add(record);
            IoCheck();
        }
        renumbered.Flush();
        IoCheck();
    });
    journal.oldMessages = oldDigest.Value();
    journal.newMessages = newDigest.Value();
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
    PutInPlace(store.tempMessageFile, messages);
    PutInPlace(store.tempUserFile, users);
    SetCounter(store, journal);
    Commit(store);
}

JournalCheck CheckJournal()
{
    JournalCheck check;
    RecordFile journalFile("renumber.jnl", RenumberingWord::kSize);
    journalFile.OpenForReading();
    if (const int code = TakeIoError(); code == ENOENT) {
        return check;
    } else if (code == kNotRegularFile) {
        // A link, a folder, a FIFO under the name: never opened, and moved aside as a whole.
        check.verdict = JournalCheck::Verdict::Foreign;
        check.reason = "is not a plain file (a link, a folder or a device)";
        return check;
    } else if (code != 0) {
        FatalStop(code, journalFile.Name());
    }
    const std::int32_t users = RecordsIn("user.dat", UserRecord::kSize);
    // Nothing larger can be a journal of this folder: the bytes are not even read.
    const std::int64_t most = 2 * static_cast<std::int64_t>(kHeaderWords + kMostStoredMessages + users + kChecksumWords);
    struct stat held {};
    if (::stat(journalFile.Name().c_str(), &held) != 0) {
        FatalStop(errno, journalFile.Name());
    }
    if (held.st_size > most || held.st_size % 2 != 0) {
        check.verdict = JournalCheck::Verdict::Foreign;
        check.reason = held.st_size > most ? "is far larger than any journal of this folder (" +
                                                 std::to_string(held.st_size) + " bytes)"
                                           : "is cut short or damaged: it ends in the middle of a word";
        journalFile.Close();
        IoCheck();
        return check;
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(journalFile);
    journalFile.Close();
    IoCheck();
    if (std::optional<std::string> wrong = Malformed(bytes, static_cast<std::size_t>(users))) {
        check.verdict = JournalCheck::Verdict::Foreign;
        check.reason = std::move(*wrong);
        return check;
    }
    const Journal journal = DecodeJournal(bytes);
    const std::optional<std::uint64_t> digest = DigestOfFirst(journal.oldIds.size());
    // With no message, both numberings are the same file: finishing is what it needs.
    if (digest && *digest == journal.newMessages) {
        check.verdict = JournalCheck::Verdict::Finish;
    } else if (digest && *digest == journal.oldMessages) {
        check.verdict = JournalCheck::Verdict::Undo;
    } else {
        check.verdict = JournalCheck::Verdict::Foreign;
        check.reason = "was written for other messages than this folder's message.dat holds";
        return check;
    }
    // A journal exists only while its renumbering runs, which follows the one renumber.dat
    // records: one that names the same renumbering or an earlier one (renumber.dat copied
    // back under the journal's name, or a journal put back after a later renumbering) would
    // take the read marks and the counter back to that time.
    if (const std::optional<std::uint16_t> last = LastRenumbering();
        last && journal.count != static_cast<std::uint16_t>(*last + 1)) {
        check.verdict = JournalCheck::Verdict::Foreign;
        check.reason = "was written for an earlier renumbering of this folder (renumbering " +
                       std::to_string(journal.count) + "; renumber.dat records renumbering " +
                       std::to_string(*last) + ")";
    }
    return check;
}

namespace {

std::function<void(const SetAsideJournal&)>& SetAsideReporter()
{
    static std::function<void(const SetAsideJournal&)> reporter;
    return reporter;
}

// The journal goes to the first free one of renumber.jnl.set-aside, renumber.jnl.set-aside.1,
// ..., never over a file that is there. Every step checked; the folder is flushed after.
std::string SetJournalAside(const RecordFile& journal)
{
    for (int n = 0;; ++n) {
        const std::string keptAs = kSetAsideJournalName + (n == 0 ? std::string() : "." + std::to_string(n));
        if (const int fault = NextOperationFault(); fault != 0) {
            FatalStop(fault, journal.Name());
        }
        int code = 0;
        if (::renameat2(AT_FDCWD, journal.Name().c_str(), AT_FDCWD, keptAs.c_str(), RENAME_NOREPLACE) != 0) {
            code = errno;
        }
        if (code == EINVAL || code == ENOSYS) {
            // A file system without the no-replace rename: a new link, then the old name goes.
            code = ::link(journal.Name().c_str(), keptAs.c_str()) == 0 ? 0 : errno;
            if (code == 0 && ::unlink(journal.Name().c_str()) != 0) {
                FatalStop(errno, journal.Name());
            }
        }
        if (code == 0) {
            SyncWorkingDirectory();
            IoCheck();
            return keptAs;
        }
        if (code != EEXIST) {
            FatalStop(code, journal.Name());
        }
    }
}

}  // namespace

void SetSetAsideJournalReporter(std::function<void(const SetAsideJournal&)> reporter)
{
    SetAsideReporter() = std::move(reporter);
}

void FinishInterruptedRenumbering(DataStore& store)
{
    RecordFile& journalFile = store.renumberingJournalFile;
    const JournalCheck check = CheckJournal();
    if (check.verdict == JournalCheck::Verdict::None) {
        return;
    }
    if (check.verdict == JournalCheck::Verdict::Foreign) {
        const SetAsideJournal report{check.reason, SetJournalAside(journalFile)};
        if (SetAsideReporter()) {
            SetAsideReporter()(report);
        } else {
            std::fprintf(stderr, "telvara: renumber.jnl %s; it was not applied and was moved to %s.\n",
                         report.reason.c_str(), report.keptAs.c_str());
        }
        return;
    }
    if (!OpenIfPresent(journalFile)) {
        return;
    }
    const Journal journal = DecodeJournal(ReadBytes(journalFile));
    journalFile.Close();
    IoCheck();

    if (check.verdict == JournalCheck::Verdict::Undo) {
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
        if (const std::optional<IdMap> map = LastRenumberingMap(store)) {
            return map->Exact(id);
        }
        break;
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
        if (const std::optional<IdMap> map = LastRenumberingMap(store)) {
            return map->Place(id);
        }
        break;
    case Since::Older:
        break;
    }
    return std::nullopt;
}

}  // namespace telvara
