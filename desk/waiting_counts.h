#pragma once

#include "records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

    // Every file call checked. The counts of the last scan, when given, lend their name
    // strings to the new ones: a recount where the users stayed the same makes none.
    Scan Rescan(WaitingCounts previous = {});

private:
    // A name field's text as a key of fixed width: its bytes up to the first zero, zeros
    // after, so that two fields read as the same text exactly when their keys are equal.
    // Built and compared a word at a time.
    struct NameKey {
        static constexpr std::size_t kWidth = 36;
        std::array<std::uint64_t, (kWidth + 7) / 8> words{};

        // Makes the key of the text field of kWidth bytes that starts here; its hash.
        static std::uint32_t Make(const std::uint8_t* field, NameKey& key);
        // The key of a field that reads as the text; none for a text no field reads as.
        static std::optional<NameKey> OfText(std::string_view text);
        // The hash Make gives.
        std::uint32_t Hash() const;
        std::string Text() const;
        // Whether a field of the text would give this key.
        bool IsText(std::string_view text) const;
        bool Equals(const NameKey& other) const;
    };

    // The users as the scan lists them, in file order, each with the LastReadId of the
    // name's last record and its waiting messages, found by name through open addressing
    // over a power-of-two number of slots. Kept between scans, so that a recount sizes it
    // once and allocates nothing per record.
    class NameTable {
    public:
        struct Listed {
            NameKey key;
            std::int16_t lastRead = 0;
            int waiting = 0;
        };

        // Empty, with room for `expected` names without growing.
        void Reset(std::size_t expected);
        // Brings the slot where a name of this hash is looked for towards the processor.
        void Prefetch(std::uint32_t hash) const;
        // The listed name with this key, or nullptr.
        Listed* Find(const NameKey& key, std::uint32_t hash);
        // Lists the key at the end; it is not listed yet.
        Listed& Add(const NameKey& key, std::uint32_t hash);
        std::vector<Listed>& Names() { return listed_; }

    private:
        // The slot that holds the key, or the empty one where it would go.
        std::size_t SlotOf(const NameKey& key, std::uint32_t hash) const;
        void Grow();

        std::vector<Listed> listed_;
        // Each slot holds the name's hash in the upper half and its place in listed_ + 1 in
        // the lower; 0 while empty.
        std::vector<std::uint64_t> slots_;
    };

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
    NameTable names_;
    // Every message for the desk's user at the last scan, read or not: ids can repeat in
    // old files, and a Delete elsewhere moves the kept ones to other places.
    HeldRecords seen_;
    HeldRecords seenNow_;
    bool seenKnown_ = false;
};

}  // namespace telvara
