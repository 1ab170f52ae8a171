#include "dialog_driver.h"
#include "io_error.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::Concat;
using test::CounterFile;
using test::EarlierMessages;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::FocusOn;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::Office;
using test::Stopped;
using test::TypeIntoFocus;

// Every start has one message with id 4 in message.dat; the new one gets 5.
constexpr std::int16_t kStoredId = 4;
constexpr std::int16_t kNewId = 5;

Bytes NewMessage()
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.callerName = "Sam";
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = kNewId;
    return m.Record();
}

// What the files held when OK stopped at one file operation.
struct Outcome {
    long operation = 0;
    bool stopped = false;
    int code = 0;
    std::string fileName;
    Bytes messages;
    Bytes counter;
};

struct Start {
    const char* name;
    Bytes counter;  // msgid.dat before start-up
};

void PrintTo(const Start& c, std::ostream* out)
{
    *out << c.name;
}

class OkStoppedAtEachFileCall : public test::MessageEntryTest, public ::testing::WithParamInterface<Start> {
protected:
    Office::Files Files() const
    {
        return {.users = {"Ann"}, .messages = EarlierMessages({kStoredId}), .counter = GetParam().counter};
    }

    // Opens a dialog on fresh files, types a caller, and presses OK with the n-th file
    // operation from there failing; 0 fails none.
    Outcome PressOk(long failAt)
    {
        Office office(Files());
        EntryWindow entry(office.Store(), FixedClock(kOpening));
        if (FocusOn(*entry, MessageEntryDialog::kIdCallerName) == nullptr) {
            ADD_FAILURE() << "no focus on the caller box";
            return {};
        }
        TypeIntoFocus("Sam");

        Outcome outcome;
        outcome.operation = failAt;
        if (failAt > 0) {
            fault::FailOperation(failAt, EIO);
        } else {
            fault::Clear();
        }
        try {
            // A plain call, so that the stop unwinds through the handler alone.
            entry->Command(ui::kIdOk);
        } catch (const Stopped& stop) {
            outcome.stopped = true;
            outcome.code = stop.code;
            outcome.fileName = stop.fileName;
        }
        operationsOfOk_ = fault::OperationsRun();
        fault::Clear();
        TakeIoError();
        outcome.messages = office.Messages();
        outcome.counter = office.Counter();
        return outcome;
    }

    // OK with each of its file operations failing in turn.
    std::vector<Outcome> StopAtEveryOperation()
    {
        const Outcome clean = PressOk(0);
        EXPECT_FALSE(clean.stopped);
        EXPECT_EQ(clean.messages, Concat({EarlierMessages({kStoredId}), NewMessage()}));
        const long operations = operationsOfOk_;
        EXPECT_GT(operations, 0);
        std::vector<Outcome> outcomes;
        for (long n = 1; n <= operations; ++n) {
            outcomes.push_back(PressOk(n));
        }
        return outcomes;
    }

    long operationsOfOk_ = 0;
};

TEST_P(OkStoppedAtEachFileCall, NeverLeavesAStoredIdAboveTheCounter)
{
    std::vector<Outcome> outcomes = StopAtEveryOperation();
    ASSERT_FALSE(outcomes.empty());
    // The last operation flushes message.dat to the disk: a stop there leaves the message
    // written but never told as stored, under the counter that took its id.
    const Outcome flush = outcomes.back();
    outcomes.pop_back();
    EXPECT_TRUE(flush.stopped);
    EXPECT_EQ(flush.fileName, "message.dat");
    EXPECT_EQ(flush.messages, Concat({EarlierMessages({kStoredId}), NewMessage()}));
    EXPECT_EQ(flush.counter, CounterFile(kNewId));
    bool counted = false;
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE("failing operation " + std::to_string(o.operation) + " of OK on " + o.fileName);
        // Every file call of OK is checked.
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.code, EIO);
        // A stop of OK before the flush never stores the message: the append is its last write.
        EXPECT_EQ(o.messages, EarlierMessages({kStoredId}));
        if (o.counter == CounterFile(kNewId)) {
            // The counter took the id first: the stop leaves an id no message has.
            counted = true;
        } else {
            EXPECT_FALSE(counted) << "a later stop took the counter back";
            EXPECT_TRUE(o.counter == GetParam().counter || o.counter == CounterFile(kStoredId)) << "counter moved";
        }
    }
    EXPECT_TRUE(counted) << "no stop came between the counter write and the append";
}

