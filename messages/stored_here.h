#pragma once

#include "records.h"

namespace telvara {

// The messages this process appended to message.dat, by their record bytes, so that the
// desk's watch can tell them from messages stored at other desks: whoever takes a message
// needs no notice that it arrived.
void NoteStoredHere(const MessageRecord& message);
// True, once, for a record noted by NoteStoredHere; the note is then forgotten.
bool TakeStoredHere(const MessageRecord& message);

}  // namespace telvara
