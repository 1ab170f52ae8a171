#include "waiting_counts.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace telvara {
namespace {

// Records are taken from the read-ahead buffer this many at a time, so that the table's
// slots for all of them are asked for before the first is needed: the lookups of a batch
// then wait for the memory together instead of one after the other.
constexpr std::size_t kBatch = 64;

static_assert(UserRecord::kNameWidth == 36 && MessageRecord::kForUserWidth == 36);

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    // The multiplication carries differences upwards only; the shift brings them back to the low
    // bits, the ones SlotOf uses.
    return hash ^ (hash >> 32);
}

std::uint64_t WordAt(const std::uint8_t* bytes)
{
    std::uint64_t word = 0;
    // Copied because a record's bytes need not be aligned for a 64-bit read.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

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

// Reads up to a batch of records, each read checked; none at the end of the file.
template <class Record>
std::size_t ReadBatch(RecordFile& file, std::array<Record, kBatch>& batch)
{
    std::size_t read = 0;
    while (read < batch.size() && !CheckedAtEnd(file)) {
        file.Read(batch[read]);
        IoCheck();
        ++read;
    }
    return read;
}

}  // namespace

// The field is read a word at a time, and the bytes from the first zero on are masked away
// by the bits that mark a word's zero bytes, without a branch; the hash multiplies each
// word apart, so that the words do not wait for each other.
inline std::uint32_t WaitingScanner::NameKey::Make(const std::uint8_t* field, NameKey& key)
{
    constexpr std::uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    std::uint64_t beforeZero = ~std::uint64_t{0};
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < key.words.size(); ++i) {
        std::uint64_t word = 0;
        if (i + 1 < key.words.size()) {
            std::memcpy(&word, field + i * sizeof word, sizeof word);
        } else {
            std::memcpy(&word, field + i * sizeof word, kWidth - i * sizeof word);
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

inline bool WaitingScanner::NameKey::Equals(const NameKey& other) const
{
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        differ |= words[i] ^ other.words[i];
    }
    return differ == 0;
}

std::optional<WaitingScanner::NameKey> WaitingScanner::NameKey::OfText(std::string_view text)
{
    if (text.size() > kWidth || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kWidth> field{};
    std::ranges::copy(text, field.begin());
    NameKey key;
    Make(field.data(), key);
    return key;
}

std::uint32_t WaitingScanner::NameKey::Hash() const
{
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        hash ^= words[i] * kHashFactors[i];
    }
    return Finish(hash);
}

std::string WaitingScanner::NameKey::Text() const
{
    std::array<std::uint8_t, sizeof words> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.begin() + kWidth, 0));
}

bool WaitingScanner::NameKey::IsText(std::string_view text) const
{
    if (text.size() > kWidth) {
        return false;
    }
    std::array<std::uint8_t, sizeof words> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return std::memcmp(bytes.data(), text.data(), text.size()) == 0 && (text.size() == kWidth || bytes[text.size()] == 0);
}

void WaitingScanner::NameTable::Reset(std::size_t expected)
{
    listed_.clear();
    listed_.reserve(expected);
    slots_.assign(std::bit_ceil(std::max<std::size_t>(expected * 2, 64)), 0);
}

inline void WaitingScanner::NameTable::Prefetch(std::uint32_t hash) const
{
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

inline std::size_t WaitingScanner::NameTable::SlotOf(const NameKey& key, std::uint32_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0 &&
           (static_cast<std::uint32_t>(slots_[at] >> 32) != hash ||
            !listed_[static_cast<std::uint32_t>(slots_[at]) - 1].key.Equals(key))) {
        at = (at + 1) & mask;
    }
    return at;
}

inline WaitingScanner::NameTable::Listed* WaitingScanner::NameTable::Find(const NameKey& key, std::uint32_t hash)
{
    const std::uint64_t slot = slots_[SlotOf(key, hash)];
    return slot == 0 ? nullptr : &listed_[static_cast<std::uint32_t>(slot) - 1];
}

