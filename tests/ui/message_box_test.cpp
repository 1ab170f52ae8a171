/*
 * Shows message boxes over an owner dialog and checks their look, the number they return, their
 * keyboard handling and their modality. Tests that expect a box first arm a ModalAnswers and then
 * make the call that shows it, since that call waits until the box is answered. The armed step
 * runs in the middle of the wait, with the box's window in hand, and must close it. What it saw is
 * checked there, or copied out and checked once the call has returned. The last test turns this
 * round: with a folder lock held, neither a box nor an input prompt may start.
 */
#include "dialog.h"
#include "dialog_driver.h"
#include "message_box.h"
#include "modal_answer.h"
#include "dialog_probe.h"
#include "folder_lock.h"
#include "input_dialog.h"
#include "temp_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara::test {
namespace {

using ui::MessageBoxStyle;

// One style with one button to press. The result is ShowMessageBox's own number, not Qt's button
// value: OK gives 1, Cancel 2, Yes 6 and No 7.
struct BoxCase {
    MessageBoxStyle style;
    QMessageBox::StandardButton press;
    int result;
    // The labels may stand in any order, because the test sorts both lists before comparing them.
    QStringList buttons;
    QMessageBox::Icon icon;
};

// GoogleTest finds PrintTo through the type of its argument, so it must stay in the namespace of
// BoxCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << "style " << static_cast<int>(c.style) << " pressing " << c.press;
}

class MessageBoxStyles : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxStyles, ShowTheirButtonsAndIconAndReturnThePressedOne)
{
    const BoxCase& c = GetParam();
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    // Must come before ShowMessageBox, which does not return until something answers the box.
    auto seen = answers.PressInBox(c.press);
    EXPECT_EQ(ui::ShowMessageBox(&owner, "Some text", "Caption", c.style), c.result);
    // Stops here if no box was seen, as the fields compared below would then mean nothing.
    ASSERT_TRUE(seen->seen);
    QStringList buttons = seen->buttons;
    // Qt lays out dialog buttons in an order that depends on the platform and style, so only the
    // set of labels is compared.
    buttons.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(buttons, expected);
    EXPECT_EQ(seen->icon, c.icon);
    EXPECT_EQ(seen->text, "Some text");
    EXPECT_EQ(seen->caption, "Caption");
    EXPECT_TRUE(seen->ownerModalOnly);
}

