#include "waiting_counts.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace telvara {
namespace {

using ListedCounts = std::vector<std::pair<std::string, int>>;

// The users as the scan lists them, found by the bytes of a record's name field, compared
// in place: open addressing over a power-of-two number of slots, each with the name's
// place in the list + 1 (0 while empty), its hash, and what the scan gathers for it, so
// that a message for a name costs one look at its slot and one at the name.
class NameTable {
public:
    struct Slot {
        std::uint32_t listedPlus1 = 0;
        std::uint32_t hash = 0;
        // The LastReadId of the name's last record, and its waiting messages.
        std::int16_t lastRead = 0;
        int waiting = 0;
    };

    // Room for `expected` names without growing.
    NameTable(const ListedCounts& listed, std::size_t expected)
        : listed_(listed), slots_(std::bit_ceil(std::max<std::size_t>(expected * 2, 64)))
    {
    }

    // The slot of the field's text, or nullptr.
    Slot* Find(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
    {
        Slot& slot = SlotOf(bytes, offset, width);
        return slot.listedPlus1 == 0 ? nullptr : &slot;
    }
    // The field's text was just listed at the end of the list: its slot.
    Slot& AddLast(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
    {
        if (listed_.size() * 2 > slots_.size()) {
            Grow();
        }
        Slot& slot = SlotOf(bytes, offset, width);
        slot.listedPlus1 = static_cast<std::uint32_t>(listed_.size());
        return slot;
    }
    const std::vector<Slot>& Slots() const { return slots_; }

private:
    static std::uint32_t Hash(const std::uint8_t* text, std::size_t length)
    {
        std::uint64_t hash = 14695981039346656037u;
        for (std::size_t i = 0; i < length; ++i) {
            hash = (hash ^ text[i]) * 1099511628211u;
        }
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    static std::size_t TextLength(const std::uint8_t* field, std::size_t width)
    {
        const void* end = std::memchr(field, 0, width);
        return end == nullptr ? width : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field);
    }

    // The slot that holds the field's text, or the empty one where it would go (its hash set).
    Slot& SlotOf(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
    {
        const std::uint32_t hash = Hash(bytes.data() + offset, TextLength(bytes.data() + offset, width));
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].listedPlus1 != 0 &&
               (slots_[at].hash != hash ||
                !TextEquals(bytes, offset, width, listed_[slots_[at].listedPlus1 - 1].first))) {
            at = (at + 1) & mask;
        }
        slots_[at].hash = hash;
        return slots_[at];
    }

    // Twice the slots, for a user.dat that grew while it was read.
    void Grow()
    {
        std::vector<Slot> slots(slots_.size() * 2);
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : slots_) {
            if (slot.listedPlus1 != 0) {
                std::size_t at = slot.hash & mask;
                while (slots[at].listedPlus1 != 0) {
                    at = (at + 1) & mask;
                }
                slots[at] = slot;
            }
        }
        slots_ = std::move(slots);
    }

    const ListedCounts& listed_;
    std::vector<Slot> slots_;
};

}  // namespace

int WaitingCounts::For(const std::string& name) const
{
    const auto found = std::ranges::find(users, name, &std::pair<std::string, int>::first);
    return found == users.end() ? 0 : found->second;
}

void WaitingScanner::SetDeskUser(const std::string& name)
{
    deskUser_ = name;
    seen_.clear();
    seenKnown_ = false;
}

WaitingScanner::Scan WaitingScanner::Rescan()
{
    Scan scan;
    ListedCounts& listed = scan.counts.users;

    RecordFile users("user.dat", UserRecord::kSize);
    UserRecord user;
    users.Open();
    IoCheck();
    const std::int32_t userRecords = users.Size();
    IoCheck();
    listed.reserve(static_cast<std::size_t>(userRecords));
    NameTable names(listed, static_cast<std::size_t>(userRecords));
    while (!CheckedAtEnd(users)) {
        users.Read(user);
        IoCheck();
        if (user.NameIs(kRemovedName)) {
            continue;
        }
        NameTable::Slot* slot = names.Find(user.Bytes(), UserRecord::kNameAt, UserRecord::kNameWidth);
        if (slot == nullptr) {
            listed.emplace_back(user.Name(), 0);
            slot = &names.AddLast(user.Bytes(), UserRecord::kNameAt, UserRecord::kNameWidth);
        }
        slot->lastRead = user.LastReadId();
    }
    users.Close();
    IoCheck();

    const auto deskFound = std::ranges::find(listed, deskUser_, &std::pair<std::string, int>::first);
    const std::uint32_t deskPlus1 =
        deskFound == listed.end() ? 0 : static_cast<std::uint32_t>(deskFound - listed.begin() + 1);
    std::map<RecordBytes, int> seenNow;
    RecordFile messages("message.dat", MessageRecord::kSize);
    MessageRecord message;
    messages.Open();
    IoCheck();
    while (!CheckedAtEnd(messages)) {
        messages.Read(message);
        IoCheck();
        // A record marked Deleted is on its way out in a deletion at another desk.
        if (message.Deleted() != 0) {
            continue;
        }
        NameTable::Slot* slot = names.Find(message.Bytes(), MessageRecord::kForUserAt, MessageRecord::kForUserWidth);
        if (slot == nullptr) {
            continue;
        }
        const bool waiting = message.MessageId() > slot->lastRead;
        slot->waiting += waiting ? 1 : 0;
        if (slot->listedPlus1 != deskPlus1) {
            continue;
        }
        RecordBytes bytes;
        std::copy_n(message.Bytes().begin(), bytes.size(), bytes.begin());
        // A record more than the last scan held with these bytes is new.
        const int held = ++seenNow[bytes];
        if (waiting && seenKnown_) {
            const auto before = seen_.find(bytes);
            if (before == seen_.end() || held > before->second) {
                scan.arrived.push_back(message);
            }
        }
    }
    messages.Close();
    IoCheck();
    for (const NameTable::Slot& slot : names.Slots()) {
        if (slot.listedPlus1 != 0) {
            listed[slot.listedPlus1 - 1].second = slot.waiting;
            scan.counts.total += slot.waiting;
        }
    }

    seen_ = std::move(seenNow);
    // While user.dat does not hold the desk's user, nothing counts as seen: the messages
    // already stored for the name when the user is added again are not new arrivals.
    seenKnown_ = deskPlus1 != 0;
    return scan;
}

}  // namespace telvara
