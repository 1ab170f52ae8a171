#pragma once

#include "records.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace telvara {

// How many messages wait for each user: addressed to the name, with an id above the
// LastReadId of the name's last user.dat record, the rule by which a reader starts.
struct WaitingCounts {
    // The users as Setup lists them, each name once, in file order, with their counts.
    std::vector<std::pair<std::string, int>> users;
    // Every user's waiting messages together.
    int total = 0;

    // 0 for a name user.dat does not hold.
    int For(const std::string& name) const;
};

// Counts the waiting messages in one pass over user.dat and one over message.dat, and
// tells which messages for the desk's user arrived since its last scan. Reads the files
// of the working directory through descriptors of its own, so that no shared position
// moves under an open reader.
class WaitingScanner {
public:
    struct Scan {
        WaitingCounts counts;
        // The desk user's waiting messages that the last scan did not see, in file order;
        // none at the first scan and after the desk's user changed.
        std::vector<MessageRecord> arrived;
    };

    // The user whose arrivals are told; an empty name, nobody. What is already stored for
    // the new user when the next scan runs counts as seen.
    void SetDeskUser(const std::string& name);
    const std::string& DeskUser() const { return deskUser_; }

    // Every file call checked.
    Scan Rescan();

private:
    // A message's bytes but its id: a renumbering at another desk gives the kept messages
    // new ids, and they are no new arrivals for it.
    using RecordBytes = std::array<std::uint8_t, MessageRecord::kMessageIdAt>;

    std::string deskUser_;
    // Every message for the desk's user at the last scan, read or not, by its bytes, with
    // how many records hold them: ids can repeat in old files, and a Delete elsewhere moves
    // the kept ones to other places.
    std::map<RecordBytes, int> seen_;
    bool seenKnown_ = false;
};

}  // namespace telvara
