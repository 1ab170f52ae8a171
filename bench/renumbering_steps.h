#pragma once

#include "data_set.h"
#include "timing.h"

#include "data_store.h"

namespace telvara::bench {

// The renumbering of a message.dat that is full but for one message (32,765 messages, the
// first one deleted, so every message gets a new id) beside the user.dat of the data set,
// in a store of its own. The files are put back after each run, and the shared store's
// files opened again on them.
Task RenumberingTask(const DataSet& data, DataStore& shared);

// Its reference: message.dat and user.dat each read in 64 KiB chunks, given new ids (the
// messages) in memory, written to a scratch file in 64 KiB chunks, flushed once and renamed
// over the file.
Task RenumberingReferenceTask(const DataSet& data, DataStore& shared);

}  // namespace telvara::bench
