#pragma once

#include "records.h"
#include "user_index.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvara {

// How many messages wait for each user: addressed to the name, with an id above the
// LastReadId of the name's last user.dat record, the rule by which a reader starts.
struct WaitingCounts {
    // The users with messages waiting, as Setup lists them: each name once, in file
    // order, with its count. A user with none is not listed.
    std::vector<std::pair<std::string, int>> waiting;
    // How many users user.dat lists, each name once.
    std::size_t users = 0;
    // Every user's waiting messages together.
    int total = 0;

    // 0 for a name user.dat does not hold, and for a user with nothing waiting.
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

    // Every file call checked. The counts of the last scan, when given, lend their name
    // strings to the new ones: a recount where the same users wait makes none.
    Scan Rescan(WaitingCounts previous = {});
    // Every user the last scan listed, each name once, in file order.
    std::vector<std::string> UserNames() const;

private:
    // A message's bytes but its id: a renumbering at another desk gives the kept messages
    // new ids, and they are no new arrivals for it.
    using RecordBytes = std::array<std::uint8_t, MessageRecord::kMessageIdAt>;

    // Messages by their bytes, with how many records hold them: a cheap hash of the bytes
    // finds the candidates, and the bytes themselves decide.
    class HeldRecords {
    public:
        static std::uint64_t Hash(const std::uint8_t* bytes);

        void Clear();
        // One more record with these bytes; how many there are now.
        int Add(const std::uint8_t* bytes, std::uint64_t hash);
        // How many records hold these bytes.
        int Count(const std::uint8_t* bytes, std::uint64_t hash) const;

    private:
        struct Held {
            RecordBytes bytes;
            std::uint64_t hash;
            int count;
        };
        // The slot that holds the bytes, or the empty one where they would go.
        std::size_t SlotOf(const std::uint8_t* bytes, std::uint64_t hash) const;
        void Grow();

        std::vector<Held> held_;
        // Each slot holds a place in held_ + 1; 0 while empty.
        std::vector<std::uint32_t> slots_;
    };

    std::string deskUser_;
    UserIndex users_;
    // The waiting messages of each listed user, by its place in users_.
    std::vector<int> waiting_;
    // Every message for the desk's user at the last scan, read or not: ids can repeat in
    // old files, and a Delete elsewhere moves the kept ones to other places.
    HeldRecords seen_;
    HeldRecords seenNow_;
    bool seenKnown_ = false;
};

}  // namespace telvara
