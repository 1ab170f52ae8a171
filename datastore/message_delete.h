#pragma once

#include "data_store.h"
#include "shown_message.h"
#include "records.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace telvara {

// Where a reader's message on show stands in message.dat now: at its place when that still
// holds it, else at the first record with the same content; none when it is gone (another
// reader deleted it). Found, message.dat's position stands just after it. Reads through the
// shared working record. Unchecked file calls: a failure is left pending and reads as gone.
std::optional<std::int32_t> FindAgain(DataStore& store, const ShownMessage& shown);

// As FindAgain, for a message on show whose new id after a renumbering is not known: by
// every field but Reserved and the id. Found, the shared working record holds it as it
// stands now.
std::optional<std::int32_t> FindAgainRenumbered(DataStore& store, const ShownMessage& shown);

// What a Delete did, and what it kept on either side of the message it was to take
// out: the reader shows one of these next.
struct Deletion {
    // False when message.dat no longer held the message: nothing was rewritten, and the
    // neighbours are those of the place where it stood.
    bool removed = false;
    // The user's first kept message after it, and last one before it, at their places in
    // message.dat as it now is.
    std::optional<ShownMessage> nextForUser;
    std::optional<ShownMessage> previousForUser;
};

// Delete: finds the message again and rewrites message.dat without the record at its place (nor
// any record whose Deleted word is set), in one pass: the kept records go to tempmess.dat
// in their order with their ids and Reserved 0, that file is flushed once and renamed over
// message.dat. A stop at any point leaves message.dat as it was or as it is afterwards.
// Before the rename, msgid.dat is raised to the highest id the pass read when it is behind
// (message_counter.h), so that no id the file held is handed out again. A message that is gone leaves message.dat as it is. Every
// file call is checked.
Deletion DeleteShown(DataStore& store, const ShownMessage& message, std::string_view forUser);

}  // namespace telvara
