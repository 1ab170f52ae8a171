/*
 * Drives the message reader through its buttons on real user.dat and message.dat files and checks
 * both what it displays and the exact bytes left on disk. A typical test lays out records by hand,
 * opens a reader through the pick window, presses buttons and compares the displays with the
 * record expected at that point. Answers for message boxes and prompts are queued before the press
 * that brings them up. Checks on user.dat follow the read mark, LastReadId, while message.dat is
 * expected to stay as laid out unless a test deletes or takes a message. The last tests make
 * single file operations fail and check what is left in user.dat.
 */
#include "cp1252.h"
#include "dialog_driver.h"
#include "dialog_template.h"
#include "io_error.h"
#include "modal_answer.h"
#include "reader_test_support.h"
#include "scrolling_static.h"
#include "widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::ExpectedMessage;
using test::MessageFor;
using test::MessageRecords;
using test::ModalAnswers;
using test::PickWindow;
using test::PressIn;
using test::ReadingOffice;
using test::ShownBy;
using test::ShownFor;
using test::UserRecords;
using R = MessageReaderDialog;

using Reader = test::ReaderTest;

// Presses a reader button that must bring up the box; returns what the box showed.
std::shared_ptr<test::ModalSeen> PressExpectingBox(MessageReaderDialog& reader, int id)
{
    // The answer is queued before the press, because the box comes up and is answered while
    // PressIn is still running. What the box showed is kept in a shared object, so it can be read
    // after the queue is gone.
    ModalAnswers answers;
    auto box = answers.PressInBox(QMessageBox::Ok);
    PressIn(reader, id);
    return box;
}

// The caption is two spaces, not an empty string, and the comparison is exact. The box may block
// only the reader that owns it, so that other open readers stay usable.
void ExpectLastMessageBox(const test::ModalSeen& box)
{
    EXPECT_EQ(box.text, "Last Message in File");
    EXPECT_EQ(box.caption, "  ");
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(box.ownerModalOnly);
}

// Serves for the box at opening as well as for Previous. It leaves ownerModalOnly unchecked, so a
// test that cares about it has to check it on the box itself.
void ExpectNoMessagesBox(const test::ModalSeen& box)
{
    EXPECT_EQ(box.text, "No Messages found");
    EXPECT_EQ(box.caption, "No Matches");
    EXPECT_EQ(box.buttons, QStringList{"OK"});
}

// Find in the reader with the caller typed into its prompt.
void FindIn(MessageReaderDialog& reader, const QString& caller)
{
    // The name waits in the queue before Find is pressed, since the prompt opens and closes inside
    // PressIn.
    ModalAnswers answers;
    answers.TypeInPrompt(caller);
    PressIn(reader, R::kIdFind);
}

// Looks at the template itself, before any dialog is built from it, so a changed id, kind or
// caption is reported here by control id.
TEST(MessageReaderTemplate, HoldsEveryControlTheReaderUsesWithItsKind)
{
    const ui::DialogTemplate dialog3 = ui::LoadDialogTemplate(R::kTemplate);
    EXPECT_EQ(dialog3.caption, "Read Message");
    struct Bound {
        int id;
        ui::ControlKind kind;
        const char* text;
    };
    // The texts are compared character by character, including the leading space in the Save Name
    // caption and the & that marks a button's Alt key. Time and Date are edit controls, while the
    // other record displays are statics.
    const std::vector<Bound> bound{
        {R::kIdNext, ui::ControlKind::BitmapButton, "Button"},
        {R::kIdPrevious, ui::ControlKind::BitmapButton, "Button"},
        {R::kIdFind, ui::ControlKind::BitmapButton, "Button"},
        {R::kIdDial, ui::ControlKind::BitmapButton, "Button"},
        {R::kIdQuit, ui::ControlKind::PushButton, "&Quit"},
        {R::kIdDelete, ui::ControlKind::PushButton, "&Delete"},
        {R::kIdSaveName, ui::ControlKind::PushButton, " &Save Name, #"},
        {R::kIdForUser, ui::ControlKind::Static, ""},
        {R::kIdCallerName, ui::ControlKind::Static, ""},
        {R::kIdPhone, ui::ControlKind::Static, ""},
        {R::kIdText, ui::ControlKind::Static, ""},
        {R::kIdPostedBy, ui::ControlKind::Static, ""},
        {R::kIdTime, ui::ControlKind::Edit, ""},
        {R::kIdDate, ui::ControlKind::Edit, ""},
        {R::kIdReturnedCall, ui::ControlKind::CheckBox, "Returning Your Call"},
        {R::kIdPleaseCall, ui::ControlKind::CheckBox, "Please Call"},
        {R::kIdWillCallAgain, ui::ControlKind::CheckBox, "Will Call Again"},
        {R::kIdUrgent, ui::ControlKind::CheckBox, "URGENT !!!!"},
    };
    for (const Bound& b : bound) {
        // Id and kind are matched together, so a control with the right id but another kind counts
        // as not found. The ASSERT has to stop the test there, because the lines after it
        // dereference the iterator.
        const auto found = std::find_if(dialog3.controls.begin(), dialog3.controls.end(),
                                        [&](const ui::ControlTemplate& c) { return c.id == b.id && c.kind == b.kind; });
        ASSERT_NE(found, dialog3.controls.end()) << "control " << b.id;
        EXPECT_EQ(found->text, b.text) << "control " << b.id;
        if (found->kind == ui::ControlKind::Static) {
            EXPECT_TRUE(found->border) << "control " << b.id;
        }
    }
    // Controls with id -1 are the fixed labels. They are collected in template order, so moving
    // one in the template changes the list; Time and Date share one label with spaces between the
    // two words.
    QStringList labels;
    for (const ui::ControlTemplate& c : dialog3.controls) {
        if (c.id == -1) {
            labels << c.text;
        }
    }
    EXPECT_EQ(labels, (QStringList{" Callers Name:", " Your Message:", " Posted By:", " For:",
                                   " Time:             Date:", " Phone Number"}));
}

