// A message passed on to another user: the text it carries, and the file work under the
// failure seam, at the id limit and with every id in use.

#include "case_name.h"
#include "data_store.h"
#include "forwarding.h"
#include "io_error.h"
#include "message_reading.h"
#include "forward_test_support.h"
#include "reader_test_support.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::CounterFile;
using test::MessageFor;
using test::CountSame;
using test::CounterOf;
using test::ReadingOffice;
using test::RecordOf;
using test::RecordsOf;

struct TextCase {
    const char* name;
    std::string original;
    std::string forwarder;
    std::string note;
    std::string text;
    bool noteCut = false;
    std::size_t noteKept = 0;
    bool headLeftOut = false;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForwardedTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ForwardedTexts, PutTheHeadLineFirstAndNeverCutTheOriginal)
{
    const TextCase& c = GetParam();
    const ForwardedText fitted = ForwardText(c.original, c.forwarder, "10:42 AM", c.note);
    EXPECT_EQ(fitted.text, c.text);
    EXPECT_EQ(fitted.noteCut, c.noteCut);
    EXPECT_EQ(fitted.noteKept, c.noteKept);
    EXPECT_EQ(fitted.headLeftOut, c.headLeftOut);
    EXPECT_LE(fitted.text.size(), kMostTextCharacters);
    EXPECT_TRUE(fitted.text.ends_with(c.original));
}

// "Forwarded by Ann 10:42 AM" is 25 characters, and a line break 2 more.
const std::string k200(200, 'x');
const std::string k228(228, 'y');  // leaves the note 255 - 25 - 2 - 228 = 0 characters
const std::string k226(226, 'y');  // leaves 2: just the ": ", no character of the note
const std::string k229(229, 'z');  // the head line itself no longer fits
const std::string k255(255, 'w');

INSTANTIATE_TEST_SUITE_P(
    Texts, ForwardedTexts,
    ::testing::Values(
        TextCase{"NoNote", "Call back", "Ann", "", "Forwarded by Ann 10:42 AM\r\nCall back"},
        TextCase{"Note", "Call back", "Ann", "Ben does invoices",
                 "Forwarded by Ann 10:42 AM: Ben does invoices\r\nCall back", false, 17},
        TextCase{"EmptyOriginal", "", "Ann", "n", "Forwarded by Ann 10:42 AM: n", false, 1},
        TextCase{"NobodysMessage", "x", "", "n", "Forwarded 10:42 AM: n\r\nx", false, 1},
        // 255 - 25 - 2 - 200 = 28: the ": " and 26 characters of the note.
        TextCase{"NoteJustFits", k200, "Ann", std::string(26, 'n'),
                 "Forwarded by Ann 10:42 AM: " + std::string(26, 'n') + "\r\n" + k200, false, 26},
        TextCase{"NoteOneTooLong", k200, "Ann", std::string(27, 'n'),
                 "Forwarded by Ann 10:42 AM: " + std::string(26, 'n') + "\r\n" + k200, true, 26},
        TextCase{"NoRoomForTheNote", k226, "Ann", "n", "Forwarded by Ann 10:42 AM\r\n" + k226, true, 0},
        TextCase{"HeadLineExactlyFits", k228, "Ann", "", "Forwarded by Ann 10:42 AM\r\n" + k228},
        TextCase{"HeadLineLeftOut", k229, "Ann", "note", k229, true, 0, true},
        TextCase{"FullText", k255, "Ann", "", k255, false, 0, true}),
    test::CaseName());

struct Start {
    const char* name;
    std::int16_t firstId;  // the three messages have this id and the two after it
    std::int16_t counter;
    bool deleteOriginal;
};

void PrintTo(const Start& c, std::ostream* out)
{
    *out << c.name;
}

class ForwardStoppedAtEachFileCall : public ::testing::TestWithParam<Start> {
protected:
    ReadingOffice::Files Files() const
    {
        const std::int16_t id = GetParam().firstId;
        return {.users = {{"Ann", 1}, {"Ben", 1}},
                .messages = {MessageFor("Ann", id), MessageFor("Ben", static_cast<std::int16_t>(id + 1)),
                             MessageFor("Ann", static_cast<std::int16_t>(id + 2))},
                .counter = CounterFile(GetParam().counter)};
    }
    ForwardRequest Request() const
    {
        return ForwardRequest{.original = {0, RecordOf(MessageFor("Ann", GetParam().firstId))},
                              .to = "Ben",
                              .note = "for you",
                              .time = "10:42 AM",
                              .deleteOriginal = GetParam().deleteOriginal};
    }
    // The copy as it is stored, but for its id.
    MessageRecord Copy() const
    {
        test::ExpectedMessage m = MessageFor("Ann", GetParam().firstId);
        m.forUser = "Ben";
        m.text = "Forwarded by Ann 10:42 AM: for you\r\n" + m.text;
        return RecordOf(m);
    }

