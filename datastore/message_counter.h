#pragma once

#include "data_store.h"

#include <cstdint>

namespace telvara {

// msgid.dat holds the last id handed out. It must never fall below an id that message.dat
// holds: a message deleted later would free its id for the next message, which its user's
// LastReadId then already counts as read. Message Entry therefore writes the counter before
// it appends (a stop in between leaves an unused id, never a reused one), and every change
// that scans the whole of message.dat under an exclusive hold raises a counter it finds
// behind, before the messages it scanned can go.

// Under an exclusive hold: when msgid.dat is empty or holds less than `highest`, it gets
// `highest`, flushed to the disk. Every call checked; msgid.dat is open at record 0 after.
void RaiseCounterTo(DataStore& store, std::int16_t highest);

}  // namespace telvara