// The name is used twice: as the accessible name expected on the button and as the label of the
// test case.
struct PictureButton {
    const char* name;
    int id;
    const char* tip;  // the name, and the key that presses it where there is one
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages;
// without it a failing parameter would appear as a dump of bytes.
void PrintTo(const PictureButton& button, std::ostream* out)
{
    *out << button.name;
}

// Needs no data files, so it stands apart from the Reader fixture and opens the template as a
// plain dialog.
class ReaderPictureButtons : public ::testing::TestWithParam<PictureButton> {};

// The picture buttons tell themselves apart to a screen reader and to a pointer resting on
// them, and draw their own three bitmaps.
TEST_P(ReaderPictureButtons, CarryTheirNameAsTooltipAndAccessibleNameAndTheirOwnBitmaps)
{
    const PictureButton& button = GetParam();
    ui::Dialog reader(R::kTemplate);
    auto* widget = test::ControlOf<ui::BitmapButton>(reader, button.id);
    EXPECT_EQ(widget->toolTip(), button.tip);
    EXPECT_EQ(widget->accessibleName(), button.name);
    // A bitmap's resource name is the base of its face plus the control id: a button with id 7
    // would have 1007 for normal, 3007 for pressed and 5007 for focused.
    const std::vector<std::pair<ui::BitmapButton::Face, int>> faces = {{ui::BitmapButton::Normal, 1000},
                                                                       {ui::BitmapButton::Pressed, 3000},
                                                                       {ui::BitmapButton::Focused, 5000}};
    for (const auto& [face, base] : faces) {
        const QImage stored(QStringLiteral(":/bitmaps/%1.png").arg(base + button.id));
        // Loading a resource that cannot be read gives a null image. Stopping here keeps two null
        // images from comparing equal and passing.
        ASSERT_FALSE(stored.isNull());
        // QImage equality also depends on the pixel format, and a trip through a pixmap may change
        // it, so both sides are brought to RGB32 before their pixels are compared.
        EXPECT_EQ(widget->Bitmap(face).toImage().convertToFormat(QImage::Format_RGB32),
                  stored.convertToFormat(QImage::Format_RGB32));
    }
}

// Dial is pressed with Alt+L, as the D is already taken by the caption of the Delete button.
INSTANTIATE_TEST_SUITE_P(Reader, ReaderPictureButtons,
                         ::testing::Values(PictureButton{"Next", R::kIdNext, "Next (Alt+N)"},
                                           PictureButton{"Previous", R::kIdPrevious, "Previous (Alt+P)"},
                                           PictureButton{"Find", R::kIdFind, "Find (Alt+F)"},
                                           PictureButton{"Dial", R::kIdDial, "Dial (Alt+L)"}),
                         test::CaseName());

// Ann's messages among Bob's, as they reach the reader opened for Ann.
const std::vector<ExpectedMessage> kMixed = {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Ann", 5),
                                             MessageFor("Ann", 8), MessageFor("Bob", 9)};

// A shownId of 0 can stand for "no message" because every id in the mixed file is 2 or higher.
struct Opening {
    const char* name;
    std::int16_t lastReadId;
    std::int16_t shownId;  // 0: nothing to show
};

void PrintTo(const Opening& opening, std::ostream* out)
{
    *out << opening.name;
}

class UnreadFirst : public Reader, public ::testing::WithParamInterface<Opening> {};

// The reader opens on the user's first message above LastReadId and records it as read.
TEST_P(UnreadFirst, OpensOnTheFirstMessageAboveTheLastReadOne)
{
    const Opening& opening = GetParam();
    // Bob's record comes first, so choosing entry 1 picks Ann: entries count from 0 in the order
    // of user.dat. It also shows whether the mark is written to the right record.
    ReadingOffice office({.users = {{"Bob", 1}, {"Ann", opening.lastReadId}}, .messages = kMixed});
    PickWindow pick(office.Store());
    pick.Choose(1);
    ModalAnswers answers;
    std::shared_ptr<test::ModalSeen> box;
    // An answer is queued only when a box is due, and before ReadByName, because the box appears
    // inside that call.
    if (opening.shownId == 0) {
        box = answers.PressInBox(QMessageBox::Ok);
    }
    MessageReaderDialog* reader = pick.ReadByName();
    if (opening.shownId == 0) {
        EXPECT_EQ(reader, nullptr);
        ExpectNoMessagesBox(*box);
        // With nothing to show the mark stays exactly as it was; a mark of 32767 is not pulled
        // down to the highest id in the file.
        EXPECT_EQ(office.Users(), UserRecords({{"Bob", 1}, {"Ann", opening.lastReadId}}));
    } else {
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->isVisible());
        EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", opening.shownId)));
        EXPECT_EQ(reader->MessageOnShow(), opening.shownId);
        // The mark jumps to the id on show, not up by one: a mark of 2 becomes 5, as id 3 is
        // Bob's. Bob's own mark stays at 1.
        EXPECT_EQ(office.Users(), UserRecords({{"Bob", 1}, {"Ann", opening.shownId}}));
    }
    EXPECT_EQ(office.Messages(), MessageRecords(kMixed));
}

