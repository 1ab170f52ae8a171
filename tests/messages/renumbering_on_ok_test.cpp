#include "dialog_driver.h"
#include "journal_bytes.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::Concat;
using test::CounterFile;
using test::ExpectedMessage;
using test::Int16Field;
using test::MessageFor;
using test::MessageRecords;
using test::ModalAnswers;
using test::PressIn;
using test::ReadingOffice;
using test::Shown;
using test::ShownBy;
using test::ShownFor;
using test::UserRecords;

namespace fs = std::filesystem;

// An office whose last id is used: ids with gaps, in file order
//   0 Ann 5, 1 Bob 9, 2 Ann 10, 3 Cy 17, 4 Ann 30000, 5 Bob 32767,
// and users who have read up to a stored message (Ann, 9), between two (Bob, 12) and
// nothing (Cy, 1).
const std::vector<ExpectedMessage> kUsedUp{MessageFor("Ann", 5),  MessageFor("Bob", 9),
                                           MessageFor("Ann", 10), MessageFor("Cy", 17),
                                           MessageFor("Ann", 30000), MessageFor("Bob", 32767)};
const std::vector<test::UserEntry> kUsedUpUsers{{"Ann", 9}, {"Bob", 12}, {"Cy", 1}};

ReadingOffice::Files UsedUpFiles()
{
    return {.users = kUsedUpUsers, .messages = kUsedUp, .counter = CounterFile(32767)};
}

// The message at the place in kUsedUp, under its id after the renumbering (2 from place 0).
ExpectedMessage Renumbered(std::size_t place)
{
    ExpectedMessage m = kUsedUp[place];
    m.messageId = static_cast<std::int16_t>(2 + place);
    return m;
}

// What Message Entry stores for Ann (its first line) with only the caller typed.
ExpectedMessage TakenForAnn(std::int16_t id)
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.callerName = "Dana Cole";
    m.time = test::kOpeningTime;
    m.date = test::kOpeningDate;
    m.messageId = id;
    return m;
}

// Message Entry on this desk: the caller typed, OK pressed; true when it stored and closed.
bool TakeMessageHere(DataStore& store)
{
    test::EntryWindow entry(store, test::FixedClock(test::kOpening));
    if (test::FocusOn(*entry, MessageEntryDialog::kIdCallerName) == nullptr) {
        return false;
    }
    test::TypeIntoFocus("Dana Cole");
    test::EveryBoxAnswered boxes;
    Click(*entry, ui::kIdOk);
    return !entry.StillOpen() && boxes.seen.empty();
}

// Message Entry at another desk: another process on the folder types the caller and
// presses OK; its exit code (0: stored).
int TakeMessageAtAnotherDesk(const fs::path& folder)
{
    QProcess desk;
    desk.start(QString::fromLocal8Bit(ENTRY_OK_DRIVER), {QString::fromStdString(folder.string())});
    if (!desk.waitForFinished(120'000)) {
        desk.kill();
        desk.waitForFinished();
        return -1;
    }
    return desk.exitStatus() == QProcess::NormalExit ? desk.exitCode() : -2;
}

// A reader's button pressed where no box may come; one that comes is answered and fails
// the test instead of waiting.
void Press(MessageReaderDialog& reader, int id)
{
    test::EveryBoxAnswered boxes;
    PressIn(reader, id);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{});
}

MessageReaderDialog* OpenReaderFor(DataStore& store, int line)
{
    test::PickWindow pick(store);
    pick.Choose(line);
    return pick.ReadByName();
}

// Next pressed until the box says the last message was passed: what the reader showed,
// the message it opened on first.
std::vector<Shown> ReadToTheEnd(MessageReaderDialog& reader)
{
    std::vector<Shown> shown{ShownBy(reader)};
    for (int step = 0; step < 20; ++step) {
        test::EveryBoxAnswered boxes;
        PressIn(reader, MessageReaderDialog::kIdNext);
        test::Settle();
        if (!boxes.seen.empty()) {
            EXPECT_EQ(boxes.seen, std::vector<std::string>{"Last Message in File"});
            break;
        }
        shown.push_back(ShownBy(reader));
    }
    return shown;
}

// Each user's reading by name from the selection, to the end: the unread messages in order.
std::vector<std::vector<Shown>> EveryUsersUnread(DataStore& store)
{
    std::vector<std::vector<Shown>> unread;
    for (int line = 0; line < static_cast<int>(kUsedUpUsers.size()); ++line) {
        MessageReaderDialog* reader = OpenReaderFor(store, line);
        unread.push_back(reader ? ReadToTheEnd(*reader) : std::vector<Shown>{});
        test::CloseAllDialogs();
    }
    return unread;
}

using RenumberingOnOk = test::ReaderTest;

