#include "message_reading.h"

#include "io_error.h"
#include "message_delete.h"

namespace telvara {

MessageReading::MessageReading(DataStore& store, ReaderState state, std::optional<std::uint16_t> numbering)
    : store_(store), state_(std::move(state)), numbering_(numbering)
{
}

MessageReading::Outcome MessageReading::Next()
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    FollowRenumbering();
    return ShowNextMatch() ? Outcome::Shown : Outcome::NotFound;
}

MessageReading::Outcome MessageReading::Previous()
{
    std::optional<ShownMessage> previous;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            return Outcome::FolderBusy;
        }
        FollowRenumbering();
        previous = onShow_ ? NearestBeforeOnShow() : HighestBelowCurrentId();
    }
    if (!previous) {
        return Outcome::NotFound;
    }
    onShow_ = *previous;
    state_.CurrentId = previous->record.MessageId();
    return Outcome::Shown;
}

MessageReading::Outcome MessageReading::FindCaller(const std::string& caller)
{
    std::optional<ShownMessage> found;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            return Outcome::FolderBusy;
        }
        FollowRenumbering();
        found = FirstFromCaller(caller);
    }
    if (!found) {
        return Outcome::NotFound;
    }
    state_.SearchActive = true;
    state_.SearchName = caller;
    onShow_ = *found;
    return Outcome::Shown;
}

MessageReading::Deleted MessageReading::Delete()
{
    std::int32_t records = 0;
    std::optional<Deletion> deleted;
    {
        // The look at the file, the search for the message and the whole Delete are one
        // piece of work: no other desk writes in between.
        const auto hold = store_.Exclusive();
        if (!hold) {
            return Deleted::FolderBusy;
        }
        FollowRenumbering();
        // Checked: a failed look would read as an empty file and say so.
        records = store_.messageFile.Size();
        IoCheck();
        if (records > 0 && onShow_) {
            deleted = DeleteShown(store_, *onShow_, state_.CurrentUser);
        }
    }
    if (records == 0) {
        // A message on show has gone with the rest.
        onShow_.reset();
        return Deleted::FileEmpty;
    }
    if (!onShow_) {
        return Deleted::NothingOnShow;
    }
    if (deleted->nextForUser) {
        onShow_ = deleted->nextForUser;
    } else if (deleted->previousForUser) {
        onShow_ = deleted->previousForUser;
    } else {
        onShow_.reset();
    }
    return deleted->removed ? Deleted::Removed : Deleted::AlreadyGone;
}

ForwardOutcome MessageReading::Forward(const ForwardChoice& choice)
{
    ForwardOutcome outcome;
    {
        const auto hold = store_.Exclusive();
        if (!hold) {
            return outcome;
        }
        FollowRenumbering();
        if (!onShow_) {
            outcome.status = ForwardOutcome::Status::OriginalGone;
            return outcome;
        }
        outcome = ForwardMessage(store_, ForwardRequest{.original = *onShow_,
                                                        .to = choice.to,
                                                        .note = choice.note,
                                                        .time = choice.time,
                                                        .deleteOriginal = choice.deleteOriginal});
    }
    if (outcome.originalDeleted) {
        onShow_ = outcome.nextForUser ? outcome.nextForUser : outcome.previousForUser;
    }
    return outcome;
}

// Opening step and Next, inside their hold: the first match after the one on show, which
// goes on show and is marked read. Unchecked file calls.
bool MessageReading::ShowNextMatch()
{
    const std::int16_t start = state_.CurrentId;
    MessageRecord& message = store_.message;
    for (std::int32_t place = GoPastOnShow(); ReadNextUnchecked(store_.messageFile, message); ++place) {
        if (IsReadingMatch(message, start)) {
            onShow_ = ShownMessage{place, message};
            state_.CurrentId = message.MessageId();
            MarkRead(state_.CurrentId);
            return true;
        }
    }
    return false;
}

// Puts message.dat's position where Next goes on from, and answers that place: just after
// the message on show, found again; record 0 when none is on show or another window
// deleted it. Where it stood is no guide then: with records before it deleted too, the
// message after it stands further up. From record 0, the reading takes only ids above the
// id reached, so the messages already read stay behind. Unchecked file calls.
std::int32_t MessageReading::GoPastOnShow()
{
    RecordFile& messages = store_.messageFile;
    const std::optional<std::int32_t> found = onShow_ ? FindAgain(store_, *onShow_) : std::nullopt;
    if (!found) {
        messages.Open();
        return 0;
    }
    messages.Seek(*found + 1);
    return *found + 1;
}

