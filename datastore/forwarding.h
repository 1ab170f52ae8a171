#pragma once

#include "data_store.h"
#include "records.h"
#include "shown_message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvara {

// A message passed on to another user is an ordinary message record: the caller, number,
// ticks, time, date and taker of the original, for the new user, under a new id, with one
// line at the head of its text that says who passed it on and when, and the note:
//     Forwarded by Ann 10:42 AM: Ben handles the invoices
// followed by CR LF and the original text. Every copy of the program and every export
// shows it as the text it is.

// The most characters a message's text holds.
inline constexpr std::size_t kMostTextCharacters = MessageRecord::kTextWidth - 1;

// The text of a forwarded message, and what had to give way for it to fit.
struct ForwardedText {
    std::string text;
    // The note was cut to fit (or left out when no character of it fits).
    bool noteCut = false;
    // How many characters of the note the text holds.
    std::size_t noteKept = 0;
    // The original text leaves no room for the head line: the text is the original alone.
    bool headLeftOut = false;
};

// The head line for the user who passes the message on (the original's recipient), the
// time stamp of the forward and the note, before the original text. The original text is
// never cut: the note gives way first, then the whole head line. Windows-1252 bytes.
ForwardedText ForwardText(std::string_view original, std::string_view forwarder, std::string_view time,
                          std::string_view note);

// What a reader asks when it forwards the message it shows: pass it on to `to`, with the
// note, stamped with the time; the original goes too with deleting.
struct ForwardChoice {
    std::string to{};
    std::string note{};
    std::string time{};
    bool deleteOriginal = false;
};

// What a forward is to do.
struct ForwardRequest {
    // The message as a window shows it, and where it stood when it was read: found again at
    // that place or else by its content (every byte but Reserved).
    ShownMessage original{};
    std::string to{};    // the new recipient, a name that user.dat lists, exactly
    std::string note{};  // one line, perhaps empty
    std::string time{};  // the forward's time stamp, as "10:42 AM"
    // Forward and delete: the original goes in the same step as the copy comes.
    bool deleteOriginal = false;
};

struct ForwardOutcome {
    enum class Status {
        Forwarded,
        Busy,          // the folder stayed in use at another desk: nothing was written
        OriginalGone,  // message.dat no longer holds the original: nothing was written
        NoSuchUser,    // user.dat does not list the recipient: nothing was written
        Full,          // message.dat holds as many messages as there are ids: nothing was written
    };
    Status status = Status::Busy;
    MessageRecord copy;  // the new message as stored
    bool originalDeleted = false;
    ForwardedText text;
    // With deleteOriginal: the original's user's first message after it and last one before
    // it, at their places now.
    std::optional<ShownMessage> nextForUser;
    std::optional<ShownMessage> previousForUser;
};

// The forward, in one exclusive hold: the original is found again, the recipient checked
// against user.dat, the next id taken as the message log takes it (the counter and the
// highest stored id, a renumbering when the last id has been handed out), the counter
// written, and then either the copy appended to message.dat, or, with deleteOriginal,
// message.dat replaced at once by one without the original and with the copy at its end (so
// that a stop at any point leaves the original alone or the copy alone). The hold flushes
// what it wrote before the call returns. Every file call is checked.
ForwardOutcome ForwardMessage(DataStore& store, const ForwardRequest& request);

// The place of the first record in message.dat with the id, inside a hold; none when no
// record has it. Every file call checked; the record is in store.message.
std::optional<std::int32_t> FindMessageById(DataStore& store, std::int16_t id);

}  // namespace telvara
