// The reader's Forward: the chooser of the users with its note, the copy it stores byte for
// byte, Forward and Delete, a note too long for the text, and the checks made again at OK.

#include "another_desk.h"
#include "dialog_driver.h"
#include "folder_lock.h"
#include "message_box.h"
#include "file_bytes.h"
#include "forward_dialog.h"
#include "forward_test_support.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"
#include "user_pick_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace telvara {
namespace {

using test::AnswerChooser;
using test::Bytes;
using test::ChooserAnswer;
using test::Concat;
using test::CounterFile;
using test::ExpectedMessage;
using test::FixedClock;
using test::MessageFor;
using test::ModalAnswers;
using test::ReadingOffice;

// Must agree with the clock that Reader() passes in, 10:42 on the morning of 9 March 2026, since
// the expected head lines spell out this same time.
constexpr const char* kForwardTime = "10:42 AM";

// Ann's message 4 as another tool left it: bytes after the caller's terminator, and two
// boxes ticked.
Bytes OriginalRecord()
{
    ExpectedMessage m = MessageFor("Ann", 4, "Dana Cole");
    m.text = "Invoice 17 is wrong.\r\nCall before noon.";
    m.pleaseCall = 1;
    m.urgent = 1;
    Bytes record = m.Record();
    // Steps over the name and its terminator. "Dana Cole" has 9 characters, so the terminator is
    // at offset 9 of the field and the two stray bytes go to offsets 10 and 11. A copy rebuilt
    // from the parsed name would lose them, and the byte comparisons would then fail.
    const std::size_t afterCaller = MessageRecord::kCallerNameAt + m.callerName.size() + 1;
    record[afterCaller] = 'Q';
    record[afterCaller + 1] = 0x80;
    return record;
}

// The copy of the original for the user with the text, under the id: every other byte as the
// original has it.
Bytes CopyRecord(const std::string& to, const std::string& text, std::int16_t id)
{
    // Starts from the original's bytes and overwrites just three fields: the user, the text and
    // the id. The stray bytes and the ticked boxes therefore stay in the expected copy, and a
    // forward that dropped them would show up as a difference.
    Bytes copy = OriginalRecord();
    const Bytes forUser = test::TextField(to, MessageRecord::kForUserWidth);
    std::copy(forUser.begin(), forUser.end(), copy.begin() + MessageRecord::kForUserAt);
    const Bytes textField = test::TextField(text, MessageRecord::kTextWidth);
    std::copy(textField.begin(), textField.end(), copy.begin() + MessageRecord::kTextAt);
    const Bytes idField = test::Int16Field(id);
    std::copy(idField.begin(), idField.end(), copy.begin() + MessageRecord::kMessageIdAt);
    return copy;
}

// Has to stay equal to the text set in OriginalRecord(), because the expected copies append it to
// the head line. It is 39 characters long, the line break counting as 2, and the sums for the room
// left to a note rest on that length.
const std::string kOriginalText = "Invoice 17 is wrong.\r\nCall before noon.";

// Sets up an office where Ann has messages 4 and 6, Ben has 5, and a user record with a blank name
// stands for a removed user. The counter is at 6, so the first copy stored gets id 7. Tests open
// the reader with Reader(), queue their answers, press Forward and compare the files with
// Before().
class Forwarding : public test::ReaderTest {
protected:
    Forwarding()
        : office_({.users = {{"Ann", 1}, {"Ben", 1}, {" ", 1}, {"Cy", 1}},
                   .messages = {MessageFor("Ann", 4), MessageFor("Ben", 5), MessageFor("Ann", 6)},
                   .counter = CounterFile(6)})
    {
        // Replaces the file the office wrote from its message list, so that message 4 has the
        // stray bytes and ticked boxes of OriginalRecord(). It runs before a reader is opened, so
        // the reader finds this version.
        test::WriteFileBytes(office_.Path() / "message.dat", Before());
    }
    // The whole of message.dat at the start of a test. Comparing with it byte for byte shows that
    // a refused or cancelled forward changed nothing.
    static Bytes Before() { return Concat({OriginalRecord(), MessageFor("Ben", 5).Record(), MessageFor("Ann", 6).Record()}); }

    MessageReaderDialog* Reader()
    {
        // Opens above id 1, so Ann's first message on show is 4. The fixed clock makes the head
        // line's time predictable.
        MessageReaderDialog* reader =
            test::OpenReaderOn(office_.Store(), "Ann", 1, FixedClock(test::At(2026, 3, 9, 10, 42)));
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value, which a
        // function returning a pointer cannot do.
        EXPECT_EQ(reader->MessageOnShow(), std::optional<std::int16_t>(4));
        return reader;
    }