TEST_F(RenumberingOnOk, OkAtTheLastIdRenumbersThenStoresTheMessageUnderTheNextId)
{
    ReadingOffice office(UsedUpFiles());
    ASSERT_TRUE(TakeMessageHere(office.Store()));

    EXPECT_EQ(office.Messages(), MessageRecords({Renumbered(0), Renumbered(1), Renumbered(2), Renumbered(3),
                                                 Renumbered(4), Renumbered(5), TakenForAnn(8)}));
    // Ann had read up to old 9 (new 3), Bob up to old 10 (new 4), Cy nothing.
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 3}, {"Bob", 4}, {"Cy", 1}}));
    EXPECT_EQ(office.Counter(), CounterFile(8));
    const Bytes journal =
        test::JournalBytes(1, MessageRecords(kUsedUp),
                           MessageRecords({Renumbered(0), Renumbered(1), Renumbered(2), Renumbered(3), Renumbered(4),
                                           Renumbered(5)}),
                           {5, 9, 10, 17, 30000, 32767}, {9, 12, 1});
    EXPECT_EQ(test::ReadFileBytes(office.Path() / "renumber.dat"), journal);
    for (const char* scratch : {"renumber.jnl", "renumber.tmp", "tempmess.dat", "tempuser.dat"}) {
        EXPECT_FALSE(fs::exists(office.Path() / scratch)) << scratch;
    }

    // The next OK takes the next id, without another renumbering.
    ASSERT_TRUE(TakeMessageHere(office.Store()));
    EXPECT_EQ(office.Counter(), CounterFile(9));
    EXPECT_EQ(test::ReadFileBytes(office.Path() / "renumber.dat"), journal);
}

// Every user's readers show the same unread messages as without the renumbering, the new
// message added at the end of Ann's.
TEST_F(RenumberingOnOk, EveryUserReadsTheSameUnreadMessagesAfterIt)
{
    std::vector<std::vector<Shown>> before;
    {
        ReadingOffice office(UsedUpFiles());
        before = EveryUsersUnread(office.Store());
    }
    ASSERT_EQ(before, (std::vector<std::vector<Shown>>{{ShownFor(kUsedUp[2]), ShownFor(kUsedUp[4])},
                                                       {ShownFor(kUsedUp[5])},
                                                       {ShownFor(kUsedUp[3])}}));

    ReadingOffice office(UsedUpFiles());
    ASSERT_TRUE(TakeMessageHere(office.Store()));
    std::vector<std::vector<Shown>> after = EveryUsersUnread(office.Store());
    std::vector<std::vector<Shown>> expected = before;
    expected[0].push_back(ShownFor(TakenForAnn(8)));
    EXPECT_EQ(after, expected);
    // Read to the end, each user's LastReadId is the id of the last message they read.
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 8}, {"Bob", 7}, {"Cy", 5}}));
}

// A reader stays open on Ann's message while another desk presses OK at the last id. Its
// Next, Previous and Delete act on the messages they would have acted on without it.
TEST_F(RenumberingOnOk, AnOpenReaderGoesOnFromTheSameMessageAfterARenumberingAtAnotherDesk)
{
    ReadingOffice office(UsedUpFiles());
    MessageReaderDialog* reader = OpenReaderFor(office.Store(), 0);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(ShownBy(*reader), ShownFor(kUsedUp[2]));

    ASSERT_EQ(TakeMessageAtAnotherDesk(office.Path()), 0);
    ASSERT_EQ(office.Counter(), CounterFile(8)) << "the other desk renumbered";
    // The other desk renumbered Ann's LastReadId 10 (the reader's opening marked it) to 4.
    ASSERT_EQ(office.Users(), UserRecords({{"Ann", 4}, {"Bob", 4}, {"Cy", 1}}));
    EXPECT_EQ(ShownBy(*reader), ShownFor(kUsedUp[2])) << "the reader keeps its message on show";

    Press(*reader, MessageReaderDialog::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(kUsedUp[4]));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 6}, {"Bob", 4}, {"Cy", 1}}));

    Press(*reader, MessageReaderDialog::kIdPrevious);
    EXPECT_EQ(ShownBy(*reader), ShownFor(kUsedUp[2]));
    Press(*reader, MessageReaderDialog::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(kUsedUp[4]));

    // Delete takes out the message on show (old 30000) and shows Ann's next: the new one.
    Press(*reader, MessageReaderDialog::kIdDelete);
    EXPECT_EQ(ShownBy(*reader), ShownFor(TakenForAnn(8)));
    EXPECT_EQ(office.Messages(), MessageRecords({Renumbered(0), Renumbered(1), Renumbered(2), Renumbered(3),
                                                 Renumbered(5), TakenForAnn(8)}));
    {
        ModalAnswers answers;
        const auto box = answers.PressInBox(QMessageBox::Ok);
        PressIn(*reader, MessageReaderDialog::kIdNext);
        EXPECT_EQ(box->text, "Last Message in File");
    }
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 6}, {"Bob", 4}, {"Cy", 1}}));
    EXPECT_EQ(office.Counter(), CounterFile(8));
}