// Two-button styles get a row for each button, so swapped results would show. YesNo and
// YesNoDefaultNo look the same in this table; the Enter table below tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxStyles,
    ::testing::Values(
        BoxCase{MessageBoxStyle::Ok, QMessageBox::Ok, 1, {"OK"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::OkCancel, QMessageBox::Ok, 1, {"OK", "Cancel"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::OkCancel, QMessageBox::Cancel, 2, {"OK", "Cancel"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::YesNo, QMessageBox::Yes, 6, {"Yes", "No"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::YesNo, QMessageBox::No, 7, {"Yes", "No"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::YesNoDefaultNo, QMessageBox::Yes, 6, {"Yes", "No"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::YesNoDefaultNo, QMessageBox::No, 7, {"Yes", "No"}, QMessageBox::NoIcon},
        BoxCase{MessageBoxStyle::OkExclamation, QMessageBox::Ok, 1, {"OK"}, QMessageBox::Warning},
        BoxCase{MessageBoxStyle::OkInformation, QMessageBox::Ok, 1, {"OK"}, QMessageBox::Information}));

TEST(MessageBoxText, TextAndCaptionAreWindows1252ShownPlain)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    auto seen = answers.Then([](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        // A failed ASSERT in a lambda leaves only the lambda, which is enough to keep the null
        // pointer from being used below.
        ASSERT_NE(box, nullptr);
        // The text read back would hold the tags in either format, so this check is what shows
        // that they appear as typed and do not turn the word bold.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Ok)->click();
    });
    // Byte E9 is the same letter in Latin-1 and Windows-1252, but 80 is the euro sign only in
    // Windows-1252, so it tells the two encodings apart.
    ui::ShowMessageBox(&owner, "Caf\xE9 costs \x80 5 <b>now</b>", "Ren\xE9", MessageBoxStyle::Ok);
    EXPECT_EQ(seen->text, QString::fromUtf8("Café costs € 5 <b>now</b>"));
    EXPECT_EQ(seen->caption, QString::fromUtf8("René"));
}

struct EnterCase {
    MessageBoxStyle style;
    int result;
};

void PrintTo(const EnterCase& c, std::ostream* out)
{
    *out << "style " << static_cast<int>(c.style) << " answers " << c.result;
}

class MessageBoxEnter : public ::testing::TestWithParam<EnterCase> {};

TEST_P(MessageBoxEnter, EnterPressesTheStylesDefaultButton)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    // The key goes to the box itself and not to one of its buttons, so the dialog's default button
    // has to answer it.
    answers.Then([](QWidget* window) { QTest::keyClick(window, Qt::Key_Return); });
    EXPECT_EQ(ui::ShowMessageBox(&owner, "Sure?", "Question", GetParam().style), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageBoxEnter,
                         ::testing::Values(EnterCase{MessageBoxStyle::Ok, 1}, EnterCase{MessageBoxStyle::OkCancel, 1},
                                           EnterCase{MessageBoxStyle::YesNo, 6},
                                           EnterCase{MessageBoxStyle::YesNoDefaultNo, 7},
                                           EnterCase{MessageBoxStyle::OkExclamation, 1},
                                           EnterCase{MessageBoxStyle::OkInformation, 1}));

// Focus outranks the style's default: Enter on the untouched box gives 7 for this style, but with
// the focus on Yes it must give Yes.
TEST(MessageBoxEnter, OnTheFocusedOtherButtonPressesThatOne)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    answers.Then([](QWidget* window) {
        QAbstractButton* yes = qobject_cast<QMessageBox*>(window)->button(QMessageBox::Yes);
        yes->setFocus();
        QTest::keyClick(yes, Qt::Key_Return);
    });
    EXPECT_EQ(ui::ShowMessageBox(&owner, "Quit?", "Quit", MessageBoxStyle::YesNoDefaultNo), ui::kBoxYes);
}

struct LayoutCase {
    const char* text;
    const char* caption;
    MessageBoxStyle style;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << '"' << c.caption << "\" over \"" << c.text << '"';
}

// What a box looked like: its width, the room its caption needs in a title bar (the caption
// in bold beside the window icon and three title-bar buttons), and where its text and icon stand.
struct BoxLook {
    int width = 0;
    int captionNeeds = 0;
    int textLeft = 0;
    // Measured from the box's left edge like textLeft, so the two can be compared directly.
    int margin = 0;
    int iconRight = -1;  // -1: no icon shown
};

// Shows the box for one case and measures it while it is still open, copying plain numbers out so
// that nothing refers to the box after it closes. The lambda may hold look by reference because
// ShowMessageBox returns before look goes out of scope.
BoxLook LookAt(const LayoutCase& c)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    BoxLook look;
    answers.Then([&look](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        look.width = box->width();
        // The icon and the three buttons are each counted as a square as high as the bar. With a
        // bar of 24 and a caption 150 wide, the box needs 150 + 4 * 24 = 246.
        look.captionNeeds = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 4 * bar;
        look.textLeft = box->findChild<QLabel*>("qt_msgbox_label")->geometry().left();
        look.margin = box->layout()->contentsMargins().left();
        // Visibility decides here, not existence: a hidden icon label leaves iconRight at -1.
        if (auto* icon = box->findChild<QLabel*>("qt_msgboxex_icon_label"); icon->isVisible()) {
            // QRect's right() is the last pixel inside: an icon at 9 that is 32 wide ends at 40,
            // so text beside it starts at 41 or later.
            look.iconRight = icon->geometry().right();
        }
        // Works for any style without knowing its buttons; the answer is not used.
        box->defaultButton()->click();
    });
    ui::ShowMessageBox(&owner, c.text, c.caption, c.style);
    return look;
}

class MessageBoxLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MessageBoxLayout, IsWideEnoughForItsCaption)
{
    const BoxLook look = LookAt(GetParam());
    EXPECT_GE(look.width, look.captionNeeds);
}

TEST_P(MessageBoxLayout, TextStartsAtTheMarginWithoutAnIconAndBesideTheIconWithOne)
{
    const BoxLook look = LookAt(GetParam());
    if (GetParam().style == MessageBoxStyle::OkExclamation || GetParam().style == MessageBoxStyle::OkInformation) {
        // Needed before the next check, which any text position from 0 up would pass if iconRight
        // were still -1.
        ASSERT_GE(look.iconRight, 0);
        EXPECT_GT(look.textLeft, look.iconRight);
    } else {
        EXPECT_EQ(look.iconRight, -1);
        EXPECT_EQ(look.textLeft, look.margin);
    }
}

// The long caption over a short text comes with and without an icon, since there the caption and
// not the text must set the width.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxLayout,
    ::testing::Values(LayoutCase{"No Messages found", "No Matches", MessageBoxStyle::Ok},
                      LayoutCase{"Hi", "A caption much longer than its text", MessageBoxStyle::Ok},
                      LayoutCase{"OK to dial 555-0134?", "DIAL", MessageBoxStyle::YesNo},
                      LayoutCase{"Hi", "A caption much longer than its text", MessageBoxStyle::OkExclamation},
                      LayoutCase{"Name and Number has been saved", " ", MessageBoxStyle::OkInformation}));

