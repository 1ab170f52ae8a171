/*
 * Drives the modal text prompt of ui::InputDialog with live widgets and checks its result code,
 * the caller's buffer and the prompt window itself. The call does not return until the prompt is
 * answered, so a test queues its answer on a ModalAnswers object first and makes the call second.
 * The queued callback runs while the prompt is up, may look at it, and has to end it with a
 * button, a key or a close. What it saw comes out through captured locals and is compared after
 * the call. Result 1 means the buffer took the edited text, 2 that it kept the old one.
 */
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_units.h"
#include "input_dialog.h"
#include "modal_answer.h"
#include "dialog_probe.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara::test {
namespace {

using ui::InputPromptDialog;

QLineEdit* PromptEdit(QWidget* window)
{
    // The cast gives null for a widget that is not a ui::Dialog and its result is dereferenced at
    // once, so the window passed in must be the prompt itself.
    return ControlOf<QLineEdit>(*qobject_cast<ui::Dialog*>(window), InputPromptDialog::kIdText);
}

class Prompt : public ::testing::Test {
protected:
    // The owner is on screen before a test body starts, so the prompt opens over a visible parent.
    void SetUp() override { owner.show(); }
    ui::Dialog owner{"dialog_4"};
};

TEST_F(Prompt, ShowsCaptionPromptAndTheBuffersTextAndReturnsOkWithTheTypedText)
{
    ModalAnswers answers;
    QString startedWith;
    // Captured by reference because the callback runs inside the InputDialog call below, while
    // startedWith is still in scope.
    auto seen = answers.Then([&startedWith](QWidget* window) {
        startedWith = PromptEdit(window)->text();
        QLineEdit* edit = PromptEdit(window);
        // With everything selected, the typed name replaces "Ann" instead of being inserted beside
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, "Carol Jones");
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdOk);
    });
    std::string buffer = "Ann";
    EXPECT_EQ(ui::InputDialog(&owner, "Add User", "Input a New User", buffer, 36), 1);
    EXPECT_EQ(seen->caption, "Add User");
    EXPECT_EQ(seen->text, "Input a New User");
    EXPECT_EQ(startedWith, "Ann");
    EXPECT_EQ(buffer, "Carol Jones");
}

TEST_F(Prompt, AnEmptyBufferGivesAnEmptyEditAndOkMayReturnItEmpty)
{
    ModalAnswers answers;
    // Text that the edit would not hold. A default QString compares equal to "", so without it the
    // check below would pass even if the callback had never run.
    QString startedWith = "not looked at";
    answers.Then([&startedWith](QWidget* window) {
        startedWith = PromptEdit(window)->text();
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdOk);
    });
    std::string buffer;
    EXPECT_EQ(ui::InputDialog(&owner, "Add User", "Input a New User", buffer, 36), 1);
    EXPECT_EQ(startedWith, "");
    EXPECT_EQ(buffer, "");
}

TEST_F(Prompt, TypingStopsAtSizeMinusOneCharacters)
{
    ModalAnswers answers;
    answers.Then([](QWidget* window) {
        QLineEdit* edit = PromptEdit(window);
        edit->setFocus();
        // Forty keys against a size of 36: the limit is 36 - 1 = 35 characters, so the last five
        // must have no effect.
        QTest::keyClicks(edit, QString("n").repeated(40));
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdOk);
    });
    std::string buffer;
    EXPECT_EQ(ui::InputDialog(&owner, "Add User", "Input a New User", buffer, 36), 1);
    EXPECT_EQ(buffer, std::string(35, 'n'));
}

// Text put in by TypeInPrompt meets the same limit as typed keys: twenty letters with size 6 leave
// 6 - 1 = 5, and they replace "old" instead of following it.
TEST_F(Prompt, TheAnswerHelperAlsoStaysWithinTheSize)
{
    ModalAnswers answers;
    answers.TypeInPrompt(QString("x").repeated(20));
    std::string buffer = "old";
    EXPECT_EQ(ui::InputDialog(&owner, "Caption", "Prompt", buffer, 6), 1);
    EXPECT_EQ(buffer, "xxxxx");
}

// The cut is made before any editing. With size 5 the eight letters come up as the first four, and
// OK without a keystroke writes those four back over the longer buffer.
TEST_F(Prompt, ABufferLongerThanTheSizeStartsCut)
{
    ModalAnswers answers;
    QString startedWith;
    answers.Then([&startedWith](QWidget* window) {
        startedWith = PromptEdit(window)->text();
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdOk);
    });
    std::string buffer = "abcdefgh";
    EXPECT_EQ(ui::InputDialog(&owner, "Caption", "Prompt", buffer, 5), 1);
    EXPECT_EQ(startedWith, "abcd");
    EXPECT_EQ(buffer, "abcd");
}

