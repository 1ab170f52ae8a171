/*
 * Exercises the Name Search window from its template to the readers it opens: the list filled from
 * user.dat, OK for a user's unread messages, Find for one caller's messages, and the ways of
 * closing it. A typical test builds an office from user and message records, opens the window on
 * its store, queues answers for the boxes to come, presses a button and compares the displays and
 * user.dat with expected values. A press yields the reader it opened, or null if none stays open.
 * Reading by user moves that user's last read id, so the order of presses within a test matters.
 */
#include "dialog_driver.h"
#include "dialog_template.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Lines;
using test::MessageFor;
using test::ModalAnswers;
using test::PickWindow;
using test::ReadingOffice;
using test::ShownBy;
using test::ShownFor;
using test::UserEntry;
using test::UserRecords;

using ReaderSelection = test::ReaderTest;

// A plain TEST, since it loads the template alone and needs neither an office nor an open window.
TEST(ReaderSelectionTemplate, HoldsEveryControlTheWindowUsesWithItsKind)
{
    const ui::DialogTemplate dialog6 = ui::LoadDialogTemplate(UserPickDialog::kTemplate);
    EXPECT_EQ(dialog6.caption, "Name Search");
    struct Bound {
        int id;
        ui::ControlKind kind;
        const char* text;
    };
    for (const Bound& b : std::vector<Bound>{{UserPickDialog::kIdUsers, ui::ControlKind::ListBox, ""},
                                             {UserPickDialog::kIdOk, ui::ControlKind::PushButton, "&OK"},
                                             {ui::kIdCancel, ui::ControlKind::PushButton, "&Cancel"},
                                             {UserPickDialog::kIdFind, ui::ControlKind::PushButton, "Find"},
                                             {175, ui::ControlKind::Static, " Your Name:"}}) {
        // Id and kind must both match, so a control with the right id but the wrong kind counts as
        // not found.
        const auto found = std::find_if(dialog6.controls.begin(), dialog6.controls.end(),
                                        [&](const ui::ControlTemplate& c) { return c.id == b.id && c.kind == b.kind; });
        // Has to be an ASSERT: the checks below dereference the iterator, which must not be the
        // end.
        ASSERT_NE(found, dialog6.controls.end()) << "control " << b.id;
        EXPECT_EQ(found->text, b.text) << "control " << b.id;
        if (b.id == UserPickDialog::kIdOk) {
            EXPECT_TRUE(found->isDefault);
        }
        if (b.id == UserPickDialog::kIdUsers) {
            // An unsorted list keeps the file order, which the row numbers given to Choose in
            // later tests count on.
            EXPECT_FALSE(found->sorted);
            EXPECT_TRUE(found->verticalScroll);
        }
    }
}

TEST_F(ReaderSelection, ListsTheUsersInFileOrderWithoutTheRemovedOnesAndSelectsTheFirst)
{
    // A name of one space marks a removed user, so four of the six records are listed. Their order
    // is not alphabetical, with or without regard to case, so a sorted list would fail.
    ReadingOffice office({.users = {{" "}, {"Cy"}, {"Ann"}, {" "}, {"bob"}, {"Ann Lee"}}});
    PickWindow pick(office.Store());
    EXPECT_EQ(pick->windowTitle(), "Name Search");
    EXPECT_EQ(Lines(*pick, UserPickDialog::kIdUsers), (QStringList{"Cy", "Ann", "bob", "Ann Lee"}));
    EXPECT_EQ(test::ControlOf<QListWidget>(*pick, UserPickDialog::kIdUsers)->currentRow(), 0);
    EXPECT_EQ(test::ControlOf<QListWidget>(*pick, UserPickDialog::kIdUsers)->selectedItems().size(), 1);
}

TEST_F(ReaderSelection, WithNoUserToListOkOpensAReaderThatClosesAtOnceAndSaysSo)
{
    // Covers both ways to an empty list: no records at all, and records that are all removed.
    for (const std::vector<UserEntry>& users : {std::vector<UserEntry>{}, std::vector<UserEntry>{{" "}, {" "}}}) {
        SCOPED_TRACE(std::to_string(users.size()) + " records in user.dat");
        // The messages to a blank and to an empty name are bait: a reader that took the missing
        // choice for such a name could find one of them instead of closing.
        ReadingOffice office({.users = users, .messages = {MessageFor("Ann", 2), MessageFor(" ", 3), MessageFor("", 4)}});
        PickWindow pick(office.Store());
        EXPECT_TRUE(Lines(*pick, UserPickDialog::kIdUsers).isEmpty());
        ModalAnswers answers;
        const auto box = answers.PressInBox(QMessageBox::Ok);
        EXPECT_EQ(pick.ReadByName(), nullptr);
        EXPECT_EQ(box->text, "No Messages found");
        EXPECT_EQ(box->caption, "No Matches");
        EXPECT_EQ(box->buttons, QStringList{"OK"});
        EXPECT_TRUE(box->ownerModalOnly);
        EXPECT_TRUE(test::OpenReaders().empty());
        EXPECT_TRUE(pick->isVisible());
        EXPECT_EQ(office.Users(), UserRecords(users));
    }
}