    ReadingOffice office_;
};

TEST_F(Forwarding, KeepsTheOriginalAndStoresTheCopyForTheChosenUserUnread)
{
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    QStringList lines;
    QString firstChosen;
    QString room;
    // Queued before Forward is pressed, since the chooser is answered while that press is being
    // handled. The hook reads the list, the choice and the room line while the chooser is still
    // open and the note is already typed, so the room line counts the note.
    AnswerChooser(answers, {.typed = {}, .note = "Ben handles invoices", .button = ui::kIdOk,
                            .before = [&](ForwardDialog& chooser) {
                                lines = test::Lines(chooser, ForwardDialog::kIdUsers);
                                firstChosen = test::ChosenLine(chooser);
                                room = test::ControlOf<QLabel>(chooser, ForwardDialog::kIdRoom)->text();
                            }});
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    // Stops here if the chooser never came up, as the captured values would then still be empty
    // and the checks below would mislead.
    ASSERT_TRUE(answers.AllUsed());
    // The users in file order without the removed one, the first other than Ann chosen.
    EXPECT_EQ(lines, (QStringList{"Ann", "Ben", "Cy"}));
    EXPECT_EQ(firstChosen, QStringLiteral("Ben"));
    const std::string head = "Forwarded by Ann 10:42 AM: Ben handles invoices\r\n";
    // The head is 25 characters, ": " 2, the note 20 and the line break 2, together 49. With the
    // original's 39 that leaves 255 - 49 - 39 = 167 more characters.
    EXPECT_EQ(room.toStdString(), std::to_string(255 - head.size() - kOriginalText.size()) +
                                      " more characters of the note fit.");

    // The old records stay as they were and the copy is appended after them, with the id one above
    // the old counter of 6.
    EXPECT_EQ(office_.Messages(), Concat({Before(), CopyRecord("Ben", head + kOriginalText, 7)}));
    EXPECT_EQ(office_.Counter(), CounterFile(7));
    // Ann has read 4; Ben has read nothing, so the copy is waiting for him.
    EXPECT_EQ(office_.Users(), test::UserRecords({{"Ann", 4}, {"Ben", 1}, {" ", 1}, {"Cy", 1}}));
    EXPECT_EQ(reader->MessageOnShow(), std::optional<std::int16_t>(4));

    // Ben's reader opens on his own message first, then the forwarded one.
    test::PickWindow pick(office_.Store());
    pick.Choose(1);
    MessageReaderDialog* bens = pick.ReadByName();
    ASSERT_NE(bens, nullptr);
    EXPECT_EQ(bens->MessageOnShow(), std::optional<std::int16_t>(5));
    // Next skips message 6, which is Ann's, and goes from 5 straight to the copy.
    test::PressIn(*bens, MessageReaderDialog::kIdNext);
    EXPECT_EQ(bens->MessageOnShow(), std::optional<std::int16_t>(7));
    EXPECT_EQ(test::ShownBy(*bens).text, head + kOriginalText);
    EXPECT_EQ(test::ShownBy(*bens).callerName, "Dana Cole");
    EXPECT_TRUE(test::ShownBy(*bens).pleaseCall);
    EXPECT_TRUE(test::ShownBy(*bens).urgent);
}

TEST_F(Forwarding, TypeAheadFindsTheNameAndForwardAndDeleteMovesTheMessage)
{
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    QString chosen;
    // The chooser opens on Ben, so landing on Cy shows that the typed letter moved the line. A
    // lower-case "c" is enough to find "Cy".
    AnswerChooser(answers, {.typed = "c", .note = {}, .button = ForwardDialog::kIdForwardAndDelete,
                            .before = [&](ForwardDialog& chooser) { chosen = test::ChosenLine(chooser); }});
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(chosen, QStringLiteral("Cy"));
    // Message 4 is gone from the front, and its copy stands at the end behind 5 and 6 rather than
    // in the old place.
    EXPECT_EQ(office_.Messages(),
              Concat({MessageFor("Ben", 5).Record(), MessageFor("Ann", 6).Record(),
                      CopyRecord("Cy", "Forwarded by Ann 10:42 AM\r\n" + kOriginalText, 7)}));
    EXPECT_EQ(office_.Counter(), CounterFile(7));
    // As after a Delete: Ann's next message.
    EXPECT_EQ(reader->MessageOnShow(), std::optional<std::int16_t>(6));
    EXPECT_FALSE(std::filesystem::exists(office_.Path() / "tempmess.dat"));
}

TEST_F(Forwarding, ForwardAndDeleteOfTheUsersLastMessageEmptiesTheReader)
{
    // Leaves out message 6, so that 4 is the only message Ann has and deleting it leaves her
    // reader with nothing to show.
    test::WriteFileBytes(office_.Path() / "message.dat", Concat({OriginalRecord(), MessageFor("Ben", 5).Record()}));
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    AnswerChooser(answers, {.button = ForwardDialog::kIdForwardAndDelete});
    // Answers are used in the order they are queued: first the chooser, then the box that tells of
    // the last message.
    const auto last = answers.PressInBox(QMessageBox::Ok);
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(last->text, QStringLiteral("Last Message Deleted From File"));
    EXPECT_EQ(office_.Messages(),
              Concat({MessageFor("Ben", 5).Record(), CopyRecord("Ben", "Forwarded by Ann 10:42 AM\r\n" + kOriginalText, 7)}));
    EXPECT_EQ(test::ShownBy(*reader), test::kNothingShown);

    // With nothing on show there is nothing to forward or send.
    const auto nothing = answers.PressInBox(QMessageBox::Ok);
    // Each box is answered by the entry queued just before its press. The AllUsed() check after
    // both presses fails if either button stayed silent.
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    const auto nothingToSend = answers.PressInBox(QMessageBox::Ok);
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(nothing->text, QStringLiteral("No message is shown, so there is nothing to forward."));
    EXPECT_EQ(nothingToSend->text, QStringLiteral("No message is shown, so there is nothing to send."));
}

// A note longer than the text leaves room for: the line under it says so as it is typed, and
// OK asks before the note is cut. No stores nothing; Yes stores the note cut.
TEST_F(Forwarding, ANoteThatDoesNotFitIsToldAndAskedAboutBeforeItIsCut)
{
    const std::string head = "Forwarded by Ann 10:42 AM: ";
    // Head and ": " take 27 characters, the line break 2 and the original 39, so 255 - 27 - 2 - 39
    // = 187 characters of the note fit. The note is made 5 longer, 192.
    const std::size_t fits = 255 - head.size() - 2 - kOriginalText.size();
    const QString note = QString(static_cast<int>(fits) + 5, QLatin1Char('n'));
    // No comes first because it leaves the files untouched. After a Yes the folder would already
    // hold a copy with id 7, and the comparison with Before() in the No round would fail.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        MessageReaderDialog* reader = Reader();
        ModalAnswers answers;
        QString room;
        QPointer<ForwardDialog> open;
        AnswerChooser(answers, {.note = note, .before = [&](ForwardDialog& chooser) {
                                    room = test::ControlOf<QLabel>(chooser, ForwardDialog::kIdRoom)->text();
                                    open = &chooser;
                                }});
        const auto question = answers.Then([&](QWidget* box) {
            auto* asked = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(asked, nullptr);
            asked->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            // Only No leaves the chooser open. The cancel goes through a zero timer so that it
            // runs from the event loop, once this answer has returned, and not from within the
            // question box's own handling.
            if (!yes) {
                // Still open after No, with the note as typed: Cancel it.
                QTimer::singleShot(0, [&open] {
                    // A QPointer turns null when its dialog is destroyed, so a chooser that closed
                    // by mistake fails the check here instead of being reached through a dangling
                    // pointer.
                    ASSERT_TRUE(open);
                    open->Command(ui::kIdCancel);
                });
            }
        });
        test::PressIn(*reader, MessageReaderDialog::kIdForward);
        ASSERT_TRUE(answers.AllUsed());
        EXPECT_EQ(room.toStdString(),
                  "Only the first " + std::to_string(fits) + " characters of the note fit beside the message's text.");
        EXPECT_TRUE(question->text.startsWith(QStringLiteral("Only the first %1 characters of the note fit").arg(fits)));
        EXPECT_EQ(question->buttons, (QStringList{"Yes", "No"}));
        if (yes) {
            // The stored text fills the limit exactly: 27 + 187 + 2 + 39 = 255. The cut falls on
            // the note, and the original follows whole.
            EXPECT_EQ(office_.Messages(),
                      Concat({Before(), CopyRecord("Ben", head + std::string(fits, 'n') + "\r\n" + kOriginalText, 7)}));
        } else {
            EXPECT_EQ(office_.Messages(), Before());
            EXPECT_EQ(office_.Counter(), CounterFile(6));
        }
        // Closes this round's reader and lets pending events run, so that the next round starts
        // with a reader of its own.
        reader->Command(MessageReaderDialog::kIdQuit);
        test::Settle();
    }
}

