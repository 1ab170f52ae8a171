#include "dialog_driver.h"
#include "io_error.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

// A crash or power cut after the message is appended but before msgid.dat is written
// leaves the counter one behind; the next message must not get the same id again.
TEST_F(Numbering, AfterAStopBetweenTheAppendAndTheCounterTheNextMessageGetsANewId)
{
    const Office::Files files{.users = {"Ann"}, .messages = EarlierMessages({4}), .counter = CounterFile(4)};
    // Writing the counter is the last file operation of OK.
    const long counterWrite = OperationsOfOk(files);
    ASSERT_GT(counterWrite, 0);

    Office office(files);
    {
        EntryWindow entry(office.Store(), FixedClock(kOpening));
        fault::FailOperation(counterWrite, EIO);
        try {
            entry->Command(ui::kIdOk);
            ADD_FAILURE() << "OK did not stop";
        } catch (const Stopped& stop) {
            EXPECT_EQ(stop.fileName, "msgid.dat");
        }
        fault::Clear();
        TakeIoError();
    }
    ASSERT_EQ(office.Messages(), Concat({EarlierMessages({4}), Untouched(5)}));
    ASSERT_EQ(office.Counter(), CounterFile(4));

    // The program starts again over the same files.
    DataStore restarted;
    restarted.OpenAll();
    {
        EntryWindow entry(restarted, FixedClock(kOpening));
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

}  // namespace
}  // namespace telvara