// OK reads the chosen user's messages above that user's LastReadId; of two records with
// the name, the last one's counts.
TEST_F(ReaderSelection, OkOpensAReaderFromTheLastRecordOfTheNameAndStaysOpen)
{
    // Bob's records disagree: above 5 the next message is 6, above 9 it is 10. Only the last
    // record leads to the 10 expected below.
    ReadingOffice office({.users = {{"Ann", 1}, {"Bob", 5}, {"Bob", 9}},
                          .messages = {MessageFor("Bob", 4), MessageFor("Bob", 6), MessageFor("Ann", 8),
                                       MessageFor("Bob", 10)}});
    PickWindow pick(office.Store());
    // Row 1 is the first Bob, the one holding 5, so the result also shows that the name is looked
    // up again rather than the row's own record used.
    pick.Choose(1);
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Bob", 10)));
    EXPECT_EQ(reader->State().CurrentUser, "Bob");
    EXPECT_EQ(reader->State().CurrentId, 10);
    EXPECT_FALSE(reader->State().SearchActive);
    EXPECT_TRUE(pick->isVisible());
    EXPECT_EQ(reader->parentWidget(), nullptr);
    // Both of Bob's records now hold the id shown.
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 1}, {"Bob", 10}, {"Bob", 10}}));
}

TEST_F(ReaderSelection, EachOkOpensOneMoreReaderEachWithItsOwnUser)
{
    ReadingOffice office({.users = {{"Ann"}, {"Bob"}},
                          .messages = {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Ann", 4)}});
    PickWindow pick(office.Store());
    // No Choose is needed here, as the window opens with row 0 selected.
    MessageReaderDialog* ann = pick.ReadByName();
    pick.Choose(1);
    MessageReaderDialog* bob = pick.ReadByName();
    // The comma makes the choice of row 0 happen before the press; Bob's row is still selected at
    // this point.
    MessageReaderDialog* annAgain = (pick.Choose(0), pick.ReadByName());
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(annAgain, nullptr);
    EXPECT_EQ(test::OpenReaders().size(), 3u);
    EXPECT_EQ(ShownBy(*ann), ShownFor(MessageFor("Ann", 2)));
    EXPECT_EQ(ShownBy(*bob), ShownFor(MessageFor("Bob", 3)));
    // The first reader marked 2 read, so the third opens on Ann's next unread message.
    EXPECT_EQ(ShownBy(*annAgain), ShownFor(MessageFor("Ann", 4)));
}

// The list is filled when the window opens; a user removed in Setup afterwards is no longer
// found, and the reader for that name closes at once.
TEST_F(ReaderSelection, ANameRemovedSinceTheListWasFilledFindsNoMessages)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}});
    PickWindow pick(office.Store());
    // Rewrites the file behind the open window, whose list still offers Ann.
    test::WriteFileBytes(office.Path() / "user.dat", UserRecords({{" "}}));
    for (const int button : {UserPickDialog::kIdOk, UserPickDialog::kIdFind}) {
        SCOPED_TRACE(button == UserPickDialog::kIdOk ? "OK" : "Find");
        ModalAnswers answers;
        if (button == UserPickDialog::kIdFind) {
            // Queued ahead of the box's answer because Find asks for the caller first, and the box
            // appears only after the search has failed.
            answers.TypeInPrompt("Sam");
        }
        const auto box = answers.PressInBox(QMessageBox::Ok);
        EXPECT_EQ(pick.Press(button), nullptr);
        EXPECT_EQ(box->text, "No Messages found");
        EXPECT_EQ(box->caption, "No Matches");
        EXPECT_TRUE(test::OpenReaders().empty());
    }
    // A search that fails leaves user.dat as it was, whichever button began it.
    EXPECT_EQ(office.Users(), UserRecords({{" "}}));
}

