#pragma once

#include "contact.h"

#include <string_view>

namespace telvara::contacts {

// True when the bytes begin, after a byte-order mark and blank lines, with BEGIN:VCARD.
bool LooksLikeVCard(std::string_view bytes);

// Every card of a vCard file of version 2.1, 3.0 or 4.0: folded lines joined, escapes,
// quoted-printable and the cards' CHARSET parameters undone. Lines it cannot read, and
// cards that do not end, are listed as problems; the rest of the file is read all the
// same. Any bytes at all are taken, in time linear in their length.
// Reading stops once the cards give more than `most` entries (stoppedAtLimit).
ParsedContacts ReadVCards(std::string_view bytes, std::size_t most = kNoEntryLimit);

}  // namespace telvara::contacts