// Between the opening of the chooser and OK, another desk removed the chosen user: a box,
// nothing stored, and the chooser stays for another choice.
TEST_F(Forwarding, ARecipientRemovedMeanwhileIsRefusedAndTheChooserStays)
{
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    QPointer<ForwardDialog> open;
    // Rewrites user.dat while the chooser still lists Ben, who is chosen by default. His name
    // becomes blank, as for the removed user, so the list on screen no longer matches the file
    // when OK is pressed.
    AnswerChooser(answers, {.before = [&](ForwardDialog& chooser) {
                                open = &chooser;
                                test::WriteFileBytes(office_.Path() / "user.dat",
                                                     test::UserRecords({{"Ann", 4}, {" ", 1}, {" ", 1}, {"Cy", 1}}));
                            }});
    const auto refused = answers.Then([&](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        // Cancels the chooser after the box has been answered. Without this the chooser would stay
        // open and the press of Forward below would not return.
        QTimer::singleShot(0, [&open] {
            ASSERT_TRUE(open) << "the chooser closed";
            open->Command(ui::kIdCancel);
        });
    });
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(refused->text, QStringLiteral("Ben is no longer in the list of users. Choose another name."));
    EXPECT_EQ(office_.Messages(), Before());
    EXPECT_EQ(office_.Counter(), CounterFile(6));
}