TEST_P(OkStoppedAtEachFileCall, AStopOnTheCounterWriteLeavesBothFilesAsTheyWere)
{
    std::vector<Outcome> outcomes = StopAtEveryOperation();
    ASSERT_FALSE(outcomes.empty());
    outcomes.pop_back();  // the flush of message.dat at the end
    // The counter write is the last operation on msgid.dat.
    const Outcome* counterWrite = nullptr;
    for (const Outcome& o : outcomes) {
        if (o.fileName == "msgid.dat") {
            counterWrite = &o;
        }
    }
    ASSERT_NE(counterWrite, nullptr);
    EXPECT_EQ(counterWrite->messages, EarlierMessages({kStoredId}));
    EXPECT_TRUE(counterWrite->counter == GetParam().counter || counterWrite->counter == CounterFile(kStoredId));
}

TEST_P(OkStoppedAtEachFileCall, AStopWhileAppendingLeavesTheIdUnusedUnderTheNewCounter)
{
    const std::vector<Outcome> outcomes = StopAtEveryOperation();
    ASSERT_GE(outcomes.size(), 2u);
    // Appending the message is the last thing OK writes, before the flush.
    const Outcome& last = outcomes[outcomes.size() - 2];
    EXPECT_EQ(last.fileName, "message.dat");
    EXPECT_EQ(last.messages, EarlierMessages({kStoredId}));
    EXPECT_EQ(last.counter, CounterFile(kNewId));
}

INSTANTIATE_TEST_SUITE_P(Counters, OkStoppedAtEachFileCall,
                         ::testing::Values(Start{"StoredCounter", CounterFile(kStoredId)},
                                           Start{"EmptyCounter", Bytes{}}),
                         test::CaseName());

using ListingFailure = test::MessageEntryTest;

// The users are listed with unchecked calls: a failure there shows nowhere at once and
// stops the program at OK's first checked call, before anything is stored.
TEST_F(ListingFailure, StopsTheProgramAtOkBeforeAnythingIsStored)
{
    const Office::Files files{.users = {"Ann", "bob", " "}, .messages = EarlierMessages({kStoredId}),
                              .counter = CounterFile(kStoredId)};
    long operationsOfOpening = 0;
    {
        Office office(files);
        fault::Clear();
        EntryWindow entry(office.Store(), FixedClock(kOpening));
        operationsOfOpening = fault::OperationsRun();
    }
    ASSERT_GT(operationsOfOpening, 0);

    for (long n = 1; n <= operationsOfOpening; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n) + " of the opening");
        Office office(files);
        fault::FailOperation(n, EIO);
        std::optional<EntryWindow> entry;
        ASSERT_NO_THROW(entry.emplace(office.Store(), FixedClock(kOpening)));
        ASSERT_TRUE(entry->StillOpen());
        fault::Clear();

        const int usersListed = static_cast<int>(test::Lines(**entry, MessageEntryDialog::kIdRecipients).size());
        std::optional<Stopped> stop;
        test::EveryBoxAnswered boxes;
        try {
            (*entry)->Command(ui::kIdOk);
        } catch (const Stopped& s) {
            stop = s;
        }
        TakeIoError();
        EXPECT_EQ(boxes.seen, std::vector<std::string>{}) << usersListed << " of 2 users listed";
        EXPECT_EQ(office.Messages(), EarlierMessages({kStoredId}));
        EXPECT_EQ(office.Counter(), CounterFile(kStoredId));
        if (!stop) {
            ADD_FAILURE() << "OK went on with a failure pending; " << usersListed << " of 2 users listed";
            continue;
        }
        EXPECT_EQ(stop->fileName, "user.dat");
        // A failed open leaves user.dat closed, and the next unchecked call's "not open"
        // takes the place of its code.
        EXPECT_TRUE(stop->code == EIO || stop->code == kFileNotOpen) << stop->code;
    }
}

}  // namespace
}  // namespace telvara
