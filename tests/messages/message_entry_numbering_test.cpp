#include "dialog_driver.h"
#include "io_error.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::Concat;
using test::CounterFile;
using test::EarlierMessages;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::ModalAnswers;
using test::Office;
using test::Stopped;

using Numbering = test::MessageEntryTest;

// What OK stores for Ann from a dialog left as it opened.
Bytes Untouched(std::int16_t id)
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = id;
    return m.Record();
}

// The file operations of one OK in a dialog opened on these files.
long OperationsOfOk(const Office::Files& files)
{
    Office office(files);
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    fault::Clear();
    entry->Command(ui::kIdOk);
    const long operations = fault::OperationsRun();
    EXPECT_FALSE(entry.StillOpen());
    return operations;
}

// A counter behind a stored id, as another tool, or an earlier version stopped between its
// append and its counter write, left it: the next message must not get that id again.
TEST_F(Numbering, ACounterBehindAStoredIdHandsOutTheIdAfterTheHighest)
{
    Office office({.users = {"Ann"}, .messages = Concat({EarlierMessages({4}), Untouched(5)}),
                   .counter = CounterFile(4)});
    {
        EntryWindow entry(office.Store(), FixedClock(kOpening));
        Click(*entry, ui::kIdOk);
        EXPECT_FALSE(entry.StillOpen());
    }
    EXPECT_EQ(office.Messages(), Concat({EarlierMessages({4}), Untouched(5), Untouched(6)}));
    EXPECT_EQ(office.Counter(), CounterFile(6));
}

// The last id stored counts like a full counter, whatever msgid.dat says: the two messages
// are renumbered in file order (the one with the last id first), and the new one follows.
TEST_F(Numbering, AStoredLastIdRenumbersLikeAFullCounter)
{
    Office office({.users = {"Ann"}, .messages = EarlierMessages({32767, 12}), .counter = CounterFile(3)});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    test::EveryBoxAnswered boxes;
    Click(*entry, ui::kIdOk);

    EXPECT_EQ(boxes.seen, std::vector<std::string>{});
    const auto renumbered = [](std::int16_t id, std::int16_t newId) {
        Bytes record = test::EarlierMessage(id);
        const Bytes field = test::Int16Field(newId);
        std::copy(field.begin(), field.end(), record.begin() + MessageRecord::kMessageIdAt);
        return record;
    };
    const Bytes first = renumbered(32767, 2);
    const Bytes second = renumbered(12, 3);
    ExpectedMessage stored;
    stored.forUser = "Ann";
    stored.time = kOpeningTime;
    stored.date = kOpeningDate;
    stored.messageId = 4;
    EXPECT_EQ(office.Messages(), Concat({first, second, stored.Record()}));
    EXPECT_EQ(office.Counter(), CounterFile(4));
    EXPECT_FALSE(entry.StillOpen());
}

// A full message.dat holds 32,766 messages: OK may read it once to find the highest id,
// but not more often.
TEST_F(Numbering, OkReadsMessageDatAtMostOnce)
{
    const auto filesOf = [](int messages) {
        std::vector<std::int16_t> ids(static_cast<std::size_t>(messages));
        std::iota(ids.begin(), ids.end(), std::int16_t{2});
        return Office::Files{.users = {"Ann"}, .messages = EarlierMessages(ids), .counter = CounterFile(1)};
    };
    constexpr int kMore = 60;
    const long few = OperationsOfOk(filesOf(20));
    const long many = OperationsOfOk(filesOf(20 + kMore));
    EXPECT_LE(many - few, kMore) << "more than one file operation per message";
}

// What another desk, or another tool, does to message.dat after OK's shared scan and before
// its exclusive hold, and what OK must then store.
struct InBetween {
    const char* name;
    std::vector<std::int16_t> stored;  // message.dat at the start
    std::int16_t counter;              // msgid.dat at the start
    std::function<void()> change;      // run in the folder, while this desk holds nothing
    Bytes changed;                     // message.dat after the change
    std::int16_t newId;                // the id OK then gives the new message
};