// Another desk deleted the message meanwhile: nothing is forwarded, and the chooser closes.
TEST_F(Forwarding, AMessageDeletedMeanwhileIsNotForwarded)
{
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    const Bytes without = Concat({MessageFor("Ben", 5).Record(), MessageFor("Ann", 6).Record()});
    // The message vanishes from the file after the chooser has opened, so the reader and the
    // chooser still hold a record that is no longer there. Forward and Delete is the harder case,
    // as it must also not delete another message in its place.
    AnswerChooser(answers, {.button = ForwardDialog::kIdForwardAndDelete, .before = [&](ForwardDialog&) {
                                test::WriteFileBytes(office_.Path() / "message.dat", without);
                            }});
    const auto gone = answers.PressInBox(QMessageBox::Ok);
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(gone->text, QStringLiteral("This message was deleted meanwhile, at another window or desk, so it cannot be forwarded."));
    EXPECT_EQ(office_.Messages(), without);
    EXPECT_EQ(office_.Counter(), CounterFile(6));
    // Choosing another user could not help here, so the chooser closes, unlike when the recipient
    // was removed.
    EXPECT_TRUE(test::OpenDialogsOf<ForwardDialog>().empty());
}

// Another desk holds the folder at OK: the box says so, nothing is stored, and the chooser
// stays with what was typed, so that pressing Forward again works.
TEST_F(Forwarding, ABusyFolderIsToldAndTheChooserStaysForAnotherTry)
{
    MessageReaderDialog* reader = Reader();
    // Shortens the wait for the folder, so that the busy box comes up quickly. The setting
    // outlives the test unless it is reset.
    lock_wait::SetTimes(std::chrono::milliseconds(100), std::chrono::milliseconds(20));
    // An optional, so that the other desk's hold can begin and end at chosen moments: emplace()
    // takes it and reset() gives it up.
    std::optional<test::ExclusiveAtAnotherDesk> other;
    QPointer<ForwardDialog> open;
    ModalAnswers answers;
    AnswerChooser(answers, {.note = "try again", .before = [&](ForwardDialog& chooser) {
                                open = &chooser;
                                // Taken only now, after the reader and the chooser have opened, so
                                // that it is OK that meets the busy folder and not an earlier
                                // step.
                                other.emplace();
                            }});
    const auto busy = answers.Then([&](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        // Runs after the busy box is answered: checks that nothing was stored, frees the folder
        // and presses OK again. No further answer is queued, because this second press should
        // bring up no box.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(open) << "the chooser closed";
            EXPECT_EQ(office_.Messages(), Before());
            other.reset();
            test::ControlOf<QPushButton>(*open, ui::kIdOk)->click();
        });
    });
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    // Stands before the ASSERT below, which leaves the test at once when it fails and would let
    // the short times carry over into later tests.
    lock_wait::Reset();
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(busy->text.toStdString(), std::string(ui::kFolderBusyText));
    // The note was typed only once, so its presence in the copy shows that the chooser kept it
    // through the refused try.
    EXPECT_EQ(office_.Messages(),
              Concat({Before(), CopyRecord("Ben", "Forwarded by Ann 10:42 AM: try again\r\n" + kOriginalText, 7)}));
}

