#include "message_log.h"

#include "io_error.h"
#include "message_counter.h"
#include "renumbering.h"
#include "taken_here.h"

#include <optional>

namespace telvara {

MessageLog::Outcome MessageLog::Take(MessageRecord& message, const std::function<void()>& betweenTheHolds)
{
    Scan scan;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            return Outcome::FolderBusy;
        }
        scan = ScanMessages();
    }
    if (betweenTheHolds) {
        betweenTheHolds();
    }
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    const std::optional<std::int16_t> id = NextMessageId(scan);
    if (!id) {
        return Outcome::NoIdLeft;
    }
    Append(message, *id);
    return Outcome::Stored;
}

// Inside Take's shared hold: message.dat scanned whole, and which file it was.
MessageLog::Scan MessageLog::ScanMessages()
{
    RecordFile& messages = store_.messageFile;
    messages.Open();
    IoCheck();
    Scan scan;
    scan.file = IdentityOf(messages);
    scan.records = messages.Size();
    IoCheck();
    scan.highest = HighestMessageIdOfNext(store_, scan.records, 1);
    return scan;
}

// Inside Take's exclusive hold: the highest id message.dat holds now, from what the shared
// scan found. Nothing in the program writes a message.dat record in place: Take appends, and
// Delete and the renumbering rename a new file over the old one. So while the name stands
// for the file scanned and it holds at least as many records, those records are the ones
// scanned and only the ones after them are new. A file put in its place, or one that shrank,
// is scanned whole again. On a local folder the scanned file stays open between the holds,
// so a file put in its place cannot be given its inode again; on a network folder every
// file is closed between holds, and an inode number may come back for a later file there,
// which the counter, read under this hold, still answers: the next id stays above every id
// handed out. A record another tool changed in place could hide an id from the scan in the
// same way.
std::int16_t MessageLog::HighestStoredId(const Scan& scan)
{
    RecordFile& messages = store_.messageFile;
    const std::int32_t records = messages.Size();
    IoCheck();
    if (IdentityOf(messages) != scan.file || records < scan.records) {
        return HighestMessageId(store_);
    }
    messages.Seek(scan.records);
    IoCheck();
    return HighestMessageIdOfNext(store_, records - scan.records, scan.highest);
}

// Inside Take's exclusive hold: the larger of the counter and the highest stored id, plus
// one. When the last id has been handed out, the stored messages are renumbered first, from
// 2 on, and the id is the one after theirs; none when message.dat holds as many messages as
// there are ids.
std::optional<std::int16_t> MessageLog::NextMessageId(const Scan& scan)
{
    if (const std::int16_t last = LastMessageId(store_, HighestStoredId(scan)); last < MessageIdCounter::kLastId) {
        return static_cast<std::int16_t>(last + 1);
    }
    const std::int32_t stored = store_.messageFile.Size();
    IoCheck();
    if (stored >= kMostStoredMessages) {
        return std::nullopt;
    }
    RenumberMessages(store_);
    return static_cast<std::int16_t>(LastMessageId(store_, HighestMessageId(store_)) + 1);
}

// Inside Take's exclusive hold: the counter takes the id, then the message goes at the end
// of message.dat under it. In this order a stop between the two writes leaves an id that no
// message has, never a stored message above the counter, whose id a later Take would hand
// out again once the message was deleted.
void MessageLog::Append(MessageRecord& message, std::int16_t id)
{
    CountMessageId(store_, id);

    RecordFile& messages = store_.messageFile;
    const std::int32_t end = messages.Size();
    IoCheck();
    messages.Seek(end);
    IoCheck();

    message.SetDeleted(0);
    message.SetReserved(0);
    message.SetMessageId(id);
    messages.Write(message);
    IoCheck();
    NoteTakenHere(message);
}

}  // namespace telvara