void PrintTo(const InBetween& c, std::ostream* out)
{
    *out << c.name;
}

// A desk on the same folder that takes a message for Ann while this one is between holds.
void OkAtAnotherDesk()
{
    DataStore other;
    ASSERT_TRUE(other.OpenAll());
    EntryWindow entry(other, FixedClock(kOpening));
    entry->Command(ui::kIdOk);
    EXPECT_FALSE(entry.StillOpen());
}

// Records written at the end of the same message.dat, as another tool could.
void AppendToMessages(const Bytes& records)
{
    std::ofstream out("message.dat", std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
    ASSERT_TRUE(out.flush());
}

// A new message.dat renamed over the old one, as Delete and the renumbering do.
void ReplaceMessages(const Bytes& records)
{
    test::WriteFileBytes("message.new", records);
    std::filesystem::rename("message.new", "message.dat");
}

const InBetween kInBetween[] = {
    {"AnotherDeskTakesAMessage", {4}, 4, OkAtAnotherDesk, Concat({EarlierMessages({4}), Untouched(5)}), 6},
    // The counter stays behind: only the records appended since the scan know the id.
    {"AnotherToolAppends", {4}, 4, [] { AppendToMessages(EarlierMessages({40, 9})); }, EarlierMessages({4, 40, 9}),
     41},
    // More records than were scanned, but a new file: its first record is not the one scanned.
    {"ReplacedByALongerFile", {4}, 4, [] { ReplaceMessages(EarlierMessages({50, 6, 7})); },
     EarlierMessages({50, 6, 7}), 51},
    {"ReplacedByAShorterFile", {4, 5, 6}, 6, [] { ReplaceMessages(EarlierMessages({60})); }, EarlierMessages({60}),
     61},
    // The same file, cut and written again: fewer records than were scanned.
    {"CutAndRefilledInPlace", {4, 5, 6}, 6, [] { test::WriteFileBytes("message.dat", EarlierMessages({80, 81})); },
     EarlierMessages({80, 81}), 82},
};

// Message Entry whose OK lets the change happen between its two holds.
class EntryWithAChangeBetweenTheHolds : public MessageEntryDialog {
public:
    EntryWithAChangeBetweenTheHolds(DataStore& store, std::function<void()> change)
        : MessageEntryDialog(store, FixedClock(kOpening)), change_(std::move(change))
    {
    }

protected:
    void BetweenTheHolds() override
    {
        EXPECT_FALSE(FolderHoldActive());
        change_();
    }

private:
    std::function<void()> change_;
};

class ChangeBetweenTheHolds : public test::MessageEntryTest, public ::testing::WithParamInterface<InBetween> {};

// Whatever happened to message.dat after the shared scan, the new message's id is above
// every id message.dat holds, and the counter follows it.
TEST_P(ChangeBetweenTheHolds, TheNewIdIsAboveEveryStoredId)
{
    const InBetween& c = GetParam();
    Office office({.users = {"Ann"}, .messages = EarlierMessages(c.stored), .counter = CounterFile(c.counter)});
    Bytes between;
    const QPointer<EntryWithAChangeBetweenTheHolds> entry = ui::OpenDialog<EntryWithAChangeBetweenTheHolds>(
        office.Store(), [&] {
            c.change();
            between = office.Messages();
        });
    test::EveryBoxAnswered boxes;
    entry->Command(ui::kIdOk);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(boxes.seen, std::vector<std::string>{});
    EXPECT_TRUE(entry.isNull() || !entry->isVisible()) << "OK did not store the message";
    delete entry.data();
    ASSERT_EQ(between, c.changed) << "the change did not happen between the holds";
    EXPECT_EQ(office.Messages(), Concat({c.changed, Untouched(c.newId)}));
    EXPECT_EQ(office.Counter(), CounterFile(c.newId));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeBetweenTheHolds, ::testing::ValuesIn(kInBetween), test::CaseName());

}  // namespace
}  // namespace telvara