// Marks that match none of Ann's ids are covered as well: 4 leads to 5, and 6 leads to 8. At 8
// only Bob's 9 is higher, so Ann gets the box. No std::int16_t is above 32767, so that mark can
// never find a message.
INSTANTIATE_TEST_SUITE_P(LastReadIds, UnreadFirst,
                         ::testing::Values(Opening{"NewUser", 1, 2}, Opening{"FirstRead", 2, 5},
                                           Opening{"BetweenIds", 4, 5}, Opening{"OtherUsersIdBetween", 6, 8},
                                           Opening{"AllRead", 8, 0}, Opening{"AboveEveryId", 32767, 0},
                                           Opening{"Negative", -5, 2}, Opening{"Zero", 0, 2}),
                         test::CaseName());

TEST_F(Reader, ShowsTheRecordsTextsWholeAndTicksOnlyTheFlagsHoldingOne)
{
    ExpectedMessage odd = MessageFor("Ann", 2);
    // The name is 35 characters long, with a byte outside ASCII in the last position, so a display
    // that cuts the text short or decodes it wrongly shows a difference.
    odd.callerName = std::string(34, 'C') + "\xE9";
    // The literal is split after \x81 because a hex escape takes in every hex digit that follows;
    // joined up, the digits of 0134 would become part of the escape.
    odd.phone = "\t555\x81" "0134\xA0";
    odd.text = "First line\r\nsecond line\r\n\r\nafter a blank line \x80 \x9D";
    odd.postedBy = "Kim \x1B";
    // Only the value 1 ticks a box. The 2 and the -1 would both count as true in a plain test for
    // non-zero, yet they must leave their boxes unticked.
    odd.returnedCall = 1;
    odd.pleaseCall = 2;
    odd.willCallAgain = -1;
    odd.urgent = 1;
    odd.time = "12:30 PM";
    odd.date = "12/31/2026";
    ExpectedMessage plain = MessageFor("Ann", 3);
    ReadingOffice office({.users = {{"Ann"}}, .messages = {odd, plain}});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ShownBy(*reader), ShownFor(odd));
    EXPECT_TRUE(ShownBy(*reader).returnedCall);
    EXPECT_FALSE(ShownBy(*reader).pleaseCall);
    EXPECT_FALSE(ShownBy(*reader).willCallAgain);
    EXPECT_TRUE(ShownBy(*reader).urgent);
    // CR LF pairs are shown as line breaks.
    EXPECT_EQ(test::ControlOf<ui::ScrollingStatic>(*reader, R::kIdText)->toPlainText(),
              ui::FromCp1252("First line\nsecond line\n\nafter a blank line \x80 \x9D"));

    // The next display starts from empty displays and unticked boxes.
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(plain));
    // Reading does not write the message back, so the flags 2 and -1 are still in the file as they
    // were and not turned into 0 or 1.
    EXPECT_EQ(office.Messages(), MessageRecords({odd, plain}));
}

// The text display is narrower than the entry box: a long message scrolls, and its end can
// be reached with the keyboard.
TEST_F(Reader, ALongMessageScrollsToItsEndAndAShortOneLooksLikeTheOtherDisplays)
{
    ExpectedMessage full = MessageFor("Ann", 2);
    full.text.clear();
    for (int line = 1; full.text.size() < 220; ++line) {
        full.text += "Line " + std::to_string(line) + " of the message\r\n";
    }
    full.text += "THE END";
    ExpectedMessage brief = MessageFor("Ann", 3);
    ReadingOffice office({.users = {{"Ann"}}, .messages = {full, brief}});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    // A widget can hold the keyboard focus only in the active window, so the reader is activated
    // before the focus and key checks further down.
    ASSERT_TRUE(test::ShowActive(reader));
    auto* text = test::ControlOf<ui::ScrollingStatic>(*reader, R::kIdText);
    EXPECT_EQ(ShownBy(*reader).text, full.text);
    test::Settle();
    ASSERT_TRUE(text->Scrolls());
    EXPECT_TRUE(text->verticalScrollBar()->isVisible());
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    // Holds exactly when the display is read-only; the keys typed further down check the same from
    // the user's side.
    EXPECT_FALSE(text->isReadOnly() == false);

    // Tab reaches it after the other controls before it; End shows the last line.
    text->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_End);
    EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
    QTest::keyClick(text, Qt::Key_Home);
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    // Typing changes nothing.
    QTest::keyClicks(text, "xyz");
    EXPECT_EQ(ShownBy(*reader).text, full.text);

    // Next refills the same control, so the pointer taken above stays valid, and the scroll bar
    // that the long text needed has to go away for the short one.
    PressIn(*reader, R::kIdNext);
    test::Settle();
    EXPECT_EQ(ShownBy(*reader).text, brief.text);
    EXPECT_FALSE(text->Scrolls());
    EXPECT_FALSE(text->verticalScrollBar()->isVisible());
    EXPECT_EQ(text->focusPolicy(), Qt::StrongFocus) << "the message's text is a tab stop, scrolling or not";
    EXPECT_EQ(text->frameShape(), test::ControlOf<QLabel>(*reader, R::kIdCallerName)->frameShape());
}

