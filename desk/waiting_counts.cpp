#include "waiting_counts.h"

#include "io_error.h"
#include "record_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace telvara {
namespace {

// A text field as it reads, up to its terminator or its width, without a copy.
std::string_view FieldText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
{
    const auto* field = reinterpret_cast<const char*>(bytes.data() + offset);
    const void* end = std::memchr(field, 0, width);
    return {field, end == nullptr ? width : static_cast<std::size_t>(static_cast<const char*>(end) - field)};
}

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Per listed name: its LastReadId (the last record's) and where it stands in the list.
struct UserEntry {
    std::int16_t lastRead = 1;
    std::size_t listed = 0;
};
using UserTable = std::unordered_map<std::string, UserEntry, NameHash, std::equal_to<>>;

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
    UserTable table;

    RecordFile users("user.dat", UserRecord::kSize);
    UserRecord user;
    users.Open();
    IoCheck();
    while (!CheckedAtEnd(users)) {
        users.Read(user);
        IoCheck();
        const std::string_view name = FieldText(user.Bytes(), UserRecord::kNameAt, UserRecord::kNameWidth);
        if (name == kRemovedName) {
            continue;
        }
        auto [entry, added] = table.try_emplace(std::string(name));
        if (added) {
            entry->second.listed = scan.counts.users.size();
            scan.counts.users.emplace_back(name, 0);
        }
        entry->second.lastRead = user.LastReadId();
    }
    users.Close();
    IoCheck();

    const auto desk = table.find(deskUser_);
    std::set<RecordBytes> seenNow;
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
        const auto found =
            table.find(FieldText(message.Bytes(), MessageRecord::kForUserAt, MessageRecord::kForUserWidth));
        if (found == table.end()) {
            continue;
        }
        const bool waiting = message.MessageId() > found->second.lastRead;
        if (waiting) {
            ++scan.counts.users[found->second.listed].second;
            ++scan.counts.total;
        }
        if (found != desk) {
            continue;
        }
        RecordBytes bytes;
        std::ranges::copy(message.Bytes(), bytes.begin());
        if (waiting && seenKnown_ && !seen_.contains(bytes)) {
            scan.arrived.push_back(message);
        }
        seenNow.insert(bytes);
    }
    messages.Close();
    IoCheck();

    seen_ = std::move(seenNow);
    // While user.dat does not hold the desk's user, nothing counts as seen: the messages
    // already stored for the name when the user is added again are not new arrivals.
    seenKnown_ = desk != table.end();
    return scan;
}

}  // namespace telvara
