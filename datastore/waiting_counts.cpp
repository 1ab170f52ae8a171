/*
 * Finds how many messages wait for each user and which of the desk user's are new. Rescan first
 * rebuilds the user index, then walks message.dat in batches, turning names into places in that
 * index and counting by place. Records for the desk's user also go into a tally by content, where
 * a count above the last scan's marks an arrival. The two tallies are swapped at the end, so that
 * the next scan is measured against this one; SetDeskUser breaks that chain.
 */
#include "waiting_counts.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <cstring>

namespace telvara {
namespace {

// The multiplication carries differences towards the high bits; the shift brings them back down,
// since SlotOf picks a slot by the low bits.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 32);
}

std::uint64_t WordAt(const std::uint8_t* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace

std::uint64_t WaitingScanner::HeldRecords::Hash(const std::uint8_t* bytes)
{
    constexpr std::size_t size = std::tuple_size_v<RecordBytes>;
    std::uint64_t hash = size;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        hash = Mix(hash, WordAt(bytes + at));
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + at, size - at);
    return Mix(hash, tail);
}

void WaitingScanner::HeldRecords::Clear()
{
    held_.clear();
    std::ranges::fill(slots_, 0);
}

// Needs a power-of-two number of slots, and at least one, for the mask. The search ends because
// Add keeps half or more of the slots empty.
std::size_t WaitingScanner::HeldRecords::SlotOf(const std::uint8_t* bytes, std::uint64_t hash) const
{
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
    // Done before SlotOf, since growing moves the entries. The first Add makes 64 slots; the 33rd
    // distinct record, as 33 * 2 is above 64, makes them 128.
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
    // Before the first Add there are no slots at all, and SlotOf would read from an empty vector.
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
    // No two entries of held_ are equal, so the stored hash and a free slot are enough, without
    // comparing bytes.
    for (std::uint32_t place = 1; place <= held_.size(); ++place) {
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
    const auto found = std::ranges::find(waiting, name, &std::pair<std::string, int>::first);
    return found == waiting.end() ? 0 : found->second;
}

std::vector<std::string> WaitingScanner::UserNames() const
{
    std::vector<std::string> names;
    names.reserve(users_.Size());
    for (std::size_t i = 0; i < users_.Size(); ++i) {
        names.push_back(users_.Name(static_cast<int>(i)));
    }
    return names;
}

void WaitingScanner::SetDeskUser(const std::string& name)
{
    deskUser_ = name;
    seen_.Clear();
    // Kept apart from an empty seen_, which after a scan can also mean that nothing was stored for
    // the user, so that the next message is new.
    seenKnown_ = false;
}

WaitingScanner::Scan WaitingScanner::Rescan(WaitingCounts previous)
{
    Scan scan;
    scan.counts = std::move(previous);
    scan.counts.total = 0;

    RecordFile users("user.dat", UserRecord::kSize);
    users.Open();
    IoCheck();
    users_.Build(users);
    users.Close();
    IoCheck();
    waiting_.assign(users_.Size(), 0);

    // When the name is not listed this is kNone; the loop skips kNone records before it compares
    // with desk, so seenNow_ then stays empty.
    const int desk = users_.Find(deskUser_);
    seenNow_.Clear();
    RecordFile messages("message.dat", MessageRecord::kSize);
    constexpr std::size_t size = MessageRecord::kSize;
    std::array<int, UserIndex::kBatch> forUsers{};
    messages.Open();
    IoCheck();
    while (true) {
        const std::span<const std::uint8_t> batch = messages.ReadInPlace(UserIndex::kBatch);
        IoCheck();
        if (batch.empty()) {
            break;
        }
        users_.FindAll(batch, size, MessageRecord::kForUserAt, forUsers);
        for (std::size_t i = 0; i < batch.size() / size; ++i) {
            const std::span<const std::uint8_t> message = batch.subspan(i * size, size);
            const int forUser = forUsers[i];
            // A record marked Deleted is on its way out in a deletion at another desk.
            if (forUser == UserIndex::kNone || GetInt16(message, MessageRecord::kDeletedAt) != 0) {
                continue;
            }
            const bool waiting = GetInt16(message, MessageRecord::kMessageIdAt) > users_.LastRead(forUser);
            waiting_[static_cast<std::size_t>(forUser)] += waiting ? 1 : 0;
            if (forUser != desk) {
                continue;
            }
            const std::uint64_t hash = HeldRecords::Hash(message.data());
            // A record more than the last scan held with these bytes is new.
            const int held = seenNow_.Add(message.data(), hash);
            if (waiting && seenKnown_ && held > seen_.Count(message.data(), hash)) {
                std::ranges::copy(message, scan.arrived.emplace_back().Bytes().begin());
            }
        }
    }
    messages.Close();
    IoCheck();

    auto& listed = scan.counts.waiting;
    // Entries are overwritten from the front. If A, B and C waited before and now only A and C do,
    // the first keeps its string, the second is renamed from B to C, and the resize drops the
    // third.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i] == 0) {
            continue;
        }
        if (kept == listed.size()) {
            listed.emplace_back();
        }
        auto& [name, waiting] = listed[kept++];
        const int place = static_cast<int>(i);
        if (!users_.NameIs(place, name)) {
            name = users_.Name(place);
        }
        waiting = waiting_[i];
        scan.counts.total += waiting;
    }
    listed.resize(kept);
    scan.counts.users = users_.Size();

    // The old tally lands in seenNow_, which the next Rescan clears before use.
    std::swap(seen_, seenNow_);
    // While user.dat does not hold the desk's user, nothing counts as seen: the messages
    // already stored for the name when the user is added again are not new arrivals.
    seenKnown_ = desk != UserIndex::kNone;
    return scan;
}

}  // namespace telvara