WaitingScanner::NameTable::Listed& WaitingScanner::NameTable::Add(const NameKey& key, std::uint32_t hash)
{
    if ((listed_.size() + 1) * 2 > slots_.size()) {
        Grow();
    }
    const std::size_t at = SlotOf(key, hash);
    listed_.push_back({key});
    slots_[at] = std::uint64_t{hash} << 32 | static_cast<std::uint32_t>(listed_.size());
    return listed_.back();
}

// Twice the slots, for a user.dat that grew while it was read.
void WaitingScanner::NameTable::Grow()
{
    std::vector<std::uint64_t> slots(slots_.size() * 2);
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

std::uint64_t WaitingScanner::HeldRecords::Hash(const std::uint8_t* bytes)
{
    constexpr std::size_t size = std::tuple_size_v<RecordBytes>;
    std::uint64_t hash = size;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        hash = Mix(hash, WordAt(bytes + at));
    }
    std::uint64_t tail = 0;
    // The bytes left over, at most seven, are padded with zeros to a full word: a size of 100
    // would make twelve words and a tail of four bytes.
    std::memcpy(&tail, bytes + at, size - at);
    return Mix(hash, tail);
}

void WaitingScanner::HeldRecords::Clear()
{
    held_.clear();
    // The slots keep their number, so the next scan need not grow the table again.
    std::ranges::fill(slots_, 0);
}

std::size_t WaitingScanner::HeldRecords::SlotOf(const std::uint8_t* bytes, std::uint64_t hash) const
{
    // The mask works because the number of slots is a power of two. A slot holds a place in held_
    // plus one, with 0 for empty, and the search ends at the record or at the first empty slot. It
    // needs at least one empty slot, which Add ensures.
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) {
        const Held& held = held_[slots_[at] - 1];
        if (held.hash == hash && std::memcmp(held.bytes.data(), bytes, held.bytes.size()) == 0) {
            break;
        }
        at = (at + 1) & mask;
    }
    return at;
}

int WaitingScanner::HeldRecords::Add(const std::uint8_t* bytes, std::uint64_t hash)
{
    // Keeps the table at most half full, and makes the first slots when there are none. With 64
    // slots, 32 records fit; an Add after that doubles the table first.
    if ((held_.size() + 1) * 2 > slots_.size()) {
        Grow();
    }
    const std::size_t at = SlotOf(bytes, hash);
    if (slots_[at] != 0) {
        return ++held_[slots_[at] - 1].count;
    }
    Held& held = held_.emplace_back();
    std::copy_n(bytes, held.bytes.size(), held.bytes.begin());
    held.hash = hash;
    held.count = 1;
    slots_[at] = static_cast<std::uint32_t>(held_.size());
    return 1;
}

int WaitingScanner::HeldRecords::Count(const std::uint8_t* bytes, std::uint64_t hash) const
{
    // A set that was never filled has no slots, and SlotOf must not be called on it.
    if (held_.empty()) {
        return 0;
    }
    const std::uint32_t slot = slots_[SlotOf(bytes, hash)];
    return slot == 0 ? 0 : held_[slot - 1].count;
}

void WaitingScanner::HeldRecords::Grow()
{
    std::vector<std::uint32_t> slots(std::max<std::size_t>(slots_.size() * 2, 64));
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t place = 1; place <= held_.size(); ++place) {
        // The records held are all different, so each goes into the first free slot without
        // comparing bytes.
        std::size_t at = held_[place - 1].hash & mask;
        while (slots[at] != 0) {
            at = (at + 1) & mask;
        }
        slots[at] = place;
    }
    slots_ = std::move(slots);
}

int WaitingCounts::For(const std::string& name) const
{
    const auto found = std::ranges::find(users, name, &std::pair<std::string, int>::first);
    return found == users.end() ? 0 : found->second;
}

void WaitingScanner::SetDeskUser(const std::string& name)
{
    deskUser_ = name;
    seen_.Clear();
    // The next scan has nothing to compare with, so it reports no arrivals and only fills the set.
    seenKnown_ = false;
}