TEST_F(Reader, NextStepsThroughTheUsersMessagesMarkingEachReadThenSaysItWasTheLast)
{
    // Ann's and Bob's ids alternate, so each Next has to pass over one record of Bob's: 2 to 4
    // over 3, then 4 to 6 over 5.
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Ann", 4),
                                                   MessageFor("Bob", 5), MessageFor("Ann", 6), MessageFor("Bob", 7)};
    ReadingOffice office({.users = {{"Ann", 1}, {"Bob", 1}}, .messages = messages});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    for (const std::int16_t id : {4, 6}) {
        PressIn(*reader, R::kIdNext);
        EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", id)));
        EXPECT_EQ(office.Users(), UserRecords({{"Ann", id}, {"Bob", 1}}));
    }
    // The second press shows that the first box left the reader's position alone: the same box
    // comes up again and message 6 is still on show.
    for (int press = 0; press < 2; ++press) {
        const auto box = PressExpectingBox(*reader, R::kIdNext);
        ExpectLastMessageBox(*box);
        EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 6)));
        EXPECT_EQ(reader->MessageOnShow(), 6);
    }
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 6}, {"Bob", 1}}));
    EXPECT_EQ(office.Messages(), MessageRecords(messages));
}

// Ids are handed out across all users: the user's earlier message is rarely exactly one id
// below the one on show.
TEST_F(Reader, PreviousShowsTheUsersMessageWithTheHighestIdBelowTheOneOnShow)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Ann", 4), MessageFor("Bob", 5),
                                                   MessageFor("Bob", 6), MessageFor("Ann", 7)};
    // A mark of 4 opens the reader on 7, Ann's only message above it, and opening raises the mark
    // to 7. Two older messages are then left for Previous to reach.
    ReadingOffice office({.users = {{"Ann", 4}}, .messages = messages});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->MessageOnShow(), 7);

    // From 7 the ids 6 and 5 belong to Bob, so the step lands on 4. Looking just for id 6 would
    // find nothing of Ann's.
    PressIn(*reader, R::kIdPrevious);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 4)));
    EXPECT_EQ(reader->State().CurrentId, 4);
    PressIn(*reader, R::kIdPrevious);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 2)));
    // Message 2 is Ann's first, so there is nothing to step back to; the box comes up and the
    // displays keep message 2.
    const auto box = PressExpectingBox(*reader, R::kIdPrevious);
    ExpectNoMessagesBox(*box);
    EXPECT_TRUE(box->ownerModalOnly);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 2)));
    // Previous never writes user.dat, and a read mark never goes down.
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 7}}));

    // Next goes on from the message on show.
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 4)));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 7}}));
    EXPECT_EQ(office.Messages(), MessageRecords(messages));
}

TEST_F(Reader, PreviousInAReadingByCallerSkipsTheOtherCallers)
{
    // Sam's and Joe's messages alternate. Next must go from 2 to 4 over Joe's 3, Previous must
    // come back the same way, and a further Previous finds no earlier message of Sam's.
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, "Joe"),
                                                   MessageFor("Ann", 4, "Sam"), MessageFor("Ann", 5, "Joe")};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    // Find in the pick window asks for the caller before it opens a reader, so the name is queued
    // before the button is pressed.
    answers.TypeInPrompt("Sam");
    MessageReaderDialog* reader = pick.Press(UserPickDialog::kIdFind);
    ASSERT_NE(reader, nullptr);
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 4, "Sam")));
    PressIn(*reader, R::kIdPrevious);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 2, "Sam")));
    ExpectNoMessagesBox(*PressExpectingBox(*reader, R::kIdPrevious));
}

// A reading by caller skips the other callers' messages: they must stay unread.
TEST_F(Reader, AReadingByCallerMarksNothingRead)
{
    // Joe's messages lie on both sides of Sam's first one. If showing Sam's 3 and 5 raised the
    // mark to 5, Joe's 2 and 4 would no longer come up as unread.
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Joe"), MessageFor("Ann", 3, "Sam"),
                                                   MessageFor("Ann", 4, "Joe"), MessageFor("Ann", 5, "Sam")};
    ReadingOffice office({.users = {{"Ann", 1}}, .messages = messages});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    answers.TypeInPrompt("Sam");
    MessageReaderDialog* byCaller = pick.Press(UserPickDialog::kIdFind);
    ASSERT_NE(byCaller, nullptr);
    EXPECT_EQ(ShownBy(*byCaller), ShownFor(MessageFor("Ann", 3, "Sam")));
    PressIn(*byCaller, R::kIdNext);
    EXPECT_EQ(ShownBy(*byCaller), ShownFor(MessageFor("Ann", 5, "Sam")));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 1}}));

    // Joe's messages are still unread.
    MessageReaderDialog* byName = pick.ReadByName();
    // With the mark still at 1, a reading by name starts at message 2, which the reading by caller
    // had passed over.
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(ShownBy(*byName), ShownFor(MessageFor("Ann", 2, "Joe")));
}