    test::StopCatcher stops_;
};

// With each file operation of the forward failing in turn, the program stops there; the next
// start then finds the original, or (forward and delete) the copy in its place, never both
// or neither, never two copies, and no id above the counter.
TEST_P(ForwardStoppedAtEachFileCall, LeavesTheOriginalOrTheCopyAndNoIdAboveTheCounter)
{
    long operations = 0;
    {
        ReadingOffice office(Files());
        fault::Clear();
        const ForwardOutcome outcome = ForwardMessage(office.Store(), Request());
        operations = fault::OperationsRun();
        ASSERT_EQ(outcome.status, ForwardOutcome::Status::Forwarded);
        const std::vector<MessageRecord> stored = RecordsOf(office.Messages());
        ASSERT_EQ(CountSame(stored, Copy()), 1);
        EXPECT_EQ(CountSame(stored, Request().original.record), GetParam().deleteOriginal ? 0 : 1);
        EXPECT_EQ(stored.back().MessageId(), CounterOf(office.Counter()));
    }
    ASSERT_GT(operations, 5);
    // Whether a stop at an earlier operation already left the copy.
    bool copied = false;
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n) + " of " + std::to_string(operations));
        ReadingOffice office(Files());
        bool stopped = false;
        fault::FailOperation(n, EIO);
        try {
            ForwardMessage(office.Store(), Request());
        } catch (const test::Stopped& stop) {
            stopped = true;
            EXPECT_EQ(stop.code, EIO);
        }
        fault::Clear();
        TakeIoError();
        EXPECT_TRUE(stopped) << "a file operation of the forward is not checked";
        // The next start, as another run of the program.
        DataStore restarted;
        ASSERT_TRUE(restarted.OpenAll());
        restarted.CloseAll();
        const std::vector<MessageRecord> stored = RecordsOf(office.Messages());
        const int originals = CountSame(stored, Request().original.record);
        const int copies = CountSame(stored, Copy());
        // The forward takes effect at one operation (the append, the rename): every stop
        // after it leaves the copy, none before it.
        EXPECT_TRUE(!copied || copies == 1) << "a later stop took the copy back";
        copied = copied || copies == 1;
        EXPECT_LE(copies, 1);
        if (GetParam().deleteOriginal) {
            EXPECT_EQ(originals + copies, 1) << originals << " originals, " << copies << " copies";
        } else {
            EXPECT_EQ(originals, 1);
        }
        // The other messages are all there, once, in their order.
        EXPECT_EQ(CountSame(stored, RecordOf(MessageFor("Ben", static_cast<std::int16_t>(GetParam().firstId + 1)))), 1);
        EXPECT_EQ(CountSame(stored, RecordOf(MessageFor("Ann", static_cast<std::int16_t>(GetParam().firstId + 2)))), 1);
        for (const MessageRecord& record : stored) {
            EXPECT_LE(record.MessageId(), CounterOf(office.Counter()));
        }
        EXPECT_FALSE(std::filesystem::exists(office.Path() / "tempmess.dat"));
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, ForwardStoppedAtEachFileCall,
                         ::testing::Values(Start{"Forward", 4, 6, false}, Start{"ForwardAndDelete", 4, 6, true},
                                           Start{"ForwardAtTheIdLimit", 32765, 32767, false},
                                           Start{"ForwardAndDeleteAtTheIdLimit", 32765, 32767, true}),
                         test::CaseName());

class ForwardFileWork : public ::testing::Test {
protected:
    test::StopCatcher stops_;
};