// The caller's strings hold one byte for each character while the widgets hold Unicode, so both
// directions are checked: \xE9 comes up as é, and a typed € goes back as the single byte \x80.
TEST_F(Prompt, TextsTravelAsWindows1252)
{
    ModalAnswers answers;
    QString startedWith;
    auto seen = answers.Then([&startedWith](QWidget* window) {
        QLineEdit* edit = PromptEdit(window);
        startedWith = edit->text();
        edit->setFocus();
        // Moves the cursor to the end and drops any selection, so that the typed text follows
        // "René" instead of replacing it.
        edit->end(false);
        TypeText(edit, QString::fromUtf8(" €"));
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdOk);
    });
    std::string buffer = "Ren\xE9";
    EXPECT_EQ(ui::InputDialog(&owner, "Caf\xE9", "Pr\xEAt?", buffer, 36), 1);
    EXPECT_EQ(seen->caption, QString::fromUtf8("Café"));
    EXPECT_EQ(seen->text, QString::fromUtf8("Prêt?"));
    EXPECT_EQ(startedWith, QString::fromUtf8("René"));
    EXPECT_EQ(buffer, "Ren\xE9 \x80");
}

// The edit is changed before Cancel is pressed; otherwise an unchanged buffer would prove nothing.
TEST_F(Prompt, CancelReturnsTwoAndLeavesTheBufferUntouched)
{
    ModalAnswers answers;
    answers.Then([](QWidget* window) {
        QLineEdit* edit = PromptEdit(window);
        edit->setFocus();
        QTest::keyClicks(edit, " and more");
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdCancel);
    });
    std::string buffer = "Ann";
    EXPECT_EQ(ui::InputDialog(&owner, "Add User", "Input a New User", buffer, 36), 2);
    EXPECT_EQ(buffer, "Ann");
}

TEST_F(Prompt, TheCancelAnswerHelperCancels)
{
    ModalAnswers answers;
    auto seen = answers.CancelPrompt();
    std::string buffer = "keep";
    EXPECT_EQ(ui::InputDialog(&owner, "Add User", "Input a New User", buffer, 36), 2);
    // Shows that a prompt did come up; the result and the buffer alone would not tell.
    EXPECT_TRUE(seen->seen);
    EXPECT_EQ(buffer, "keep");
}

// An accelerator reaches only the active window; on a busy machine the prompt may not have
// been activated yet when it is answered.
void PressAccelerator(QWidget* window, Qt::Key key)
{
    window->activateWindow();
    // On failure this leaves only the helper, and the key is not sent. A fatal assertion is
    // allowed here because the function returns void.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key, Qt::AltModifier);
}

// One way to end the prompt. dismiss is a plain function pointer, so the lambdas given for it may
// capture nothing. result is the code InputDialog must return, and the test also derives the
// expected buffer from it.
struct Dismissal {
    const char* name;
    void (*dismiss)(QWidget* prompt);
    int result;
};

// gtest finds this by the type of its argument and prints the name in a failure message instead of
// the bytes of the struct.
void PrintTo(const Dismissal& d, std::ostream* out)
{
    *out << d.name;
}

class PromptKeys : public Prompt, public ::testing::WithParamInterface<Dismissal> {};