WaitingScanner::Scan WaitingScanner::Rescan(WaitingCounts previous)
{
    Scan scan;
    scan.counts = std::move(previous);
    scan.counts.total = 0;

    RecordFile users("user.dat", UserRecord::kSize);
    std::array<UserRecord, kBatch> userBatch;
    std::array<NameKey, kBatch> keys;
    std::array<std::uint32_t, kBatch> hashes{};
    users.Open();
    IoCheck();
    const std::int32_t userRecords = users.Size();
    IoCheck();
    names_.Reset(static_cast<std::size_t>(userRecords));
    const NameKey removed = *NameKey::OfText(kRemovedName);
    while (const std::size_t read = ReadBatch(users, userBatch)) {
        for (std::size_t i = 0; i < read; ++i) {
            hashes[i] = NameKey::Make(userBatch[i].Bytes().data() + UserRecord::kNameAt, keys[i]);
            names_.Prefetch(hashes[i]);
        }
        for (std::size_t i = 0; i < read; ++i) {
            if (keys[i].Equals(removed)) {
                continue;
            }
            NameTable::Listed* listed = names_.Find(keys[i], hashes[i]);
            if (listed == nullptr) {
                listed = &names_.Add(keys[i], hashes[i]);
            }
            listed->lastRead = userBatch[i].LastReadId();
        }
    }
    users.Close();
    IoCheck();

    const std::optional<NameKey> deskKey = NameKey::OfText(deskUser_);
    const NameTable::Listed* desk = deskKey ? names_.Find(*deskKey, deskKey->Hash()) : nullptr;
    seenNow_.Clear();
    RecordFile messages("message.dat", MessageRecord::kSize);
    std::array<MessageRecord, kBatch> messageBatch;
    std::array<NameTable::Listed*, kBatch> forUsers{};
    messages.Open();
    IoCheck();
    while (const std::size_t read = ReadBatch(messages, messageBatch)) {
        for (std::size_t i = 0; i < read; ++i) {
            hashes[i] = NameKey::Make(messageBatch[i].Bytes().data() + MessageRecord::kForUserAt, keys[i]);
            names_.Prefetch(hashes[i]);
        }
        for (std::size_t i = 0; i < read; ++i) {
            // A record marked Deleted is on its way out in a deletion at another desk.
            forUsers[i] = messageBatch[i].Deleted() != 0 ? nullptr : names_.Find(keys[i], hashes[i]);
            if (forUsers[i] != nullptr) {
                __builtin_prefetch(forUsers[i], 1);
            }
        }
        for (std::size_t i = 0; i < read; ++i) {
            NameTable::Listed* forUser = forUsers[i];
            if (forUser == nullptr) {
                continue;
            }
            const MessageRecord& message = messageBatch[i];
            const bool waiting = message.MessageId() > forUser->lastRead;
            forUser->waiting += waiting ? 1 : 0;
            if (forUser != desk) {
                continue;
            }
            const std::uint8_t* bytes = message.Bytes().data();
            const std::uint64_t hash = HeldRecords::Hash(bytes);
            // A record more than the last scan held with these bytes is new.
            const int held = seenNow_.Add(bytes, hash);
            if (waiting && seenKnown_ && held > seen_.Count(bytes, hash)) {
                scan.arrived.push_back(message);
            }
        }
    }
    messages.Close();
    IoCheck();

    auto& listedUsers = scan.counts.users;
    listedUsers.resize(names_.Names().size());
    for (std::size_t i = 0; i < listedUsers.size(); ++i) {
        const NameTable::Listed& listed = names_.Names()[i];
        auto& [name, waiting] = listedUsers[i];
        if (!listed.key.IsText(name)) {
            name = listed.key.Text();
        }
        waiting = listed.waiting;
        scan.counts.total += listed.waiting;
    }

    std::swap(seen_, seenNow_);
    // While user.dat does not hold the desk's user, nothing counts as seen: the messages
    // already stored for the name when the user is added again are not new arrivals.
    seenKnown_ = desk != nullptr;
    return scan;
}

}  // namespace telvara