// A reader that opened early and steps on below what another reader has marked read does
// not make those messages unread again.
TEST_F(Reader, TheReadMarkOnlyEverRises)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Ann", 4), MessageFor("Ann", 6),
                                                   MessageFor("Ann", 8)};
    ReadingOffice office({.users = {{"Ann", 1}}, .messages = messages});
    PickWindow pick(office.Store());
    MessageReaderDialog* early = pick.ReadByName();
    MessageReaderDialog* later = pick.ReadByName();
    ASSERT_NE(early, nullptr);
    ASSERT_NE(later, nullptr);
    // Opening the first reader has already raised the mark to 2, so the second one, for the same
    // user, starts at 4.
    EXPECT_EQ(later->MessageOnShow(), 4);
    PressIn(*later, R::kIdNext);
    PressIn(*later, R::kIdNext);
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 8}}));

    // The early reader goes from its own message 2 to 4, though the mark is at 8 by now. Writing 4
    // as the mark would bring 6 and 8 back as unread.
    PressIn(*early, R::kIdNext);
    EXPECT_EQ(ShownBy(*early), ShownFor(MessageFor("Ann", 4)));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 8}}));
}

// Each reader reads its own user from its own message on show, whatever the other windows do.
TEST_F(Reader, ASecondSelectionLeavesAnOpenReaderOnItsOwnUser)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Ann", 4),
                                                   MessageFor("Bob", 5)};
    ReadingOffice office({.users = {{"Ann", 1}, {"Bob", 1}}, .messages = messages});
    PickWindow pick(office.Store());
    MessageReaderDialog* ann = pick.ReadByName();
    ASSERT_NE(ann, nullptr);
    pick.Choose(1);
    MessageReaderDialog* bob = pick.ReadByName();
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 2}, {"Bob", 3}}));

    // The pick window now stands on Bob, yet Ann's reader must step through Ann's messages and
    // raise Ann's mark only. Taking the user from the current selection would show Bob's 5 here.
    PressIn(*ann, R::kIdNext);
    EXPECT_EQ(ShownBy(*ann), ShownFor(MessageFor("Ann", 4)));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 4}, {"Bob", 3}}));
    PressIn(*bob, R::kIdNext);
    EXPECT_EQ(ShownBy(*bob), ShownFor(MessageFor("Bob", 5)));
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 4}, {"Bob", 5}}));
}

// One press in a reader, and the place in message.dat of what it shows afterwards.
struct Press {
    int id;
    const char* caller;   // typed into Find's prompt
    std::int32_t place;   // kBox: the step's "nothing found" box, and the displays unchanged
};
// Places in message.dat count from 0, so -1 cannot be mistaken for one.
constexpr std::int32_t kBox = -1;

// A place is also an index into messages. The presses run one after another in the same reader, so
// each row starts from where the row before it ended, and inserting a row shifts the start of all
// later ones.
struct FileOrderCase {
    const char* name;
    std::vector<ExpectedMessage> messages;
    std::vector<Press> presses;  // after the reader opened on Ann's first message
    std::int16_t lastReadAfter;
};

class FileOrder : public Reader, public ::testing::WithParamInterface<FileOrderCase> {};

// Next goes on from the record after the one on show, Previous back to the user's nearest
// record before it, in file order; in these files ids do not rise in file order.
TEST_P(FileOrder, NextAndPreviousStepFromThePlaceOfTheMessageOnShow)
{
    const FileOrderCase& c = GetParam();
    ReadingOffice office({.users = {{"Ann", 1}}, .messages = c.messages});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    // Every case must put Ann's first unread message at place 0, because the tracking of the place
    // on show starts from there.
    ASSERT_EQ(reader->OnShow()->place, 0);
    std::int32_t shown = 0;
    for (std::size_t step = 0; step < c.presses.size(); ++step) {
        const Press& press = c.presses[step];
        SCOPED_TRACE("press " + std::to_string(step + 1));
        // Find is handled first because it needs a name in its prompt; its row then gives the
        // place it must show, like any other step.
        if (press.id == R::kIdFind) {
            FindIn(*reader, press.caller);
        } else if (press.place == kBox) {
            const auto box = PressExpectingBox(*reader, press.id);
            if (press.id == R::kIdNext) {
                ExpectLastMessageBox(*box);
            } else {
                ExpectNoMessagesBox(*box);
            }
        } else {
            PressIn(*reader, press.id);
        }
        // A step that ends in a box keeps the previous place, so the checks below then confirm
        // that neither the place nor the displays moved.
        shown = press.place == kBox ? shown : press.place;
        ASSERT_TRUE(reader->OnShow());
        // The place is checked as well as the displays, since two identical records look the same
        // on screen and differ only in where they lie.
        EXPECT_EQ(reader->OnShow()->place, shown);
        EXPECT_EQ(ShownBy(*reader), ShownFor(c.messages[static_cast<std::size_t>(shown)]));
    }
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", c.lastReadAfter}}));
    EXPECT_EQ(office.Messages(), MessageRecords(c.messages));
}

constexpr int kNext = R::kIdNext;
constexpr int kPrevious = R::kIdPrevious;