TEST_F(ReaderSelection, FindAsksForACallerAndReadsThatCallersMessagesFromTheFirstOn)
{
    // The last read id 30 is above all the message ids, so OK would find nothing unread here.
    // Message 2 can come on show only if Find ignores that mark.
    ReadingOffice office({.users = {{"Ann", 30}},
                          .messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, "Joe"),
                                       MessageFor("Bob", 4, "Sam"), MessageFor("Ann", 5, "Sam")}});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    const auto prompt = answers.TypeInPrompt("Sam");
    MessageReaderDialog* reader = pick.Press(UserPickDialog::kIdFind);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(prompt->caption, "Search");
    EXPECT_EQ(prompt->text, "Enter Name to Search for");
    EXPECT_TRUE(prompt->ownerModalOnly);
    // Already read (LastReadId 30) but shown: a reading by caller starts at the first.
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 2, "Sam")));
    EXPECT_EQ(reader->State().CurrentUser, "Ann");
    EXPECT_EQ(reader->State().SearchName, "Sam");
    EXPECT_TRUE(reader->State().SearchActive);
    EXPECT_TRUE(pick->isVisible());
    // The mark stays at 30; showing message 2 does not pull it back to 2.
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 30}}));
}

TEST_F(ReaderSelection, FindsPromptTakesAtMost35Characters)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    int limit = 0;
    // Runs while the prompt is open, which is the only time its edit box can be reached; the
    // result is carried out in limit.
    answers.Then([&](QWidget* window) {
        auto* prompt = qobject_cast<ui::Dialog*>(window);
        ASSERT_NE(prompt, nullptr);
        auto* edit = test::ControlOf<QLineEdit>(*prompt, 101);
        // Types 40 characters key by key, as a user would, so the last five must be refused.
        QTest::keyClicks(edit, QString(40, 'x'));
        limit = static_cast<int>(edit->text().size());
        // Closes the prompt so that the press below can return; cancelling also means no reader is
        // opened.
        prompt->CloseWindow(ui::kIdCancel);
    });
    EXPECT_EQ(pick.Press(UserPickDialog::kIdFind), nullptr);
    EXPECT_EQ(limit, 35);
}

// Cancelling is not the same as entering an empty name, which does start a search, as the next
// test shows.
TEST_F(ReaderSelection, FindCancelledOpensNoReader)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    answers.CancelPrompt();
    EXPECT_EQ(pick.Press(UserPickDialog::kIdFind), nullptr);
    EXPECT_TRUE(test::OpenReaders().empty());
    EXPECT_TRUE(pick->isVisible());
}

// An empty caller name is a name like any other: only messages without a caller match.
TEST_F(ReaderSelection, FindWithAnEmptyNameReadsTheMessagesWithoutACaller)
{
    // Sam's message comes first, so an empty name taken to mean any caller would show 2 instead of
    // 3.
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, "")}});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    answers.TypeInPrompt("");
    MessageReaderDialog* reader = pick.Press(UserPickDialog::kIdFind);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 3, "")));
}

// The window opens with the list focused: the arrows choose a name and Enter presses OK,
// the default button.
TEST_F(ReaderSelection, ArrowsChooseANameAndEnterReadsIt)
{
    ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = {MessageFor("Ann", 2), MessageFor("Bob", 3)}});
    PickWindow pick(office.Store());
    // Keyboard focus belongs to the active window, so without this focusWidget() could be null and
    // the key presses would have no target.
    QApplication::setActiveWindow(&*pick);
    ASSERT_EQ(QApplication::focusWidget(), pick->ControlWidget(UserPickDialog::kIdUsers));
    // Moves from the preselected row 0 to row 1, Bob.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The keys bypass PickWindow's own press, so no reader is handed back; it is looked up among
    // the open ones once events have been handled.
    test::Settle();
    const std::vector<MessageReaderDialog*> readers = test::OpenReaders();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(ShownBy(*readers[0]), ShownFor(MessageFor("Bob", 3)));
}

TEST_F(ReaderSelection, CancelEscapeAndCloseCloseTheWindowOnly)
{
    for (const char* way : {"cancel", "escape", "close"}) {
        SCOPED_TRACE(way);
        // Each way of closing gets a fresh office and window, since the previous round's window is
        // gone.
        ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}});
        PickWindow pick(office.Store());
        MessageReaderDialog* reader = pick.ReadByName();
        ASSERT_NE(reader, nullptr);
        // A QPointer turns null when its object is destroyed, so the check below proves the window
        // was deleted and not merely hidden. From the closing on, pick itself must not be
        // dereferenced.
        const QPointer<UserPickDialog> window(&*pick);
        if (std::string(way) == "cancel") {
            test::Click(*pick, ui::kIdCancel);
        } else if (std::string(way) == "escape") {
            QApplication::setActiveWindow(&*pick);
            QTest::keyClick(&*pick, Qt::Key_Escape);
        } else {
            pick->close();
        }
        test::Settle();
        EXPECT_TRUE(window.isNull());
        // The reader opened from the window outlives it.
        EXPECT_EQ(test::OpenReaders().size(), 1u);
        // Closes the remaining reader before the office whose store it was opened on goes out of
        // scope, and keeps it out of the next round's count of one.
        test::CloseAllDialogs();
    }
}

}  // namespace
}  // namespace telvara
