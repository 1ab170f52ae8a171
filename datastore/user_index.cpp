#include "user_index.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace telvara {
namespace {

static_assert(UserRecord::kNameWidth == UserIndex::kFieldWidth && MessageRecord::kForUserWidth == UserIndex::kFieldWidth);

// Name keys are built from words as they lie in memory, low byte first.
static_assert(std::endian::native == std::endian::little);

// Odd constants, one for each word of a name key.
constexpr std::array<std::uint64_t, 5> kHashFactors = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                                                       0xD6E8FEB86659FD93u, 0xFF51AFD7ED558CCDu};

// A name's hash from its words' products taken together: the high bits, where a product's
// differences gather, are folded into the low bits, by which a slot is chosen.
std::uint32_t Finish(std::uint64_t hash)
{
    hash = (hash ^ (hash >> 29)) * 0xBF58476D1CE4E5B9u;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

// The field is read a word at a time, and the bytes from the first zero on are masked away
// by the bits that mark a word's zero bytes, without a branch; the hash multiplies each
// word apart, so that the words do not wait for each other.
inline std::uint32_t UserIndex::NameKey::Make(const std::uint8_t* field, NameKey& key)
{
    constexpr std::uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    std::uint64_t beforeZero = ~std::uint64_t{0};
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < key.words.size(); ++i) {
        std::uint64_t word = 0;
        if (i + 1 < key.words.size()) {
            std::memcpy(&word, field + i * sizeof word, sizeof word);
        } else {
            std::memcpy(&word, field + i * sizeof word, kFieldWidth - i * sizeof word);
        }
        // The top bit of each zero byte, and maybe of bytes after the first zero.
        const std::uint64_t zeros = (word - kLow) & ~word & kHigh;
        const std::uint64_t kept = beforeZero & (((zeros & (~zeros + 1)) >> 7) - 1);
        beforeZero &= zeros == 0 ? ~std::uint64_t{0} : 0;
        key.words[i] = word & kept;
        hash ^= key.words[i] * kHashFactors[i];
    }
    return Finish(hash);
}

inline bool UserIndex::NameKey::Equals(const NameKey& other) const
{
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        differ |= words[i] ^ other.words[i];
    }
    return differ == 0;
}

std::optional<UserIndex::NameKey> UserIndex::NameKey::OfText(std::string_view text)
{
    if (text.size() > kFieldWidth || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kFieldWidth> field{};
    std::ranges::copy(text, field.begin());
    NameKey key;
    Make(field.data(), key);
    return key;
}

std::uint32_t UserIndex::NameKey::Hash() const
{
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        hash ^= words[i] * kHashFactors[i];
    }
    return Finish(hash);
}

std::string UserIndex::Name(int place) const
{
    const NameKey& key = keys_[static_cast<std::size_t>(place)];
    std::array<std::uint8_t, sizeof key.words> bytes;
    std::memcpy(bytes.data(), key.words.data(), bytes.size());
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.begin() + kFieldWidth, 0));
}

bool UserIndex::NameIs(int place, std::string_view text) const
{
    if (text.size() > kFieldWidth) {
        return false;
    }
    const NameKey& key = keys_[static_cast<std::size_t>(place)];
    std::array<std::uint8_t, sizeof key.words> bytes;
    std::memcpy(bytes.data(), key.words.data(), bytes.size());
    return std::memcmp(bytes.data(), text.data(), text.size()) == 0 &&
           (text.size() == kFieldWidth || bytes[text.size()] == 0);
}

void UserIndex::Reset(std::size_t expected)
{
    removed_ = *NameKey::OfText(kRemovedName);
    keys_.clear();
    keys_.reserve(expected);
    lastRead_.clear();
    lastRead_.reserve(expected);
    recordPlaces_.clear();
    recordPlaces_.reserve(expected);
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(expected * 2, 64));
    if (slots_.size() == slots) {
        std::ranges::fill(slots_, 0);
    } else {
        slots_.assign(slots, 0);
    }
}

inline std::size_t UserIndex::SlotOf(const NameKey& key, std::uint32_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0 && (static_cast<std::uint32_t>(slots_[at] >> 32) != hash ||
                               !keys_[static_cast<std::uint32_t>(slots_[at]) - 1].Equals(key))) {
        at = (at + 1) & mask;
    }
    return at;
}

inline int UserIndex::Find(const NameKey& key, std::uint32_t hash) const
{
    const std::uint64_t slot = slots_[SlotOf(key, hash)];
    return slot == 0 ? kNone : static_cast<int>(static_cast<std::uint32_t>(slot) - 1);
}

int UserIndex::Find(std::string_view text) const
{
    const std::optional<NameKey> key = NameKey::OfText(text);
    return key && !slots_.empty() ? Find(*key, key->Hash()) : kNone;
}