// The last id is handed out: the messages are renumbered from 2 in their order, the copy gets
// the id after theirs, and every user keeps the same messages read and unread.
TEST_F(ForwardFileWork, AtTheIdLimitRenumbersFirstAndTheCopyIsUnreadForItsUser)
{
    ReadingOffice office({.users = {{"Ann", 32766}, {"Ben", 32766}},
                          .messages = {MessageFor("Ann", 32765), MessageFor("Ben", 32766), MessageFor("Ann", 32767)},
                          .counter = CounterFile(32767)});
    const ForwardOutcome outcome =
        ForwardMessage(office.Store(), ForwardRequest{.original = {2, RecordOf(MessageFor("Ann", 32767))},
                                                      .to = "Ben",
                                                      .time = "10:42 AM"});
    ASSERT_EQ(outcome.status, ForwardOutcome::Status::Forwarded);
    const std::vector<MessageRecord> stored = RecordsOf(office.Messages());
    ASSERT_EQ(stored.size(), 4u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].MessageId(), static_cast<std::int16_t>(i + 2));
    }
    EXPECT_TRUE(SameMessageRenumbered(stored[2], RecordOf(MessageFor("Ann", 32767))));
    EXPECT_TRUE(stored[3].ForUserIs("Ben"));
    EXPECT_EQ(stored[3].Text(), "Forwarded by Ann 10:42 AM\r\nMessage number 32767");
    EXPECT_EQ(CounterOf(office.Counter()), 5);
    // Ann had read up to 32766 (now 3), Ben too: the copy, 5, is above both.
    EXPECT_EQ(office.Users(), test::UserRecords({{"Ann", 3}, {"Ben", 3}}));
}

// A text of 256 characters, without a terminator, as another tool may write it: the copy
// carries the field byte for byte.
TEST_F(ForwardFileWork, AFullTextWithoutTerminatorGoesByteForByte)
{
    test::ExpectedMessage m = MessageFor("Ann", 4);
    Bytes record = m.Record();
    std::fill(record.begin() + MessageRecord::kTextAt,
              record.begin() + MessageRecord::kTextAt + MessageRecord::kTextWidth, std::uint8_t{'f'});
    ReadingOffice office({.users = {{"Ann", 1}, {"Ben", 1}}, .messages = {}, .counter = CounterFile(4)});
    test::WriteFileBytes(office.Path() / "message.dat", record);
    const ForwardOutcome outcome = ForwardMessage(
        office.Store(), ForwardRequest{.original = {0, RecordsOf(record).front()}, .to = "Ben", .time = "1:05 PM"});
    ASSERT_EQ(outcome.status, ForwardOutcome::Status::Forwarded);
    EXPECT_TRUE(outcome.text.headLeftOut);
    const std::vector<MessageRecord> stored = RecordsOf(office.Messages());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(std::equal(record.begin() + MessageRecord::kTextAt,
                           record.begin() + MessageRecord::kTextAt + MessageRecord::kTextWidth,
                           stored[1].Bytes().begin() + MessageRecord::kTextAt));
}

TEST_F(ForwardFileWork, WithEveryIdInUseStoresNothing)
{
    std::vector<test::ExpectedMessage> messages;
    for (int id = 2; id <= 32767; ++id) {
        test::ExpectedMessage m;
        m.forUser = "Ann";
        m.messageId = static_cast<std::int16_t>(id);
        messages.push_back(m);
    }
    ReadingOffice office({.users = {{"Ann", 1}, {"Ben", 1}}, .messages = messages, .counter = CounterFile(32767)});
    const Bytes before = office.Messages();
    MessageRecord original = RecordOf(messages[5]);
    const ForwardOutcome outcome = ForwardMessage(
        office.Store(), ForwardRequest{.original = {5, original}, .to = "Ben", .time = "10:42 AM"});
    EXPECT_EQ(outcome.status, ForwardOutcome::Status::Full);
    EXPECT_EQ(office.Messages(), before);
    EXPECT_EQ(office.Counter(), CounterFile(32767));
}

TEST_F(ForwardFileWork, ToARemovedUserOrOfAGoneMessageStoresNothing)
{
    ReadingOffice office({.users = {{"Ann", 1}, {" ", 1}}, .messages = {MessageFor("Ann", 4)}, .counter = CounterFile(4)});
    const Bytes before = office.Messages();
    ForwardRequest request{.original = {0, RecordOf(MessageFor("Ann", 4))}, .to = " ", .time = "10:42 AM"};
    EXPECT_EQ(ForwardMessage(office.Store(), request).status, ForwardOutcome::Status::NoSuchUser);
    request.to = "Ann";
    request.original = {0, RecordOf(MessageFor("Ann", 5))};
    EXPECT_EQ(ForwardMessage(office.Store(), request).status, ForwardOutcome::Status::OriginalGone);
    EXPECT_EQ(office.Messages(), before);
    EXPECT_EQ(office.Counter(), CounterFile(4));
}

}  // namespace
}  // namespace telvara