// Two renumberings while a reader is open, the second after a message before the one on
// show went: no record maps the reader's ids any more, and it finds its message by content.
TEST_F(RenumberingOnOk, AReaderFindsItsMessageByContentAfterTwoRenumberings)
{
    ReadingOffice office(UsedUpFiles());
    MessageReaderDialog* ann = OpenReaderFor(office.Store(), 0);
    ASSERT_NE(ann, nullptr);
    ASSERT_EQ(ShownBy(*ann), ShownFor(kUsedUp[2]));

    ASSERT_TRUE(TakeMessageHere(office.Store()));
    // Bob's reader takes out Bob's first message (place 1), then the counter is used up
    // again.
    MessageReaderDialog* bob = ui::OpenDialog<MessageReaderDialog>(office.Store(), ReaderState{"Bob", 1, "", false});
    ASSERT_EQ(ShownBy(*bob), ShownFor(kUsedUp[1]));
    Press(*bob, MessageReaderDialog::kIdDelete);
    test::WriteFileBytes(office.Path() / "msgid.dat", CounterFile(32767));
    ASSERT_TRUE(TakeMessageHere(office.Store()));
    const Bytes record = test::ReadFileBytes(office.Path() / "renumber.dat");
    ASSERT_GE(record.size(), 2U);
    ASSERT_EQ(Bytes(record.begin(), record.begin() + 2), Int16Field(2)) << "the second renumbering";

    ExpectedMessage second = TakenForAnn(7);
    ExpectedMessage first = TakenForAnn(6);
    std::vector<ExpectedMessage> now{kUsedUp[0], kUsedUp[2], kUsedUp[3], kUsedUp[4], kUsedUp[5], first, second};
    for (std::size_t i = 0; i < now.size(); ++i) {
        now[i].messageId = static_cast<std::int16_t>(2 + i);
    }
    ASSERT_EQ(office.Messages(), MessageRecords(now));

    Press(*ann, MessageReaderDialog::kIdNext);
    EXPECT_EQ(ShownBy(*ann), ShownFor(kUsedUp[4]));
    Press(*ann, MessageReaderDialog::kIdNext);
    EXPECT_EQ(ShownBy(*ann), ShownFor(first));
    Press(*ann, MessageReaderDialog::kIdPrevious);
    EXPECT_EQ(ShownBy(*ann), ShownFor(kUsedUp[4]));
}

// Another reader deleted the message on show and the one before it: Next shows the message
// that followed it, not the one after that, and Previous the one before it, not the later
// message that now stands at its old place.
TEST_F(RenumberingOnOk, NextAndPreviousAfterTheMessageOnShowAndOneBeforeItWereDeletedElsewhere)
{
    std::vector<ExpectedMessage> messages;
    for (std::int16_t id = 2; id <= 6; ++id) {
        messages.push_back(MessageFor("Ann", id));
    }
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages, .counter = CounterFile(6)});
    MessageReaderDialog* first = ui::OpenDialog<MessageReaderDialog>(office.Store(), ReaderState{"Ann", 3, "", false});
    ASSERT_EQ(ShownBy(*first), ShownFor(messages[2]));
    MessageReaderDialog* back = ui::OpenDialog<MessageReaderDialog>(office.Store(), ReaderState{"Ann", 3, "", false});
    ASSERT_EQ(ShownBy(*back), ShownFor(messages[2]));
    MessageReaderDialog* second = ui::OpenDialog<MessageReaderDialog>(office.Store(), ReaderState{"Ann", 2, "", false});
    ASSERT_EQ(ShownBy(*second), ShownFor(messages[1]));
    Press(*second, MessageReaderDialog::kIdDelete);
    ASSERT_EQ(ShownBy(*second), ShownFor(messages[2]));
    Press(*second, MessageReaderDialog::kIdDelete);
    ASSERT_EQ(office.Messages(), MessageRecords({messages[0], messages[3], messages[4]}));

    Press(*back, MessageReaderDialog::kIdPrevious);
    EXPECT_EQ(ShownBy(*back), ShownFor(messages[0]));

    Press(*first, MessageReaderDialog::kIdNext);
    EXPECT_EQ(ShownBy(*first), ShownFor(messages[3]));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 5}}));
    Press(*first, MessageReaderDialog::kIdNext);
    EXPECT_EQ(ShownBy(*first), ShownFor(messages[4]));
}

}  // namespace
}  // namespace telvara