TEST_F(Forwarding, CancelStoresNothing)
{
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    AnswerChooser(answers, {.note = "never mind", .button = ui::kIdCancel});
    test::PressIn(*reader, MessageReaderDialog::kIdForward);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(office_.Messages(), Before());
    EXPECT_EQ(office_.Counter(), CounterFile(6));
}

// The last id handed out: the first forward renumbers the messages; the reader follows the
// new numbering, so that a second forward, with deleting, still finds its message.
TEST(ForwardingAtTheIdLimit, RenumbersAndTheReaderFollows)
{
    test::StopCatcher stops;
    // 32767 is the largest 16-bit id, so no id is left above the counter, although ids below these
    // three messages are free.
    ReadingOffice office({.users = {{"Ann", 1}, {"Ben", 1}},
                          .messages = {MessageFor("Ben", 32765), MessageFor("Ann", 32766), MessageFor("Ann", 32767)},
                          .counter = CounterFile(32767)});
    MessageReaderDialog* reader = test::OpenReaderOn(office.Store(), "Ann", 32765, FixedClock(test::At(2026, 3, 9, 9, 5)));
    ASSERT_EQ(reader->MessageOnShow(), std::optional<std::int16_t>(32766));
    // The first round renumbers the messages to 2, 3 and 4 and stores its copy as 5. The second
    // must find Ann's message under its new id 3, delete it and store the copy as 6.
    for (const int button : {ui::kIdOk, ForwardDialog::kIdForwardAndDelete}) {
        ModalAnswers answers;
        AnswerChooser(answers, {.button = button});
        test::PressIn(*reader, MessageReaderDialog::kIdForward);
        ASSERT_TRUE(answers.AllUsed());
    }
    // Gives the message as its copy should read: the head line in front, the new user and the new
    // id. The clock's 9:05 is written without a leading zero.
    auto moved = [](ExpectedMessage m, const std::string& to, std::int16_t id) {
        m.text = "Forwarded by Ann 9:05 AM\r\n" + m.text;
        m.forUser = to;
        m.messageId = id;
        return m;
    };
    auto renumbered = [](ExpectedMessage m, std::int16_t id) {
        m.messageId = id;
        return m;
    };
    // Id 3 is missing because the second round deleted that message. Both copies come from it, one
    // from each round.
    EXPECT_EQ(office.Messages(), test::MessageRecords({renumbered(MessageFor("Ben", 32765), 2),
                                                       renumbered(MessageFor("Ann", 32767), 4),
                                                       moved(MessageFor("Ann", 32766), "Ben", 5),
                                                       moved(MessageFor("Ann", 32766), "Ben", 6)}));
    EXPECT_EQ(office.Counter(), CounterFile(6));
    // Ann's next message, in the new numbering.
    EXPECT_EQ(reader->MessageOnShow(), std::optional<std::int16_t>(4));
    // This test does not use the Forwarding fixture, so it closes its windows itself while the
    // office they read from still exists.
    test::CloseAllDialogs();
}

TEST_F(Forwarding, TheReadersButtonsSayWhatTheyDoAndWithWhichKey)
{
    MessageReaderDialog* reader = Reader();
    EXPECT_EQ(test::ControlOf<QPushButton>(*reader, MessageReaderDialog::kIdForward)->toolTip(),
              QStringLiteral("Forward to another user (Alt+O)"));
    EXPECT_EQ(test::ControlOf<QPushButton>(*reader, MessageReaderDialog::kIdSendByMail)->toolTip(),
              QStringLiteral("Send by e-mail (Alt+E)"));
    ModalAnswers answers;
    AnswerChooser(answers, {.button = ui::kIdCancel});
    // Qt delivers a window's shortcuts only while that window is active, so the key press below
    // would do nothing without this.
    ASSERT_TRUE(test::ShowActive(reader));
    QTest::keyClick(reader, Qt::Key_O, Qt::AltModifier);
    // Waits up to 5 seconds for the chooser to be answered, since the key press may be handled
    // only once the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.AllUsed(); }, 5000));
}

}  // namespace
}  // namespace telvara
