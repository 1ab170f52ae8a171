#pragma once

#include "data_store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace telvara {

// Message ids are 16-bit and never handed out twice, so after 32,766 messages in the life
// of a folder the counter is used up however few messages are left. A renumbering gives
// the stored messages the ids 2, 3, 4, ... in file order, maps every user record's
// LastReadId so that each user has the same messages read and unread as before, and sets
// msgid.dat to the highest new id.
//
// renumber.jnl and renumber.dat hold 16-bit little-endian words, in this order:
//   word 0      the folder's renumbering count once this renumbering is done,
//   word 1      the format tag 0xA7E1 (negative as a signed word, where an earlier
//               version's journal holds its message count, never negative),
//   word 2      the format version, 1,
//   words 3-4   n, the number of messages renumbered (32 bits, low word first),
//   words 5-6   u, the number of user.dat records (32 bits),
//   words 7-10  the digest of message.dat's n records before the renumbering,
//   words 11-14 the digest of the same n records renumbered,
//   the n old message ids, in file order (message i gets the new id i + 2),
//   the u LastReadIds of user.dat before the renumbering, in file order,
//   the checksum of every byte before it (4 words).
// Digests and checksum are FNV-1a of 64 bits over 64-bit little-endian words (the bytes
// short of a last whole word one by one), stored low word first. The journal renumber.jnl
// exists from before the first file is replaced until after the last; it then becomes
// renumber.dat, which stays until the next renumbering: it tells a window that remembers a
// message by its id which numbering that id belongs to, and how to find the message's new
// id. (An earlier version's journals held word 0, n, the old ids and the LastReadIds, with
// nothing to check them by: such a renumber.dat still maps ids, such a renumber.jnl is set
// aside like any journal that does not prove it belongs.)

// The most messages that ids 2 to 32767 can number: a message.dat that holds this many is
// full, and a renumbering would free no id.
inline constexpr std::int32_t kMostStoredMessages = MessageIdCounter::kLastId - 1;

// Renumbers the messages, with the caller holding the folder exclusively. Every call
// checked. message.dat may hold at most 32,766 messages (otherwise the program stops with
// code 215 before a file is touched); a partial last record of message.dat or user.dat
// stops the program with code 100 before a file is touched. Afterwards message.dat,
// user.dat and msgid.dat are open at record 0.
void RenumberMessages(DataStore& store);

// What renumber.jnl is, as CheckJournal finds it.
struct JournalCheck {
    enum class Verdict {
        None,     // there is no journal
        Finish,   // this folder's, and message.dat holds the new numbering
        Undo,     // this folder's, and message.dat still holds the old numbering
        Foreign,  // it does not prove it belongs: never applied
    };
    Verdict verdict = Verdict::None;
    std::string reason;  // for Foreign: what was found, as "renumber.jnl <reason>" says it
};

// Checks renumber.jnl against the folder before any byte of it is used, changing nothing:
// it belongs when its tag, version and checksum hold, its counts are those its size and
// user.dat's give, message.dat holds exactly n records with the digest of the old or of the
// new numbering, and it is the renumbering after the one renumber.dat records (when there
// is a renumber.dat): renumber.dat copied back under the journal's name, or the journal of
// an earlier renumbering, is not this folder's journal now. A journal larger than any this folder could have is not read. Opens its
// own descriptors, for reading only; every call checked. Under a hold (an export's too).
JournalCheck CheckJournal();

// Where a journal that does not belong is kept: the first free one of this name, then
// NAME.1, NAME.2, ...
inline constexpr const char* kSetAsideJournalName = "renumber.jnl.set-aside";

// A journal that was found not to belong and moved aside.
struct SetAsideJournal {
    std::string reason;  // as in JournalCheck
    std::string keptAs;  // the name it now has in the folder
};

// Tells the user that a journal was set aside: installed by the shell (a box, shown once the
// command's hold has ended); without one, a line on standard error.
void SetSetAsideJournalReporter(std::function<void(const SetAsideJournal&)> reporter);

// Start-up and every hold that finds a journal: finishes or undoes a renumbering that was
// stopped; nothing when no journal is there. A journal that does not belong is moved aside
// (renamed, never over another file) and reported, and nothing else changes. Runs with the
// folder held exclusively; may leave some of the data files open at record 0.
void FinishInterruptedRenumbering(DataStore& store);

// How many renumberings the folder has had, counted modulo 65536: a window that remembers
// a message by its id remembers this beside it, and finds its message again when it changed.
std::uint16_t RenumberingCount(DataStore& store);

// The renumbering count as a window that remembers ids reads it at each of its holds: one
// look at renumber.dat's name, not counted by the fault seam, and the count read only when
// that file is another one than at the last look (a renumbering replaces it whole).
class RenumberingWatch {
public:
    // Inside a hold: RenumberingCount(store) as it is now.
    std::uint16_t Count(DataStore& store);

private:
    bool looked_ = false;
    bool present_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::int64_t changedNs_ = 0;
    std::uint16_t count_ = 0;
};

// The id that the message which had `id` in the numbering `seen` (a RenumberingCount) has
// now: the id itself while no renumbering came in between; its new id after one
// renumbering. Empty when the message was no longer stored at that renumbering, or more
// than one renumbering came in between: the window must then find its message by content.
// Where a file written by another tool holds an id twice, the first in file order counts.
std::optional<std::int16_t> RenumberedId(DataStore& store, std::uint16_t seen, std::int16_t id);

// As RenumberedId, for a place in the numbering instead of a message (a LastReadId, or the
// id a reader steps on from): the new id of the message with the highest old id at or
// below `id`, or 1 when there is none. In a file whose ids rise, every message above the
// place before is above it afterwards, and every one at or below stays at or below. (Where
// another tool left ids out of order: the highest new id of those at or below `id`.)
// RenumberMessages maps every LastReadId this way.
std::optional<std::int16_t> RenumberedPlace(DataStore& store, std::uint16_t seen, std::int16_t id);

}  // namespace telvara
