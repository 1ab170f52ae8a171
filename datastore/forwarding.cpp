#include "forwarding.h"

#include "io_error.h"
#include "message_counter.h"
#include "message_delete.h"
#include "renumbering.h"
#include "taken_here.h"

#include <algorithm>
#include <functional>

namespace telvara {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kNoteMark = ": ";

bool UserListed(DataStore& store, std::string_view name)
{
    bool listed = false;
    ForEachUser(store, [&](const UserRecord& user) {
        listed = listed || (!user.NameIs(kRemovedName) && user.NameIs(name));
    });
    return listed;
}

// The next id, renumbering the messages first when the last one has been handed out; none
// when message.dat holds as many messages as there are ids. Checked.
std::optional<std::int16_t> NextId(DataStore& store)
{
    if (const std::int16_t last = LastMessageId(store, HighestMessageId(store)); last < MessageIdCounter::kLastId) {
        return static_cast<std::int16_t>(last + 1);
    }
    const std::int32_t stored = store.messageFile.Size();
    IoCheck();
    if (stored >= kMostStoredMessages) {
        return std::nullopt;
    }
    RenumberMessages(store);
    return static_cast<std::int16_t>(LastMessageId(store, HighestMessageId(store)) + 1);
}

void Append(DataStore& store, const MessageRecord& copy)
{
    RecordFile& messages = store.messageFile;
    const std::int32_t end = messages.Size();
    IoCheck();
    messages.Seek(end);
    IoCheck();
    messages.Write(copy);
    IoCheck();
}

// message.dat replaced by one without the record at `at` (nor any whose Deleted word is
// set, which no file at rest holds), the copy at its end; the user's neighbours of `at`
// among the records kept are noted. Checked.
void ReplaceWithout(DataStore& store, std::int32_t at, const MessageRecord& copy, std::string_view forUser,
                    ForwardOutcome& outcome)
{
    WriteScratch(store.tempMessageFile, [&](RecordFile& scratch) {
        RecordBatchWriter kept(scratch);
        RecordFile& messages = store.messageFile;
        MessageRecord& record = store.copyMessage;
        messages.Open();
        IoCheck();
        std::int32_t stays = 0;
        for (std::int32_t index = 0; !CheckedAtEnd(messages); ++index) {
            messages.Read(record);
            IoCheck();
            if (index == at || record.Deleted() != 0) {
                continue;
            }
            record.SetReserved(0);
            kept.Add(record);
            IoCheck();
            const std::int32_t place = stays++;
            if (!record.ForUserIs(forUser)) {
                continue;
            }
            if (index < at) {
                outcome.previousForUser = ShownMessage{place, record};
            } else if (!outcome.nextForUser) {
                outcome.nextForUser = ShownMessage{place, record};
            }
        }
        kept.Add(copy);
        IoCheck();
        kept.Flush();
        IoCheck();
        // The copy is the last record: for the original's user only when it was theirs.
        if (copy.ForUserIs(forUser) && !outcome.nextForUser) {
            outcome.nextForUser = ShownMessage{stays, copy};
        }
    });
    PutInPlace(store.tempMessageFile, store.messageFile);
}

}  // namespace

ForwardedText ForwardText(std::string_view original, std::string_view forwarder, std::string_view time,
                          std::string_view note)
{
    ForwardedText out;
    std::string head = forwarder.empty() ? "Forwarded" : "Forwarded by " + std::string(forwarder);
    if (!time.empty()) {
        head += " " + std::string(time);
    }
    const std::string_view breakBefore = original.empty() ? std::string_view{} : kLineBreak;
    const std::size_t fixed = head.size() + breakBefore.size() + original.size();
    if (fixed > kMostTextCharacters) {
        out.text = std::string(original);
        out.headLeftOut = true;
        out.noteCut = !note.empty();
        return out;
    }
    if (!note.empty()) {
        const std::size_t room = kMostTextCharacters - fixed;
        const std::size_t fits = room > kNoteMark.size() ? std::min(note.size(), room - kNoteMark.size()) : 0;
        out.noteKept = fits;
        out.noteCut = fits < note.size();
        if (fits > 0) {
            head += std::string(kNoteMark) + std::string(note.substr(0, fits));
        }
    }
    out.text = head + std::string(breakBefore) + std::string(original);
    return out;
}

std::optional<std::int32_t> FindMessageById(DataStore& store, std::int16_t id)
{
    RecordFile& messages = store.messageFile;
    messages.Open();
    IoCheck();
    for (std::int32_t index = 0; !CheckedAtEnd(messages); ++index) {
        messages.Read(store.message);
        IoCheck();
        if (store.message.MessageId() == id) {
            return index;
        }
    }
    return std::nullopt;
}

ForwardOutcome ForwardMessage(DataStore& store, const ForwardRequest& request)
{
    ForwardOutcome outcome;
    const auto hold = store.Exclusive();
    if (!hold) {
        return outcome;
    }
    const std::optional<std::int32_t> place = FindAgain(store, request.original);
    IoCheck();
    if (!place) {
        outcome.status = ForwardOutcome::Status::OriginalGone;
        return outcome;
    }
    if (!UserListed(store, request.to)) {
        outcome.status = ForwardOutcome::Status::NoSuchUser;
        return outcome;
    }
    const std::optional<std::int16_t> id = NextId(store);
    if (!id) {
        outcome.status = ForwardOutcome::Status::Full;
        return outcome;
    }
    // A renumbering keeps the records in their places and changes only their ids.
    RecordFile& messages = store.messageFile;
    messages.Seek(*place);
    IoCheck();
    MessageRecord original;
    messages.Read(original);
    IoCheck();

    outcome.text = ForwardText(original.Text(), original.ForUser(), request.time, request.note);
    MessageRecord& copy = outcome.copy;
    copy = original;
    copy.SetForUser(request.to);
    // A text that leaves no room for the head line goes byte for byte as stored, even one
    // another tool wrote without a terminator.
    if (!outcome.text.headLeftOut) {
        copy.SetText(outcome.text.text);
    }
    copy.SetDeleted(0);
    copy.SetReserved(0);
    copy.SetMessageId(*id);

    CountMessageId(store, *id);
    if (request.deleteOriginal) {
        ReplaceWithout(store, *place, copy, original.ForUser(), outcome);
        outcome.originalDeleted = true;
    } else {
        Append(store, copy);
    }
    // The desk's watch needs no notice of a message passed on here.
    NoteTakenHere(copy);
    outcome.status = ForwardOutcome::Status::Forwarded;
    return outcome;
}

}  // namespace telvara