// Text is typed before the prompt is dismissed so that the outcomes differ: result 1 must leave
// "typed" in the buffer, result 2 must leave "before".
TEST_P(PromptKeys, KeysAndTheWindowsCloseAnswerThePrompt)
{
    ModalAnswers answers;
    answers.Then([dismiss = GetParam().dismiss](QWidget* window) {
        QLineEdit* edit = PromptEdit(window);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "typed");
        dismiss(window);
    });
    std::string buffer = "before";
    EXPECT_EQ(ui::InputDialog(&owner, "Caption", "Prompt", buffer, 36), GetParam().result);
    EXPECT_EQ(buffer, GetParam().result == 1 ? "typed" : "before");
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. Closing the widget and closing its native window are separate entries, and both
// must count as Cancel.
INSTANTIATE_TEST_SUITE_P(
    Ways, PromptKeys,
    ::testing::Values(
        Dismissal{"EnterInTheEdit", [](QWidget* w) { QTest::keyClick(PromptEdit(w), Qt::Key_Return); }, 1},
        Dismissal{"Escape", [](QWidget* w) { QTest::keyClick(PromptEdit(w), Qt::Key_Escape); }, 2},
        Dismissal{"CloseFromOutside", [](QWidget* w) { w->close(); }, 2},
        Dismissal{"WindowSystemClose", [](QWidget* w) { w->windowHandle()->close(); }, 2},
        Dismissal{"AltO", [](QWidget* w) { PressAccelerator(w, Qt::Key_O); }, 1},
        Dismissal{"AltC", [](QWidget* w) { PressAccelerator(w, Qt::Key_C); }, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Two recording dialogs are used, one as the prompt's parent and one as a bystander, so that a
// click which gets through shows up in commands. The checks sit in the callback because the
// blocking lasts only while the prompt waits.
TEST_F(Prompt, IsModalOverItsOwnerOnly)
{
    ProbeDialog other("dialog_2");
    other.Record(1);
    other.show();
    ProbeDialog blockedOwner("dialog_1");
    blockedOwner.Record(101);
    blockedOwner.show();
    ModalAnswers answers;
    bool checked = false;
    auto seen = answers.Then([&](QWidget* window) {
        EXPECT_EQ(QApplication::activeModalWidget(), window);
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_EQ(window->parentWidget(), &blockedOwner);
        // The click goes to the native window, at the button's centre, so that it meets the
        // blocking that modality puts on a whole window.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, other.ControlWidget(1)->geometry().center());
        EXPECT_EQ(other.commands, std::vector<int>{1}) << "another dialog was blocked by the prompt";
        QTest::mouseClick(blockedOwner.windowHandle(), Qt::LeftButton, {},
                          blockedOwner.ControlWidget(101)->geometry().center());
        EXPECT_TRUE(blockedOwner.commands.empty()) << "the owner took a click while its prompt waited";
        // Proves that the callback ran to this point; if it never ran, none of its checks could
        // fail.
        checked = true;
        Click(*qobject_cast<ui::Dialog*>(window), ui::kIdCancel);
    });
    std::string buffer;
    EXPECT_EQ(ui::InputDialog(&blockedOwner, "Caption", "Prompt", buffer, 36), 2);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(seen->ownerModalOnly);
}

TEST_F(Prompt, ControlsSitAtTheirTemplatePlaces)
{
    ModalAnswers answers;
    answers.Then([](QWidget* window) {
        auto* prompt = qobject_cast<ui::Dialog*>(window);
        // Template measures are in dialog units, which depend on the font, so the expected pixels
        // are worked out from the prompt's own font.
        const ui::DialogUnits units(prompt->font());
        EXPECT_EQ(prompt->size(), QSize(units.X(180), units.Y(75)));
        EXPECT_EQ(ControlOf<QLabel>(*prompt, 100)->geometry(), units.ToPixels({10, 8, 160, 10}));
        EXPECT_EQ(ControlOf<QLineEdit>(*prompt, 101)->geometry(), units.ToPixels({10, 20, 160, 12}));
        auto* panel = qobject_cast<QFrame*>(prompt->ControlWidget(102));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->geometry(), units.ToPixels({6, 5, 168, 32}));
        EXPECT_EQ(ControlOf<QPushButton>(*prompt, 1)->geometry(), units.ToPixels({42, 44, 36, 24}));
        EXPECT_EQ(ControlOf<QPushButton>(*prompt, 2)->geometry(), units.ToPixels({102, 44, 36, 24}));
        EXPECT_TRUE(ControlOf<QPushButton>(*prompt, 1)->isDefault());
        // The edit, the first tab stop, has the focus; the panel lies behind it.
        EXPECT_EQ(prompt->focusWidget(), prompt->ControlWidget(101));
        // childAt gives the topmost child at a point. The panel spans 6 to 174 across and 5 to 37
        // down and so covers the whole edit; with the wrong stacking order it would be found here
        // instead.
        const QPoint editCentre = prompt->ControlWidget(101)->geometry().center();
        EXPECT_EQ(prompt->childAt(editCentre), prompt->ControlWidget(101));
        Click(*prompt, ui::kIdCancel);
    });
    std::string buffer;
    ui::InputDialog(&owner, "Caption", "Prompt", buffer, 36);
}

TEST_F(Prompt, APromptShownFromAHandlerHandsItsAnswerBack)
{
    ProbeDialog settings("dialog_4");
    std::vector<std::string> added;
    settings.Handle(119, [&] {
        std::string name;
        // name is new on each run, so text from an earlier prompt cannot return, and a cancelled
        // prompt adds nothing.
        if (ui::InputDialog(&settings, "Add User", "Input a New User", name, 36) == 1) {
            added.push_back(name);
        }
    });
    settings.show();
    {
        // One answer for one click: the block ends the life of this ModalAnswers before the next
        // one is made.
        ModalAnswers answers;
        answers.TypeInPrompt("Ann");
        Click(settings, 119);
    }
    {
        ModalAnswers answers;
        answers.CancelPrompt();
        Click(settings, 119);
    }
    {
        ModalAnswers answers;
        answers.TypeInPrompt("Bob");
        Click(settings, 119);
    }
    EXPECT_EQ(added, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(settings.isVisible());
}

}  // namespace
}  // namespace telvara::test