struct EscapeCase {
    MessageBoxStyle style;
    int result;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << "style " << static_cast<int>(c.style) << " answers " << c.result;
}

class MessageBoxEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(MessageBoxEscape, EscapeGivesTheCancellingAnswer)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    answers.Then([](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    EXPECT_EQ(ui::ShowMessageBox(&owner, "Sure?", "Question", GetParam().style), GetParam().result);
}

// YesNo shows that Escape is not just the default button: Enter gives 6 there, Escape 7. A box
// with only OK has nothing to cancel, so Escape gives 1.
INSTANTIATE_TEST_SUITE_P(Table, MessageBoxEscape,
                         ::testing::Values(EscapeCase{MessageBoxStyle::Ok, 1}, EscapeCase{MessageBoxStyle::OkCancel, 2},
                                           EscapeCase{MessageBoxStyle::YesNo, 7},
                                           EscapeCase{MessageBoxStyle::YesNoDefaultNo, 7},
                                           EscapeCase{MessageBoxStyle::OkExclamation, 1}));

TEST(MessageBoxModality, TheBoxBelongsToItsOwner)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    answers.Then([&owner](QWidget* window) {
        EXPECT_EQ(window->parentWidget(), &owner);
        // A widget with a parent is normally drawn inside it; the box must have the owner as
        // parent and still be a window of its own.
        EXPECT_TRUE(window->isWindow());
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    ui::ShowMessageBox(&owner, "text", "caption", MessageBoxStyle::Ok);
}

// While the box waits, its owner is blocked but every other dialog takes clicks and runs
// its handlers. The clicks go through the window system, where Qt applies modality.
TEST(MessageBoxModality, WhileItWaitsAnotherDialogStillWorks)
{
    ProbeDialog owner("dialog_1");
    owner.Record(101);
    ProbeDialog other("dialog_2");
    other.Record(1);
    owner.show();
    other.show();
    ModalAnswers answers;
    bool checked = false;
    answers.Then([&](QWidget* window) {
        EXPECT_EQ(QApplication::activeModalWidget(), window);
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(other.isEnabled());

        // The click is aimed at a window, so it needs a position: the middle of the control in its
        // dialog's coordinates.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, other.ControlWidget(1)->geometry().center());
        EXPECT_EQ(other.commands, std::vector<int>{1}) << "the other dialog was blocked";
        QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, owner.ControlWidget(101)->geometry().center());
        EXPECT_TRUE(owner.commands.empty()) << "the owner took a click while its box waited";

        // Shows that the lambda ran to its end; otherwise its checks could be skipped unnoticed.
        checked = true;
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ui::ShowMessageBox(&owner, "Waiting", "Box", MessageBoxStyle::Ok), 1);
    EXPECT_TRUE(checked);
    // Once it is answered, the owner works again.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, owner.ControlWidget(101)->geometry().center());
    // Exactly one entry: the click made during the wait was dropped, not kept and delivered later.
    EXPECT_EQ(owner.commands, std::vector<int>{101});
}

TEST(MessageBoxModality, AnotherDialogTakesTypingWhileItWaits)
{
    ui::Dialog owner("dialog_1");
    ui::Dialog other("dialog_2");
    owner.show();
    other.show();
    ModalAnswers answers;
    answers.Then([&](QWidget* window) {
        // Comes before setFocus, because a widget gets the keyboard focus only once its window is
        // active.
        ASSERT_TRUE(ShowActive(&other));
        QWidget* name = other.ControlWidget(106);
        name->setFocus();
        QTest::keyClicks(name, "typed meanwhile");
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    ui::ShowMessageBox(&owner, "Waiting", "Box", MessageBoxStyle::Ok);
    EXPECT_EQ(qobject_cast<QLineEdit*>(other.ControlWidget(106))->text(), "typed meanwhile");
}

TEST(MessageBoxModality, ABoxShownFromAHandlerReturnsItsAnswerToTheHandler)
{
    ProbeDialog settings("dialog_4");
    std::vector<int> answers_seen;
    // The handler stays inside ShowMessageBox while the box is open, so the push_back happens only
    // after the answer.
    settings.Handle(120, [&] {
        answers_seen.push_back(ui::ShowMessageBox(&settings, "Delete?", "Delete", MessageBoxStyle::YesNo));
    });
    settings.show();
    {
        // Each round has its own ModalAnswers, gone before the next is armed. Answering No and
        // then Yes must give 7 and then 6, so a result kept from the first box would show.
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::No);
        Click(settings, 120);
    }
    {
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Yes);
        Click(settings, 120);
    }
    EXPECT_EQ(answers_seen, (std::vector<int>{7, 6}));
}

TEST(FolderBusyBox, SaysTheFolderIsInUseWithAnExclamationModalOverItsOwner)
{
    ui::Dialog owner("dialog_4");
    owner.show();
    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    // Only the owner is passed in; the text, caption, button and icon checked below all come from
    // this call.
    ui::TellFolderBusy(&owner);

    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, "The data folder is in use at another desk.\n\nPlease try again in a moment.");
    EXPECT_EQ(box->caption, "Folder Busy");
    EXPECT_EQ(box->buttons, QStringList{"OK"});
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    EXPECT_TRUE(box->ownerModalOnly);
}

// A box or a prompt runs an event loop, in which another window's command could run and
// take a hold of its own: a hold must end before either starts.
TEST(WaitingForTheUserInsideAHold, IsAProgrammingErrorThatAborts)
{
    TempFolder folder;
    FolderLock lock;
    // A shared hold is enough to forbid waiting for the user, not just a stronger one.
    ASSERT_TRUE(lock.Lock(FolderLock::Level::Shared));
    ui::Dialog owner("dialog_4");
    // EXPECT_DEATH runs the call in a child process and matches its error output against the text.
    // The abort ends only the child, so the test itself still has the hold for the second check
    // and for Unlock.
    EXPECT_DEATH(ui::ShowMessageBox(&owner, "Text", "Caption", MessageBoxStyle::Ok), "message box inside a hold");
    std::string buffer;
    EXPECT_DEATH(ui::InputDialog(&owner, "Add User", "Input a New User", buffer, 36), "modal dialog inside a hold");
    lock.Unlock();
}

}  // namespace
}  // namespace telvara::test