// Next compares ids but Previous does not. In IdsThatFall the reader opens on id 7 at place 0;
// Next passes id 3 at place 1, as 3 is not above 7, and shows id 8 at place 2. Previous from there
// does stop at place 1. With the duplicates, Next goes from place 1 to 3 because the twin's id 3
// is not above 3, while Previous visits 3, 2, 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Files, FileOrder,
    ::testing::Values(
        // Numbering started again at 2 after msgid.dat was lost: ids repeat for both users.
        // Next still takes only ids above the one reached; Previous takes each of Ann's.
        FileOrderCase{"RepeatedIdsForTwoUsers",
                      {MessageFor("Ann", 2, "Sam"), MessageFor("Bob", 3, "Sam"), MessageFor("Ann", 4, "Joe"),
                       MessageFor("Bob", 2, "Joe"), MessageFor("Ann", 3, "Sam"), MessageFor("Ann", 5, "Joe")},
                      {{kNext, "", 2}, {kNext, "", 5}, {kPrevious, "", 4}, {kNext, "", 5}, {kPrevious, "", 4},
                       {kPrevious, "", 2}, {kPrevious, "", 0}, {kPrevious, "", kBox},
                       // Find shows the caller's first message in the file; the filter then holds.
                       {R::kIdFind, "Joe", 2}, {kNext, "", 5}, {kPrevious, "", 2}, {kNext, "", 5},
                       {kNext, "", kBox}},
                      5},
        FileOrderCase{"IdsThatFall",
                      {MessageFor("Ann", 7), MessageFor("Ann", 3), MessageFor("Ann", 8)},
                      {{kNext, "", 2}, {kPrevious, "", 1}, {kNext, "", 2}, {kPrevious, "", 1}, {kPrevious, "", 0},
                       {kPrevious, "", kBox}, {kNext, "", 2}, {kNext, "", kBox}},
                      8},
        // Two records alike in every byte are told apart by their places.
        FileOrderCase{"IdenticalDuplicates",
                      {MessageFor("Ann", 2), MessageFor("Ann", 3), MessageFor("Ann", 3), MessageFor("Ann", 4)},
                      {{kNext, "", 1}, {kNext, "", 3}, {kPrevious, "", 2}, {kPrevious, "", 1}, {kPrevious, "", 0},
                       {kNext, "", 1}, {kNext, "", 3}, {kNext, "", kBox}},
                      4}),
    test::CaseName());

// Another reader's Delete before the message on show moves it one place down: Next and
// Previous find it again by its content, whatever its id.
TEST_F(Reader, NextAndPreviousFindTheMessageOnShowAgainAfterAnotherReaderMovedIt)
{
    // Ann opens on id 3 at place 1, Next takes her to id 4 at place 4, and Previous to id 2 at
    // place 3. That message has the same id as Bob's at place 0, so an id alone would not identify
    // it.
    const std::vector<ExpectedMessage> messages = {MessageFor("Bob", 2), MessageFor("Ann", 3), MessageFor("Bob", 3),
                                                   MessageFor("Ann", 2), MessageFor("Ann", 4)};
    // Each direction gets a fresh office, since Bob's Delete changes the file and the second round
    // needs the same start as the first.
    for (const int id : {kNext, kPrevious}) {
        SCOPED_TRACE(id == kNext ? "Next" : "Previous");
        ReadingOffice office({.users = {{"Ann", 1}, {"Bob", 1}}, .messages = messages});
        PickWindow pick(office.Store());
        MessageReaderDialog* ann = pick.ReadByName();
        ASSERT_NE(ann, nullptr);
        // Ann's second message of id 2 is reached by stepping back from her last one.
        PressIn(*ann, kNext);
        PressIn(*ann, kPrevious);
        ASSERT_EQ(ann->OnShow()->place, 3);
        pick.Choose(1);
        MessageReaderDialog* bob = pick.ReadByName();
        ASSERT_NE(bob, nullptr);
        PressIn(*bob, R::kIdDelete);
        ASSERT_EQ(office.Messages(), MessageRecords({messages[1], messages[2], messages[3], messages[4]}));

        // The message on show has moved from place 3 to 2. Next must find id 4, now at place 3,
        // and Previous id 3, now at place 0. Counting from the old place 3, Next would start
        // beyond the last record and Previous would land on the message already shown.
        PressIn(*ann, id);
        EXPECT_EQ(ShownBy(*ann), ShownFor(id == kNext ? messages[4] : messages[1]));
        EXPECT_EQ(ann->OnShow()->place, id == kNext ? 3 : 0);
        // The readers were opened on this office's store, so they are closed before the office
        // goes out of scope at the end of the round.
        test::CloseAllDialogs();
    }
}

TEST_F(Reader, QuitInOneReaderLeavesTheOthersFilterAlone)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, "Joe"),
                                                   MessageFor("Ann", 4, "Sam")};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    answers.TypeInPrompt("Sam");
    MessageReaderDialog* byCaller = pick.Press(UserPickDialog::kIdFind);
    MessageReaderDialog* byName = pick.ReadByName();
    ASSERT_NE(byCaller, nullptr);
    ASSERT_NE(byName, nullptr);
    // The reader is deleted after Quit, which would leave a plain pointer dangling. The QPointer
    // turns null at that moment, and Settle gives the deferred delete its chance to run.
    const QPointer<MessageReaderDialog> quitting(byName);
    PressIn(*byName, R::kIdQuit);
    test::Settle();
    EXPECT_TRUE(quitting.isNull());

    // The reader by caller still passes over Joe's 3 and shows Sam's 4, so its filter belongs to
    // it and was not reset by the other reader's Quit.
    PressIn(*byCaller, R::kIdNext);
    EXPECT_EQ(ShownBy(*byCaller), ShownFor(MessageFor("Ann", 4, "Sam")));
}

