#include "message_delete.h"

#include "io_error.h"
#include "message_counter.h"

#include <algorithm>

#include <functional>

namespace telvara {
namespace {

// One pass over message.dat: every record that stays goes to keep, and the user's nearest
// ones on either side of `at` are noted with the places they take among those that stay.
// With `removing`, the record at `at` and every record whose Deleted word is set do not
// stay; without, every record stays where it is. With `highest`, it is raised to every id
// read, kept or not. Every file call is checked.
void KeepAround(DataStore& store, std::int32_t at, bool removing, std::string_view forUser, Deletion& around,
                const std::function<void(MessageRecord&)>& keep, std::int16_t* highest = nullptr)
{
    RecordFile& messages = store.messageFile;
    MessageRecord& record = store.copyMessage;
    messages.Open();
    IoCheck();
    std::int32_t stays = 0;
    for (std::int32_t index = 0; !CheckedAtEnd(messages); ++index) {
        messages.Read(record);
        IoCheck();
        if (highest != nullptr) {
            *highest = std::max(*highest, record.MessageId());
        }
        if (removing && (index == at || record.Deleted() != 0)) {
            continue;
        }
        keep(record);
        const std::int32_t place = stays++;
        if (!record.ForUserIs(forUser)) {
            continue;
        }
        if (index < at) {
            around.previousForUser = ShownMessage{place, record};
        } else if (!around.nextForUser) {
            around.nextForUser = ShownMessage{place, record};
        }
    }
}

// At the place first, then the first record in file order that the test takes.
std::optional<std::int32_t> FindBy(DataStore& store, const ShownMessage& shown,
                                   bool (*same)(const MessageRecord&, const MessageRecord&))
{
    RecordFile& messages = store.messageFile;
    MessageRecord& record = store.message;
    messages.Seek(shown.place);
    if (ReadNextUnchecked(messages, record) && same(record, shown.record)) {
        return shown.place;
    }
    messages.Seek(0);
    for (std::int32_t place = 0; ReadNextUnchecked(messages, record); ++place) {
        if (same(record, shown.record)) {
            return place;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> FindAgain(DataStore& store, const ShownMessage& shown)
{
    return FindBy(store, shown, SameMessage);
}

std::optional<std::int32_t> FindAgainRenumbered(DataStore& store, const ShownMessage& shown)
{
    return FindBy(store, shown, SameMessageRenumbered);
}

Deletion DeleteShown(DataStore& store, const ShownMessage& message, std::string_view forUser)
{
    Deletion around;
    const std::optional<std::int32_t> place = FindAgain(store, message);
    IoCheck();
    if (!place) {
        KeepAround(store, message.place, false, forUser, around, [](MessageRecord&) {});
        return around;
    }
    around.removed = true;
    std::int16_t highest = 1;
    WriteScratch(store.tempMessageFile, [&](RecordFile& scratch) {
        // The kept records go out in stretches of 64 KiB, not one system call each.
        RecordBatchWriter kept(scratch);
        KeepAround(store, *place, true, forUser, around, [&](MessageRecord& record) {
            record.SetReserved(0);
            kept.Add(record);
            IoCheck();
        }, &highest);
        kept.Flush();
        IoCheck();
    });
    // The highest id goes out of message.dat perhaps: the counter must be at it first, or
    // the next message would get that id and count as read for its user.
    RaiseCounterTo(store, highest);
    PutInPlace(store.tempMessageFile, store.messageFile);
    return around;
}

}  // namespace telvara
