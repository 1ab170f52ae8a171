#pragma once

#include "data_store.h"
#include "forwarding.h"
#include "records.h"
#include "renumbering.h"
#include "shown_message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace telvara {

// What one message reader reads: whose messages, the id reached, and the caller filter.
// Each reader owns its own, filled by the selection window that opened it, so that what
// one reader does never changes what another one shows.
struct ReaderState {
    // The user whose messages are read; " " when the chosen name was not in user.dat.
    std::string CurrentUser;
    // The reader shows messages with a higher MessageId than this; 1 reads from the first.
    std::int16_t CurrentId = 0;
    // The caller name the filter compares with CallerName, while SearchActive is on.
    std::string SearchName;
    bool SearchActive = false;
};

// One reader's way through message.dat: its state, the message it has on show, and the
// renumbering its ids belong to. Each step is one call that takes its own hold, follows a
// renumbering that came in between, finds the message on show again by place and content,
// does its file work and lets go; the reader then shows OnShow().
class MessageReading {
public:
    // numbering: the folder's renumbering count when the state's CurrentId was read; none
    // when CurrentId belongs to the numbering the first step finds.
    MessageReading(DataStore& store, ReaderState state, std::optional<std::uint16_t> numbering);

    enum class Outcome {
        Shown,       // OnShow() holds the message the step found
        NotFound,    // nothing changed
        FolderBusy,  // another desk held the folder for the whole wait: nothing changed
    };

    // The opening step and Next: the first message after the one on show in file order
    // (from the first record when none is) that the reading takes, marked read. One
    // exclusive hold. The reading's file calls are unchecked: a failure is left pending and
    // stops the program at the next checked call (the hold's flush of the read mark, or later).
    Outcome Next();
    // Previous: the user's nearest message before the one on show that the caller filter
    // passes; with none on show, the one with the highest id below CurrentId. user.dat is
    // not written. One shared hold; unchecked calls, as Next's.
    Outcome Previous();
    // Find: the first message in the file from the caller, to any user; the caller filter
    // then holds that name. One shared hold; every call checked.
    Outcome FindCaller(const std::string& caller);

    // What Delete did.
    enum class Deleted {
        Removed,         // the message on show is out of message.dat
        AlreadyGone,     // another window deleted it first: nothing was rewritten
        FileEmpty,       // message.dat holds no message: nothing on show any more
        NothingOnShow,   // nothing to delete
        FolderBusy,
    };
    // Delete: takes the message on show out of message.dat (message_delete.h); the user's
    // next message after it, or else the last one before it, is on show afterwards, or none.
    // One exclusive hold; every call checked.
    Deleted Delete();

    // Forward (forwarding.h): the message on show passed on as the choice says. After a
    // Forward and Delete the user's next message after it, or else the last one before it,
    // is on show, or none. One exclusive hold; every call checked.
    ForwardOutcome Forward(const ForwardChoice& choice);

    const std::optional<ShownMessage>& OnShow() const { return onShow_; }
    // The displays were emptied: nothing is on show.
    void ForgetOnShow() { onShow_.reset(); }
    const ReaderState& State() const { return state_; }

private:
    bool ShowNextMatch();
    std::int32_t GoPastOnShow();
    void FollowRenumbering();
    std::optional<ShownMessage> NearestBeforeOnShow();
    std::optional<ShownMessage> HighestBelowCurrentId();
    std::optional<ShownMessage> FirstFromCaller(const std::string& caller);
    bool IsReadingMatch(const MessageRecord& message, std::int16_t start) const;
    bool PassesCallerFilter(const MessageRecord& message) const;
    void MarkRead(std::int16_t id);

    DataStore& store_;
    ReaderState state_;
    std::optional<ShownMessage> onShow_;
    // The renumbering count the remembered ids belong to, from the last hold on.
    std::optional<std::uint16_t> numbering_;
    RenumberingWatch renumberings_;
};

}  // namespace telvara