// A message taken while a reader is open is there for its next Next.
TEST_F(Reader, NextFindsAMessageTakenWhileTheReaderWasOpen)
{
    // The counter file holds 2, the id of the message already there, so the message taken below
    // gets id 3.
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}, .counter = test::CounterFile(2)});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    {
        test::EntryWindow entry(office.Store(), test::FixedClock(test::kOpening));
        // Only the caller is typed. The message is then found by Ann's reader, Ann being the only
        // user in the file.
        test::TypeKeys(entry->ControlWidget(MessageEntryDialog::kIdCallerName), "Joe");
        test::Click(*entry, ui::kIdOk);
        ASSERT_FALSE(entry.StillOpen());
    }
    // The reader was opened when the file held one record; finding the new one means that Next
    // looks in the file at the time of the press.
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(ShownBy(*reader).callerName, "Joe");
    EXPECT_EQ(reader->MessageOnShow(), 3);
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 3}}));
}

TEST_F(Reader, FindShowsTheFirstMessageFromTheCallerToAnyUserAndFiltersTheNextOnes)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Joe"), MessageFor("Bob", 3, "Sam"),
                                                   MessageFor("Ann", 4, "Joe"), MessageFor("Ann", 5, "Sam"),
                                                   MessageFor("Ann", 6, "Sam")};
    ReadingOffice office({.users = {{"Ann", 1}}, .messages = messages});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    ModalAnswers answers;
    // The returned object is filled in while the prompt is up, so its caption and text can be
    // checked only after the press below.
    const auto prompt = answers.TypeInPrompt("Sam");
    PressIn(*reader, R::kIdFind);
    EXPECT_EQ(prompt->caption, "Search");
    EXPECT_EQ(prompt->text, "Enter Name to Search for");
    EXPECT_TRUE(prompt->ownerModalOnly);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Bob", 3, "Sam")));
    EXPECT_TRUE(reader->State().SearchActive);
    EXPECT_EQ(reader->State().SearchName, "Sam");
    // Find shows Bob's message 3, but CurrentId stays at 2 and so does Ann's mark: a message
    // reached by searching does not count as read.
    EXPECT_EQ(reader->State().CurrentId, 2);
    EXPECT_EQ(office.Users(), UserRecords({{"Ann", 2}}));

    // Message 4 is Ann's but from Joe, so the filter set by Find carries Next on to 5.
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 5, "Sam")));
    EXPECT_EQ(office.Messages(), MessageRecords(messages));
}

// A cancelled Find, or one that finds nobody, leaves the reading as it was.
TEST_F(Reader, FindCancelledOrUnmatchedChangesNothing)
{
    // Message 3 has an empty caller on purpose for the cancelled round: a cancel taken as a search
    // for an empty name would match it and change the display.
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, ""),
                                                   MessageFor("Ann", 4, "Sam")};
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "nobody found");
        ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
        PickWindow pick(office.Store());
        ModalAnswers answers;
        answers.TypeInPrompt("Sam");
        MessageReaderDialog* reader = pick.Press(UserPickDialog::kIdFind);
        ASSERT_NE(reader, nullptr);
        if (cancel) {
            answers.CancelPrompt();
        } else {
            answers.TypeInPrompt("Nobody");
        }
        PressIn(*reader, R::kIdFind);
        // Confirms that the prompt really came up and took its answer. Otherwise the checks for
        // "nothing changed" would also pass if Find had done nothing at all.
        ASSERT_TRUE(answers.AllUsed());
        EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 2, "Sam")));
        // The old name must survive the failed search too; had Nobody become the filter, the Next
        // below would find no message.
        EXPECT_EQ(reader->State().SearchName, "Sam");
        EXPECT_TRUE(reader->State().SearchActive);
        PressIn(*reader, R::kIdNext);
        EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 4, "Sam")));
    }
}

TEST_F(Reader, QuitEscapeAndCloseCloseTheReaderAndChangeNoFile)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Ann", 3)};
    for (const char* way : {"quit", "escape", "close"}) {
        SCOPED_TRACE(way);
        ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
        PickWindow pick(office.Store());
        // Held in a QPointer because closing deletes the reader, and the test must be able to see
        // that it is gone.
        const QPointer<MessageReaderDialog> reader(pick.ReadByName());
        ASSERT_FALSE(reader.isNull());
        // Copied after the reader has opened, since opening already raises the mark; from here on
        // user.dat must not change.
        const Bytes users = office.Users();
        if (std::string(way) == "quit") {
            PressIn(*reader, R::kIdQuit);
        } else if (std::string(way) == "escape") {
            // The key goes to the widget with the focus, so the reader has to be the active window
            // first; without a focus widget there would be nothing to send Escape to.
            ASSERT_TRUE(test::ShowActive(reader));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            reader->close();
        }
        test::Settle();
        EXPECT_TRUE(reader.isNull());
        EXPECT_TRUE(pick->isVisible());
        EXPECT_EQ(office.Users(), users);
        EXPECT_EQ(office.Messages(), MessageRecords(messages));
    }
}

// Enter presses the button with the focus, which is Next when the reader opens.
TEST_F(Reader, OpensWithTheFocusOnNextSoEnterStepsOn)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2), MessageFor("Ann", 3)}});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(test::ShowActive(reader));
    // Checked before the key is sent, so that a wrong starting focus is reported as such and not
    // as a wrong message after Enter.
    ASSERT_EQ(QApplication::focusWidget(), reader->ControlWidget(R::kIdNext));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 3)));
}

struct Step {
    const char* name;
    bool opening;  // the opening step, or Next after it
};

