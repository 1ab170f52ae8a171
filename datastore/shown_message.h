#pragma once

#include "records.h"

#include <algorithm>
#include <cstdint>

namespace telvara {

// The message a reader has on show: the place in message.dat where it stood when it was
// read, and its whole record. Ids may repeat in files written before msgid.dat was lost,
// so a reader finds its message again by place and content, never by id alone.
struct ShownMessage {
    std::int32_t place = 0;
    MessageRecord record;
};

// Whether two records hold the same message: every byte but Reserved, which a Delete
// writes as 0.
inline bool SameMessage(const MessageRecord& a, const MessageRecord& b)
{
    const auto x = a.Bytes();
    const auto y = b.Bytes();
    constexpr std::size_t reservedEnd = MessageRecord::kReservedAt + 2;
    return std::equal(x.begin(), x.begin() + MessageRecord::kReservedAt, y.begin()) &&
           std::equal(x.begin() + reservedEnd, x.end(), y.begin() + reservedEnd);
}

// Whether two records hold the same message, one of them renumbered since: every byte
// before Reserved, neither Reserved nor the id.
inline bool SameMessageRenumbered(const MessageRecord& a, const MessageRecord& b)
{
    const auto x = a.Bytes();
    const auto y = b.Bytes();
    return std::equal(x.begin(), x.begin() + MessageRecord::kReservedAt, y.begin());
}

}  // namespace telvara