// At the top of every hold's work: when the folder was renumbered since this reader last
// looked, the ids it remembers go into the new numbering, so that it goes on from the same
// message: the message on show's (by the last renumbering's record, or by its content when
// more than one came in between) and the id reached (the place of the same messages: the
// ones read before are at or below it afterwards). Checked calls for the count and the
// record; the search is unchecked, as the reading's.
void MessageReading::FollowRenumbering()
{
    const std::uint16_t now = renumberings_.Count(store_);
    const std::uint16_t seen = numbering_.value_or(now);
    numbering_ = now;
    if (seen == now) {
        return;
    }
    std::optional<std::int16_t> shownId;
    if (onShow_) {
        const std::int16_t oldId = onShow_->record.MessageId();
        shownId = RenumberedId(store_, seen, oldId);
        if (shownId) {
            onShow_->record.SetMessageId(*shownId);
        }
        if (!shownId || !FindAgain(store_, *onShow_)) {
            const std::optional<std::int32_t> found = FindAgainRenumbered(store_, *onShow_);
            shownId = found ? std::optional<std::int16_t>(store_.message.MessageId()) : std::nullopt;
            onShow_->record.SetMessageId(shownId.value_or(oldId));
        }
        if (oldId != state_.CurrentId) {
            shownId.reset();
        }
    }
    // With no last renumbering to go by, the message on show tells the id reached when it
    // was the one reached; else the reading starts over from the first message.
    const std::optional<std::int16_t> place = RenumberedPlace(store_, seen, state_.CurrentId);
    state_.CurrentId = place ? *place : shownId.value_or(std::int16_t{1});
}

// The last of the user's messages that the caller filter passes among the records before
// the message on show, found again, or before the place where it stood when it is gone.
// Unchecked file calls.
std::optional<ShownMessage> MessageReading::NearestBeforeOnShow()
{
    const std::optional<std::int32_t> found = FindAgain(store_, *onShow_);
    const std::int32_t end = found.value_or(onShow_->place);
    // A message another reader deleted leaves its old place behind; when records before it
    // went too, that place holds a later message now, which its higher id keeps out.
    const bool gone = !found.has_value();
    const std::int16_t shownId = onShow_->record.MessageId();
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    std::optional<ShownMessage> nearest;
    messages.Open();
    for (std::int32_t place = 0; place < end && ReadNextUnchecked(messages, message); ++place) {
        if (gone && message.MessageId() >= shownId) {
            continue;
        }
        if (message.ForUserIs(state_.CurrentUser) && PassesCallerFilter(message)) {
            nearest = ShownMessage{place, message};
        }
    }
    return nearest;
}

// The first of the user's messages with the highest id below CurrentId that the caller
// filter passes. Unchecked file calls.
std::optional<ShownMessage> MessageReading::HighestBelowCurrentId()
{
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    std::optional<ShownMessage> highest;
    messages.Open();
    for (std::int32_t place = 0; ReadNextUnchecked(messages, message); ++place) {
        if (message.ForUserIs(state_.CurrentUser) && message.MessageId() < state_.CurrentId &&
            PassesCallerFilter(message) && (!highest || message.MessageId() > highest->record.MessageId())) {
            highest = ShownMessage{place, message};
        }
    }
    return highest;
}

// The first message in the file from the caller, to any user. Every file call checked.
std::optional<ShownMessage> MessageReading::FirstFromCaller(const std::string& caller)
{
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    messages.Open();
    IoCheck();
    for (std::int32_t place = 0; !CheckedAtEnd(messages); ++place) {
        messages.Read(message);
        IoCheck();
        if (message.CallerNameIs(caller)) {
            return ShownMessage{place, message};
        }
    }
    return std::nullopt;
}

// The reading match of the opening step and Next. A reader for a name user.dat did not
// hold reads nobody's messages, not even one addressed to the blank of a removed user.
bool MessageReading::IsReadingMatch(const MessageRecord& message, std::int16_t start) const
{
    return message.MessageId() > start && state_.CurrentUser != kRemovedName &&
           message.ForUserIs(state_.CurrentUser) && PassesCallerFilter(message);
}

bool MessageReading::PassesCallerFilter(const MessageRecord& message) const
{
    return !state_.SearchActive || message.CallerNameIs(state_.SearchName);
}

// Records the message as read: every user.dat record of the user gets the id as its
// LastReadId when that is higher. Only a reading by name marks messages read: one by
// caller skips the other callers' messages, which stay unread. Unchecked file calls.
void MessageReading::MarkRead(std::int16_t id)
{
    if (state_.SearchActive) {
        return;
    }
    RecordFile& users = store_.userFile;
    UserRecord& user = store_.user;
    users.Open();
    for (std::int32_t index = 0; ReadNextUnchecked(users, user); ++index) {
        if (!user.NameIs(state_.CurrentUser) || user.LastReadId() >= id) {
            continue;
        }
        user.SetLastReadId(id);
        users.Seek(index);
        // After a failure, index may no longer be this record's place.
        if (!IoErrorPending()) {
            users.Write(user);
        }
    }
}

}  // namespace telvara
