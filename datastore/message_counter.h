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

// Under an exclusive hold: the last id handed out, the larger of msgid.dat's counter and
// highest (the highest id message.dat holds). A counter left behind by another tool, or by
// an earlier version that appended before it wrote the counter, must not hand out an id that
// is already stored; an empty msgid.dat (a lost counter) gets highest first. Every call
// checked.
std::int16_t LastMessageId(DataStore& store, std::int16_t highest);

// Under an exclusive hold, just before a message is appended under it: msgid.dat takes the
// id. Written in place and not flushed: a power cut can take it back, which the rule above
// answers. Every call checked.
void CountMessageId(DataStore& store, std::int16_t id);

// Under an exclusive hold: when msgid.dat is empty or holds less than `highest`, it gets
// `highest`, flushed to the disk. Every call checked; msgid.dat is open at record 0 after.
void RaiseCounterTo(DataStore& store, std::int16_t highest);

}  // namespace telvara
