#pragma once

#include "records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvara {

class RecordFile;

// The users of user.dat by name, each name once, in the order of its first record, with
// the LastReadId of its last record (the one a reader goes by); removed users are left
// out. A name field of another record (a message's user) is found by its bytes, without a
// string: one pass over message.dat then costs a hash and a probe per record. Built from
// one pass over user.dat; kept between passes, a rebuild allocates nothing while the
// users fit.
class UserIndex {
public:
    // Which listed user a field names, or kNone.
    static constexpr int kNone = -1;

    // Reads user.dat's whole records from the first, through ReadInPlace, every call
    // checked, and lists its users as they are now; a partial last record is not read.
    // When every record still holds the name it held at the last build, only the
    // LastReadIds are taken, without a lookup.
    void Build(RecordFile& users);

    std::size_t Size() const { return keys_.size(); }
    std::int16_t LastRead(int place) const { return lastRead_[static_cast<std::size_t>(place)]; }
    // The listed name as GetText gives it.
    std::string Name(int place) const;
    // Whether the listed name reads as the text, as TextEquals answers.
    bool NameIs(int place, std::string_view text) const;

    // The place of the user named by the text; kNone when no listed user has it.
    int Find(std::string_view text) const;
    // For each of the records, which lie one after the other, the place of the user named
    // by the name field of kFieldWidth bytes at fieldAt: kNone for a name nobody listed.
    // Up to kBatch records at a time; the lookups of a batch wait for memory together.
    static constexpr std::size_t kBatch = 64;
    void FindAll(std::span<const std::uint8_t> records, std::size_t recordSize, std::size_t fieldAt,
                 std::span<int> places) const;

    static constexpr std::size_t kFieldWidth = 36;

private:
    // A name field's text as a key of fixed width: its bytes up to the first zero, zeros
    // after, so that two fields read as the same text exactly when their keys are equal.
    // Built and compared a word at a time.
    struct NameKey {
        // Unset until Make gives them: a batch of keys is made for every 64 records.
        std::array<std::uint64_t, (kFieldWidth + 7) / 8> words;

        // Makes the key of the text field that starts here; its hash.
        static std::uint32_t Make(const std::uint8_t* field, NameKey& key);
        // The key of a field that reads as the text; none for a text no field reads as.
        static std::optional<NameKey> OfText(std::string_view text);
        // The hash Make gives.
        std::uint32_t Hash() const;
        bool Equals(const NameKey& other) const;
    };

    // Build when every record's name field holds exactly the key its record had at the
    // last build: takes the LastReadIds and answers true; false as soon as one differs.
    bool TakeLastReadIds(RecordFile& users);
    // The slot that holds the key, or the empty one where it would go.
    std::size_t SlotOf(const NameKey& key, std::uint32_t hash) const;
    int Find(const NameKey& key, std::uint32_t hash) const;
    void Reset(std::size_t expected);
    void Grow();

    // The listed names' keys, and apart from them (a key fills 40 bytes) their LastReadIds.
    std::vector<NameKey> keys_;
    std::vector<std::int16_t> lastRead_;
    // For each record of the last build, the place of its name; kNone for a removed user.
    std::vector<int> recordPlaces_;
    NameKey removed_{};
    // Open addressing over a power-of-two number of slots: each holds the name's hash in
    // the upper half and its place in keys_ + 1 in the lower; 0 while empty.
    std::vector<std::uint64_t> slots_;
};

}  // namespace telvara