void PrintTo(const Step& step, std::ostream* out)
{
    *out << step.name;
}

class UncheckedStepStopped : public Reader, public ::testing::WithParamInterface<Step> {
protected:
    // Ann has two records with different marks, and a step writes the mark to both. The records of
    // Bob and Cy lie around them, so a write at a wrong place would hit a neighbour and be
    // noticed.
    const std::vector<test::UserEntry> users_ = {{"Bob", 1}, {"Ann", 1}, {"Cy", 1}, {"Ann", 3}};
    const std::vector<ExpectedMessage> messages_ = {MessageFor("Bob", 2), MessageFor("Ann", 4),
                                                    MessageFor("Ann", 5)};

    // Runs the step with its n-th file operation failing (0: none); returns the number of
    // file operations the step made.
    long RunStep(ReadingOffice& office, long failing)
    {
        // A reading by name for Ann with 1 as the id reached, so the opening step shows message 4
        // and Next then shows 5.
        const ReaderState state{"Ann", 1, "", false};
        MessageReaderDialog* reader = nullptr;
        // For the Next case the reader is opened before the fault counter is cleared, so the
        // opening's file calls are neither counted nor made to fail. Both of Ann's marks are
        // already 4 when the step begins.
        if (!GetParam().opening) {
            reader = ui::OpenDialog<MessageReaderDialog>(office.Store(), state);
        }
        fault::Clear();
        if (failing > 0) {
            fault::FailOperation(failing, EIO);
        }
        // A failed read can make the step find nothing and bring up a box. It must be answered
        // automatically, or the test would wait in it for good.
        test::EveryBoxAnswered boxes;
        if (GetParam().opening) {
            ui::OpenDialog<MessageReaderDialog>(office.Store(), state);
        } else {
            // The command is run directly, so that a stop thrown by the step comes straight back
            // to the caller's EXPECT_THROW.
            reader->Command(R::kIdNext);
        }
        // The count is taken before the counter is cleared.
        const long operations = fault::OperationsRun();
        fault::Clear();
        return operations;
    }
};

// The opening step's and Next's file calls are unchecked: a failure anywhere in them is
// left pending and stops the program at the next checked call; it never stops the step,
// and never makes it write a user record at a wrong place.
TEST_P(UncheckedStepStopped, LeavesTheFailurePendingAndEveryUserRecordSound)
{
    const std::int16_t shownId = GetParam().opening ? 4 : 5;
    long operations = 0;
    {
        // A first round without a failure counts the step's file operations and shows the normal
        // result: both of Ann's marks are raised, for the opening from 1 and 3 to 4. The count
        // then sets the length of the loop below.
        ReadingOffice office({.users = users_, .messages = messages_});
        operations = RunStep(office, 0);
        EXPECT_FALSE(IoErrorPending());
        EXPECT_EQ(office.Users(), UserRecords({{"Bob", 1}, {"Ann", shownId}, {"Cy", 1}, {"Ann", shownId}}));
        test::CloseAllDialogs();
    }
    // With a count of 0 the loop would not run and the test would pass without having checked
    // anything.
    ASSERT_GT(operations, 0);
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n) + " of " + std::to_string(operations));
        ReadingOffice office({.users = users_, .messages = messages_});
        if (n < operations) {
            // The step must run to its end even though one of its file calls failed; the failure
            // is still recorded, and the next checked call, made here by hand, is what throws.
            EXPECT_NO_THROW(RunStep(office, n));
            EXPECT_THROW(IoCheck(), test::Stopped);
        } else {
            // The last operation flushes the read mark to the disk at the end of the hold,
            // which stops the program when it fails.
            EXPECT_THROW(RunStep(office, n), test::Stopped);
        }
        // Clears the recorded failure, so that it cannot stop the next round, which starts on
        // fresh files.
        TakeIoError();
        // Each of Ann's records holds its old mark or the new one; nobody else's changed.
        const Bytes after = office.Users();
        // A change in size would mean a record was added or cut off. The ASSERT also keeps the
        // slices taken below inside the buffer.
        ASSERT_EQ(after.size(), UserRecords(users_).size());
        for (std::size_t i = 0; i < users_.size(); ++i) {
            const auto at = after.begin() + static_cast<long>(i * UserRecord::kSize);
            const Bytes record(at, at + UserRecord::kSize);
            if (users_[i].name == "Ann") {
                // The mark before the step depends on the case: 1 or 3 for the opening, as laid
                // out, but 4 for both records before Next, because opening the reader has already
                // written it.
                const std::int16_t before = GetParam().opening ? users_[i].lastReadId : 4;
                // One of Ann's records may be updated while the other is not, so each is judged
                // alone. After a failed opening her second one may hold 3 or 4, but a half-written
                // record matches neither and fails.
                EXPECT_TRUE(record == UserRecords({{"Ann", before}}) || record == UserRecords({{"Ann", shownId}}))
                    << "record " << i;
            } else {
                EXPECT_EQ(record, UserRecords({users_[i]})) << "record " << i;
            }
        }
        // The steps only read message.dat, so it must be unchanged whichever operation failed.
        EXPECT_EQ(office.Messages(), MessageRecords(messages_));
        test::CloseAllDialogs();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, UncheckedStepStopped,
                         ::testing::Values(Step{"Opening", true}, Step{"Next", false}), test::CaseName());

}  // namespace
}  // namespace telvara
