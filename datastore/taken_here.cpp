#include "taken_here.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>

namespace telvara {
namespace {

using RecordBytes = std::array<std::uint8_t, MessageRecord::kSize>;

// The watch takes a note within moments of the write; in a run without a watch the oldest
// notes go, so that the list stays small however many messages are taken.
constexpr std::size_t kNotesKept = 256;

std::deque<RecordBytes>& Notes()
{
    static std::deque<RecordBytes> notes;
    return notes;
}

RecordBytes BytesOf(const MessageRecord& message)
{
    RecordBytes bytes;
    std::ranges::copy(message.Bytes(), bytes.begin());
    return bytes;
}

}  // namespace

void NoteTakenHere(const MessageRecord& message)
{
    if (Notes().size() == kNotesKept) {
        Notes().pop_front();
    }
    Notes().push_back(BytesOf(message));
}

bool WasTakenHere(const MessageRecord& message)
{
    const auto found = std::ranges::find(Notes(), BytesOf(message));
    if (found == Notes().end()) {
        return false;
    }
    Notes().erase(found);
    return true;
}

}  // namespace telvara
