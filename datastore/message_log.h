#pragma once

#include "data_store.h"
#include "records.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace telvara {

// message.dat as the commands of the folder use it: each call takes its own hold, does its
// file work in the order the folder's rules need, and lets go (the hold flushes what it
// wrote), before the caller shows anything.
class MessageLog {
public:
    explicit MessageLog(DataStore& store) : store_(store) {}

    // What Take did.
    enum class Outcome {
        Stored,      // on the disk, under the id Take gave the message
        FolderBusy,  // another desk held the folder for the whole wait: nothing changed
        NoIdLeft,    // message.dat holds a message for every id: nothing stored
    };

    // Takes a message: message.dat is scanned for its highest id under a shared hold, which
    // the other desks' scans share; then, in one exclusive hold, the scan is brought up to
    // date, the counter takes the next id and the message is appended under it, so that two
    // desks taking a message at once get two ids one after the other. When the last id has
    // been handed out, the stored messages are renumbered first. The message goes in as
    // filled in, with its id, Deleted and Reserved set here. betweenTheHolds runs between
    // the two holds, while none is active (tests put another desk's work there). Every file
    // call checked.
    Outcome Take(MessageRecord& message, const std::function<void()>& betweenTheHolds = {});

private:
    // What Take's shared scan found in message.dat: which file it was, how many whole
    // records it held, and the highest id among them.
    struct Scan {
        FileIdentity file;
        std::int32_t records = 0;
        std::int16_t highest = 1;
    };
    Scan ScanMessages();
    std::int16_t HighestStoredId(const Scan& scan);
    std::optional<std::int16_t> NextMessageId(const Scan& scan);
    void Append(MessageRecord& message, std::int16_t id);

    DataStore& store_;
};

}  // namespace telvara
