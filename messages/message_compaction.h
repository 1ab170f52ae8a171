#pragma once

#include "data_store.h"
#include "records.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace telvara {

// What a compaction kept on either side of the message it took out: the reader shows one
// of these next.
struct Compaction {
    // The first kept message for the user after the removed one, and the last one before it.
    std::optional<MessageRecord> nextForUser;
    std::optional<MessageRecord> previousForUser;
};

// Rewrites message.dat without the first message of the id (nor any record whose Deleted
// word is set), in one pass: the kept records go to tempmess.dat in their order with their
// ids and Reserved 0, that file is flushed once and renamed over message.dat. A stop at any
// point leaves message.dat as it was or as it is afterwards. msgid.dat is not touched.
// When no message has the id (another reader deleted it), everything is kept and the
// neighbours are those of the place where it stood. Every file call is checked.
Compaction CompactWithout(DataStore& store, std::int16_t messageId, std::string_view forUser);

}  // namespace telvara