// Twice the slots, for a user.dat that holds more records than it was sized for.
void UserIndex::Grow()
{
    std::vector<std::uint64_t> slots(std::max<std::size_t>(slots_.size() * 2, 64));
    const std::size_t mask = slots.size() - 1;
    for (const std::uint64_t slot : slots_) {
        if (slot != 0) {
            std::size_t at = (slot >> 32) & mask;
            while (slots[at] != 0) {
                at = (at + 1) & mask;
            }
            slots[at] = slot;
        }
    }
    slots_ = std::move(slots);
}

void UserIndex::Build(RecordFile& users)
{
    const std::int32_t records = users.Size();
    IoCheck();
    users.Seek(0);
    IoCheck();
    if (!keys_.empty() && static_cast<std::size_t>(records) == recordPlaces_.size()) {
        if (TakeLastReadIds(users)) {
            return;
        }
        users.Seek(0);
        IoCheck();
    }
    Reset(static_cast<std::size_t>(std::max<std::int32_t>(records, 0)));
    // Left unset: Make gives every key and hash a value before it is read.
    std::array<NameKey, kBatch> keys;
    std::array<std::uint32_t, kBatch> hashes;
    const std::size_t size = UserRecord::kSize;
    for (std::size_t left = static_cast<std::size_t>(std::max<std::int32_t>(records, 0)); left > 0;) {
        const std::span<const std::uint8_t> batch = users.ReadInPlace(std::min(left, kBatch));
        IoCheck();
        if (batch.empty()) {
            // Cut shorter by something else than a desk since its length was taken.
            break;
        }
        const std::size_t count = batch.size() / size;
        left -= count;
        for (std::size_t i = 0; i < count; ++i) {
            hashes[i] = NameKey::Make(batch.data() + i * size + UserRecord::kNameAt, keys[i]);
            __builtin_prefetch(&slots_[hashes[i] & (slots_.size() - 1)]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (keys[i].Equals(removed_)) {
                recordPlaces_.push_back(kNone);
                continue;
            }
            const std::int16_t lastRead = GetInt16(batch.subspan(i * size, size), UserRecord::kLastReadIdAt);
            if ((keys_.size() + 1) * 2 > slots_.size()) {
                Grow();
            }
            std::uint64_t& slot = slots_[SlotOf(keys[i], hashes[i])];
            if (slot == 0) {
                keys_.push_back(keys[i]);
                lastRead_.push_back(lastRead);
                slot = std::uint64_t{hashes[i]} << 32 | static_cast<std::uint32_t>(keys_.size());
            } else {
                lastRead_[static_cast<std::uint32_t>(slot) - 1] = lastRead;
            }
            recordPlaces_.push_back(static_cast<int>(static_cast<std::uint32_t>(slot) - 1));
        }
    }
}

// Each record's name field is compared, byte for byte, with the key of the name its record
// had at the last build: the bytes of the text and zeros after it. A field that equals its
// key reads as that name; one that does not (another name, or bytes after its terminator)
// makes the caller build afresh.
bool UserIndex::TakeLastReadIds(RecordFile& users)
{
    static_assert(UserRecord::kNameAt == 0 && kFieldWidth <= sizeof(NameKey::words));
    const std::size_t size = UserRecord::kSize;
    std::size_t record = 0;
    while (record < recordPlaces_.size()) {
        const std::span<const std::uint8_t> batch = users.ReadInPlace(std::min(recordPlaces_.size() - record, kBatch));
        IoCheck();
        if (batch.empty()) {
            return false;
        }
        const std::size_t count = batch.size() / size;
        for (std::size_t i = 0; i < count; ++i, ++record) {
            const std::uint8_t* bytes = batch.data() + i * size;
            const int place = recordPlaces_[record];
            const NameKey& key = place == kNone ? removed_ : keys_[static_cast<std::size_t>(place)];
            if (std::memcmp(bytes + UserRecord::kNameAt, key.words.data(), kFieldWidth) != 0) {
                return false;
            }
            if (place != kNone) {
                lastRead_[static_cast<std::size_t>(place)] = GetInt16(std::span(bytes, size), UserRecord::kLastReadIdAt);
            }
        }
    }
    return true;
}

void UserIndex::FindAll(std::span<const std::uint8_t> records, std::size_t recordSize, std::size_t fieldAt,
                        std::span<int> places) const
{
    const std::size_t count = records.size() / recordSize;
    assert(count <= kBatch && places.size() >= count && fieldAt + kFieldWidth <= recordSize);
    if (slots_.empty()) {
        std::fill_n(places.begin(), count, kNone);
        return;
    }
    std::array<NameKey, kBatch> keys;
    std::array<std::uint32_t, kBatch> hashes;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        hashes[i] = NameKey::Make(records.data() + i * recordSize + fieldAt, keys[i]);
        __builtin_prefetch(&slots_[hashes[i] & mask]);
    }
    // Then the listed names the first slots point at, which the comparisons read next.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t slot = slots_[hashes[i] & mask];
        if (slot != 0) {
            __builtin_prefetch(&keys_[static_cast<std::uint32_t>(slot) - 1]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        places[i] = Find(keys[i], hashes[i]);
    }
}

}  // namespace telvara
