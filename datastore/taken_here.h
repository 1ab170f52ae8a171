#pragma once

#include "records.h"

namespace telvara {

// The messages this desk took (appended to message.dat), by their record bytes, so that
// the desk's watch can tell them from messages stored at other desks: whoever takes a
// message needs no notice that it arrived. The message log notes each message it stores.
void NoteTakenHere(const MessageRecord& message);
// True, once, for a record noted by NoteTakenHere; the note is then forgotten.
bool WasTakenHere(const MessageRecord& message);

}  // namespace telvara
