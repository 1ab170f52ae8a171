/*
 * Sends key presses, clicks and close events to dialogs built from named templates, and checks
 * which command ids come out, where the focus lands and when a dialog goes away. The usual path is
 * to build the dialog, install recording handlers, make it the active window, set the focus, send
 * the event and compare the recorded ids with a table row. Handlers go in before the event,
 * because ids 1 and 2 otherwise close the dialog. Commands from Alt shortcuts arrive with a delay,
 * so those tests run the event loop until something is recorded. Tests that let a dialog delete
 * itself create it with new and follow it through a QPointer.
 */
#include "controls.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"

#include <QApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace telvara::test {
namespace {

// Runs an action each time a widget takes the focus.
class FocusWatch : public QObject {
public:
    // The action may capture locals of the test by reference, so declare the watch after them and
    // after the widget; it is then destroyed first, and Qt drops the filter with it.
    FocusWatch(QWidget* widget, std::function<void()> action) : action_(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    // Qt calls an event filter before the widget handles the event itself, so the action sees the
    // widget's state as it was when the focus arrived.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            action_();
        }
        // Returning false passes the event on; returning true would swallow it, and the widget
        // would never process its own focus change.
        return false;
    }

private:
    std::function<void()> action_;
};

// One row of the Enter table: the template to open, the id of the control that gets the focus, and
// the id expected in the record.
struct EnterCase {
    const char* templateName;
    int focused;
    int pressed;  // command that Enter sends
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter; without it a failing row would be shown as raw bytes.
void PrintTo(const EnterCase& c, std::ostream* out)
{
    *out << c.templateName << " focus on " << c.focused;
}

class EnterKey : public ::testing::TestWithParam<EnterCase> {};

// Each row presses Enter twice, once on the main keyboard and once on the keypad, and expects the
// same single command from each press.
TEST_P(EnterKey, PressesTheDefaultButtonOrTheFocusedButton)
{
    const EnterCase& c = GetParam();
    ProbeDialog dialog(c.templateName);
    // With every button recording, a press that reaches the wrong button shows up as a wrong id,
    // and no button runs its default action and closes the dialog between the two presses.
    dialog.RecordEveryButton();
    ASSERT_TRUE(ShowActive(&dialog));
    QWidget* target = dialog.ControlWidget(c.focused);
    target->setFocus();
    // Checked before the key is sent, because a control that refused the focus would make the row
    // test some other control's behaviour.
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(dialog.commands, std::vector<int>{c.pressed});
    // The keypad's Enter does the same.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    // The record is not cleared between the presses, so it holds both: focus on 105 in dialog_2
    // gives {1}, then {1, 1}.
    EXPECT_EQ(dialog.commands, (std::vector<int>{c.pressed, c.pressed}));
}

// The rows differ in what holds the focus. In dialog_2, focus on the edit 106 yields the default
// button 1, while focus on button 2 yields 2. In dialog_4 the default is 119, so a framework that
// assumed id 1 would fail there.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterKey,
    ::testing::Values(EnterCase{"dialog_2", 105, 1},   // list box
                      EnterCase{"dialog_2", 106, 1},   // single-line edit
                      EnterCase{"dialog_2", 153, 1},
                      EnterCase{"dialog_2", 112, 1},
                      EnterCase{"dialog_2", 108, 1},   // check box
                      EnterCase{"dialog_2", 111, 1},
                      EnterCase{"dialog_2", 166, 1},   // read-only edit
                      EnterCase{"dialog_2", 1, 1},
                      EnterCase{"dialog_2", 2, 2},     // the focused button, not the default
                      EnterCase{"dialog_4", 130, 119}, // the default is Add, there is no id 1
                      EnterCase{"dialog_4", 122, 119},
                      EnterCase{"dialog_4", 126, 119}, // closed drop-down list
                      EnterCase{"dialog_4", 120, 120},
                      EnterCase{"dialog_4", 121, 121},
                      EnterCase{"dialog_1", 330, 330},
                      EnterCase{"dialog_1", 101, 101}));

// Every dialog, every control that can take the focus: Enter presses the focused push
// button; from any other control the template's default button, or nothing where the
// template has none. A multi-line edit keeps Enter for its new lines.
struct EveryControlCase {
    const char* templateName;
    int defaultButton;  // kNoDefault: the template marks none
};
// Negative so that it cannot be mistaken for the id of a button in these templates; the test
// compares against it before it expects any command.
constexpr int kNoDefault = -1;

void PrintTo(const EveryControlCase& c, std::ostream* out)
{
    *out << c.templateName;
}

class EnterOnEveryControl : public ::testing::TestWithParam<EveryControlCase> {};

// Walks the template's own control list instead of a table of ids, so a control added to a
// template is covered without a change here; only the default button is given by the row.
TEST_P(EnterOnEveryControl, PressesTheFocusedButtonElseTheDefaultElseNothing)
{
    const EveryControlCase& c = GetParam();
    ProbeDialog dialog(c.templateName);
    dialog.RecordEveryButton();
    ASSERT_TRUE(ShowActive(&dialog));
    int tried = 0;
    for (const ui::ControlTemplate& control : dialog.Template().controls) {
        QWidget* target = dialog.ControlWidget(control.id);
        // Leaves out controls that cannot hold the focus: shades, entries for which no widget is
        // found, and widgets whose policy refuses it. The null check must stand before the
        // focusPolicy call.
        if (control.kind == ui::ControlKind::Shade || target == nullptr || target->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        // Stays empty for a multi-line edit and for any non-button control in a template without a
        // default, which means that Enter must send nothing.
        std::vector<int> expected;
        if (control.kind == ui::ControlKind::PushButton || control.kind == ui::ControlKind::BitmapButton) {
            // The button's own id wins over the default: in dialog_4, button 120 expects {120}
            // although the default is 119.
            expected = {control.id};
        } else if (!control.multiLine && c.defaultButton != kNoDefault) {
            expected = {c.defaultButton};
        }
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
            // Cleared for each key, so that expected describes a single press and a failure on one
            // control does not spill over into the next.
            dialog.commands.clear();
            // Set again for each key, because the first press may have moved the focus.
            target->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), target) << control.id;
            QTest::keyClick(target, key, modifiers);
            EXPECT_EQ(dialog.commands, expected) << "Enter on " << control.id << " of " << c.templateName;
        }
        ++tried;
    }
    // Guards against a pass without work: if the skip condition left out nearly every control, the
    // loop would check next to nothing and still succeed.
    EXPECT_GT(tried, 1);
}

// The second value is the default button's id, which differs between templates: 101, 1, 119 and
// 102 here. Where it is kNoDefault, only a focused button may answer Enter.
INSTANTIATE_TEST_SUITE_P(
    RealTemplates, EnterOnEveryControl,
    ::testing::Values(EveryControlCase{"dialog_1", 101}, EveryControlCase{"dialog_2", 1},
                      EveryControlCase{"dialog_3", kNoDefault}, EveryControlCase{"dialog_4", 119},
                      EveryControlCase{"dialog_6", 102}, EveryControlCase{"DIALOG_7", kNoDefault},
                      EveryControlCase{"DIALOG_8", kNoDefault}, EveryControlCase{"DIALOG_12", kNoDefault},
                      EveryControlCase{"32517", 1}));

// Qt would make the first button the default of a dialog without one, and a button that
// once had the focus the default for good.
TEST(EnterKey, NoButtonBecomesTheDefaultByHavingHadTheFocus)
{
    // The template has no default button, so any command recorded after Enter in the list must
    // come from a button that was wrongly promoted.
    ProbeDialog book("DIALOG_7");
    book.RecordEveryButton();
    ASSERT_TRUE(ShowActive(&book));
    for (QPushButton* button : book.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << ControlIdOf(button);
        EXPECT_FALSE(button->isDefault()) << ControlIdOf(button);
    }
    // Button 202 gets the focus first and then loses it to the list 227; this is the step after
    // which a button could stay behind as the default.
    book.ControlWidget(202)->setFocus();
    QWidget* list = book.ControlWidget(227);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(book.commands.empty());
}

// TEST uses the suite name only as text and does not derive from the EnterKey fixture, so this
// test has no parameter. The table's rows run under the name Cases/EnterKey and do not collide
// with it.
TEST(EnterKey, InAMultiLineEditStartsANewLineAndPressesNothing)
{
    ProbeDialog entry("dialog_2");
    // Both closing buttons are recorded, so an Enter that escaped the edit would leave an id in
    // the record instead of closing the dialog.
    entry.RecordRange(1, 2);
    ASSERT_TRUE(ShowActive(&entry));
    auto* text = ControlOf<QPlainTextEdit>(entry, 107);
    text->setFocus();
    QTest::keyClicks(text, "a");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "b");
    // The letters on both sides show that the new line went in at the cursor and that typing went
    // on after it.
    EXPECT_EQ(text->toPlainText(), "a\nb");
    EXPECT_TRUE(entry.commands.empty());
}

TEST(EnterKey, TheDefaultButtonComesBackWhenFocusLeavesAnotherButton)
{
    ProbeDialog entry("dialog_2");
    entry.RecordRange(1, 2);
    ASSERT_TRUE(ShowActive(&entry));
    // Button 2 would answer Enter while it has the focus; once the focus is in edit 106, Enter has
    // to give 1 again and not 2.
    ControlOf<QPushButton>(entry, 2)->setFocus();
    QWidget* name = entry.ControlWidget(106);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(entry.commands, std::vector<int>{1});
}

// Uses button 2, which is not the default, so that a Space wrongly sent to the default button
// would record 1.
TEST(SpaceKey, PressesTheFocusedButton)
{
    ProbeDialog entry("dialog_2");
    entry.RecordRange(1, 2);
    ASSERT_TRUE(ShowActive(&entry));
    QWidget* cancel = entry.ControlWidget(2);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_EQ(entry.commands, std::vector<int>{2});
}

// The parameter is the id of the control that has the focus when Escape is pressed.
class EscapeKey : public ::testing::TestWithParam<int> {};

TEST_P(EscapeKey, SendsCancel)
{
    ProbeDialog entry("dialog_2");
    entry.RecordRange(1, 2);
    ASSERT_TRUE(ShowActive(&entry));
    QWidget* target = entry.ControlWidget(GetParam());
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    // Exactly one 2, even when the focus is on button 1 or in the multi-line edit 107, where
    // another command or none might be expected.
    EXPECT_EQ(entry.commands, std::vector<int>{2});
    // The handler decides: this one leaves the dialog open.
    EXPECT_TRUE(entry.isVisible());
}

// Covers a list, single-line and multi-line edits, a check box and both buttons, since each kind
// of widget has its own key handling that could take Escape first.
INSTANTIATE_TEST_SUITE_P(FocusOn, EscapeKey, ::testing::Values(105, 106, 107, 108, 1, 2));

TEST(EscapeKey, SendsCancelInADialogWhoseOkHasAnotherId)
{
    ProbeDialog settings("dialog_4");
    // The dialog's other buttons are recorded as well, so the final comparison also proves that
    // Escape pressed none of 119 to 121.
    settings.RecordRange(119, 121);
    settings.Record(2);
    ASSERT_TRUE(ShowActive(&settings));
    QWidget* edit = settings.ControlWidget(130);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(settings.commands, std::vector<int>{2});
}

TEST(WindowClose, CloseFromOutsideSendsCancel)
{
    ProbeDialog entry("dialog_2");
    entry.Record(2);
    entry.show();
    // close() returns false when the window refuses the close event. The handler for 2 only
    // records, so the dialog has to stay open.
    EXPECT_FALSE(entry.close());
    EXPECT_EQ(entry.commands, std::vector<int>{2});
    EXPECT_TRUE(entry.isVisible());
}

TEST(WindowClose, TheWindowSystemsCloseSendsCancel)
{
    ProbeDialog entry("dialog_2");
    entry.Record(2);
    ASSERT_TRUE(ShowActive(&entry));
    // Goes through the native window, as a title bar button would. The handle exists only once the
    // dialog has been shown, so this cannot move above ShowActive.
    entry.windowHandle()->close();
    EXPECT_EQ(entry.commands, std::vector<int>{2});
    EXPECT_TRUE(entry.isVisible());
}

TEST(WindowClose, ACloseEventSendsCancel)
{
    ProbeDialog entry("dialog_2");
    entry.Record(2);
    entry.show();
    QCloseEvent event;
    QApplication::sendEvent(&entry, &event);
    EXPECT_EQ(entry.commands, std::vector<int>{2});
    // An event left unaccepted tells Qt to keep the window; here it is sent directly, so the test
    // can look at that answer itself.
    EXPECT_FALSE(event.isAccepted());
}

TEST(WindowClose, AHandlerOnCancelThatClosesTheDialogCloses)
{
    // Created with new and never deleted here, because closing an opened dialog makes it delete
    // itself; an object on the stack would be destroyed twice.
    auto* entry = new ProbeDialog("dialog_2");
    QPointer<ProbeDialog> alive(entry);
    // Replaces the default for id 2, so the dialog closes only because the handler calls
    // CloseWindow. The pointer is captured by value and is valid while the handler runs.
    entry->Handle(2, [entry] {
        entry->commands.push_back(2);
        entry->CloseWindow(2);
    });
    entry->Open();
    entry->close();
    EXPECT_FALSE(entry->isVisible());
    // Deletion comes later than hiding: isVisible may still be asked before this call, but entry
    // must not be used after it.
    Settle();
    EXPECT_TRUE(alive.isNull());
}

// Ways of closing that reach the framework's own handling of ids 1 and 2.
struct Closing {
    const char* name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*close)(ui::Dialog&);
};

void PrintTo(const Closing& c, std::ostream* out)
{
    *out << c.name;
}

class DefaultClosing : public ::testing::TestWithParam<Closing> {};

// Uses ui::Dialog and not the probe, so no handler stands between the command and the default
// action for ids 1 and 2.
TEST_P(DefaultClosing, WithoutAHandlerIdsOneAndTwoCloseAndTheDialogIsDeleted)
{
    auto* entry = new ui::Dialog("dialog_2");
    QPointer<ui::Dialog> alive(entry);
    entry->Open();
    ASSERT_TRUE(ShowActive(entry));
    GetParam().close(*entry);
    // Stops the test before entry is used again. It also pins down that deletion is deferred, so
    // code still running inside the dialog's event handling does not lose its object.
    ASSERT_FALSE(alive.isNull()) << "deleted before the events ran";
    EXPECT_FALSE(entry->isVisible());
    Settle();
    EXPECT_TRUE(alive.isNull());
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, DefaultClosing,
    ::testing::Values(
        Closing{"ClickOk", [](ui::Dialog& d) { Click(d, 1); }},
        Closing{"ClickCancel", [](ui::Dialog& d) { Click(d, 2); }},
        Closing{"EnterOnTheDefault",
                [](ui::Dialog& d) {
                    // Focus on an edit sends Enter to the default button 1; with the focus on
                    // button 2 the row would repeat ClickCancel.
                    d.ControlWidget(106)->setFocus();
                    QTest::keyClick(d.ControlWidget(106), Qt::Key_Return);
                }},
        Closing{"Escape", [](ui::Dialog& d) { QTest::keyClick(d.ControlWidget(105), Qt::Key_Escape); }},
        Closing{"CloseFromOutside", [](ui::Dialog& d) { d.close(); }},
        Closing{"WindowSystemClose", [](ui::Dialog& d) { d.windowHandle()->close(); }},
        Closing{"CommandOne", [](ui::Dialog& d) { d.Command(1); }},
        Closing{"CommandTwo", [](ui::Dialog& d) { d.Command(2); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultClosing, OtherIdsWithoutAHandlerDoNothing)
{
    auto* menu = new ui::Dialog("dialog_1");
    QPointer<ui::Dialog> alive(menu);
    menu->Open();
    for (const int id : {101, 175, 330, 103, 104}) {
        Click(*menu, id);
    }
    Settle();
    // Must be fatal, since the lines after it use and delete menu, which would be dangling if a
    // click had closed it.
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(menu->isVisible());
    // Nothing closed this dialog, so it does not delete itself and the test has to.
    delete menu;
}

struct TabCase {
    const char* templateName;
    // Holds each Tab stop once, in walking order; the tests add the step that wraps round
    // themselves.
    std::vector<int> order;  // the first entry has the focus when the dialog opens
};

void PrintTo(const TabCase& c, std::ostream* out)
{
    *out << c.templateName;
}

class TabOrder : public ::testing::TestWithParam<TabCase> {};

// Sends as many Tabs as there are stops, which is one more than reaching the last one takes. For
// {101, 1, 2} the ids seen are 101, 1, 2 and 101 again.
TEST_P(TabOrder, TabWalksTheTabStopsInTemplateOrderAndWrapsRound)
{
    const TabCase& c = GetParam();
    ui::Dialog dialog(c.templateName);
    ASSERT_TRUE(ShowActive(&dialog));
    std::vector<int> seen{ControlIdOf(QApplication::focusWidget())};
    for (std::size_t i = 0; i < c.order.size(); ++i) {
        // Each key goes to whatever has the focus now; sending it to a fixed widget would not
        // follow the walk.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(ControlIdOf(QApplication::focusWidget()));
    }
    std::vector<int> expected = c.order;
    expected.push_back(c.order.front());
    EXPECT_EQ(seen, expected);
}

// Starts on the first stop, so the first step already wraps to the last one: {101, 1, 2} is seen
// as 2, 1, 101, the order reversed.
TEST_P(TabOrder, ShiftTabWalksThemBackwards)
{
    const TabCase& c = GetParam();
    ui::Dialog dialog(c.templateName);
    ASSERT_TRUE(ShowActive(&dialog));
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        seen.push_back(ControlIdOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(seen, std::vector<int>(c.order.rbegin(), c.order.rend()));
}

// The statics are never reached; Message Entry's read-only stamps (166, 167) are.
INSTANTIATE_TEST_SUITE_P(
    RealTemplates, TabOrder,
    ::testing::Values(TabCase{"dialog_1", {101, 175, 330, 103, 104}},
                      TabCase{"dialog_2", {105, 106, 153, 108, 109, 110, 111, 107, 112, 166, 167, 1, 2}},
                      TabCase{"dialog_4", {119, 121, 120, 2, 122, 126, 128, 130}},
                      // The reader's displays and tick boxes are read-only fields Tab reaches.
                      TabCase{"dialog_3", {115, 116, 118, 127, 125, 117, 135, 108, 109, 110, 111, 112, 105,
                                           107, 106, 152, 153, 165, 136, 137}},
                      TabCase{"32517", {101, 1, 2}}));

TEST(TabOrder, NoTabStopEditsStillTakeTheFocusByClick)
{
    ui::Dialog dialog("test_no_tab_stop");
    ASSERT_TRUE(ShowActive(&dialog));
    QWidget* skipped = dialog.ControlWidget(302);
    // A real click and not setFocus, because setFocus would succeed without showing that the mouse
    // can do it.
    QTest::mouseClick(skipped, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), skipped);
    QTest::keyClick(skipped, Qt::Key_Tab);
    // Tab has to lead out again, so a user who clicked into the edit is not stuck there.
    EXPECT_NE(QApplication::focusWidget(), skipped);
    dialog.ControlWidget(301)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), 303) << "Tab passes the edit that is no tab stop";
}

// A row of letters is one Tab stop: Tab goes from it straight on to what follows (the phone
// book's list), and back to the letter held down; the arrows and Home and End move along
// the row without pressing anything.
TEST(LetterRow, IsOneTabStopOnTheLetterHeldDown)
{
    ui::Dialog book("dialog_7");
    // Takes in the 26 buttons from 201 to 226; made before the dialog is shown, so the row's Tab
    // stop is in place when the first control gets the focus.
    ui::ButtonRow letters(book, 201, 226);
    ASSERT_TRUE(ShowActive(&book));
    ASSERT_EQ(ControlIdOf(QApplication::focusWidget()), 201);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), 227) << "the list comes right after the letters";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), 201);

    letters.HoldDown(219);
    // Focus is put on the list so that the next Shift+Tab enters the row from outside; the row
    // must then offer 219 and not 201, where it was left before.
    book.ControlWidget(227)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), 219) << "Shift+Tab comes back to the letter held down";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // One more step leaves the row altogether: it lands on 232 and not on the neighbouring letter
    // 218.
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), 232) << "and goes on past the other letters";
}

// Alt and a letter of a row press it before it takes the focus, so that the letter a screen
// reader hears on arriving is already the chosen one; a command that moves the focus on
// (the phone book's, to the list) keeps it where it put it.
TEST(LetterRow, AltAndALetterPressItBeforeItTakesTheFocus)
{
    ProbeDialog book("dialog_7");
    book.Record(219);
    ui::ButtonRow letters(book, 201, 226);
    ASSERT_TRUE(ShowActive(&book));
    auto* s = ControlOf<QPushButton>(book, 219);
    std::vector<bool> downOnArrival;
    // Notes the checked state at the moment of arrival. Focus before the press would give {false},
    // and a second arrival would add an entry, so {true} proves both the order and a single
    // arrival.
    FocusWatch watch(s, [&] { downOnArrival.push_back(s->isChecked()); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    // The shortcut's command is not sent during keyClick, so the event loop has to run before the
    // record can be compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !book.commands.empty(); }));
    EXPECT_EQ(book.commands, std::vector<int>{219});
    EXPECT_EQ(QApplication::focusWidget(), s);
    EXPECT_EQ(downOnArrival, std::vector<bool>{true});
}

struct RowKey {
    const char* templateName;
    int firstId;
    int from;
    Qt::Key key;
    // Equal to from where the key has nowhere to go, as Left on 201. Down and Up change the id by
    // the 13 of a row, so 203 goes to 216 and back; Right crosses the row's end, from 313 to 314.
    int to;
};

void PrintTo(const RowKey& c, std::ostream* out)
{
    *out << c.templateName << " " << c.from << " " << QKeySequence(c.key).toString().toStdString();
}

class LetterRowKeys : public ::testing::TestWithParam<RowKey> {};

TEST_P(LetterRowKeys, MoveTheFocusAlongTheRowAndPressNothing)
{
    const RowKey& c = GetParam();
    ui::Dialog dialog(c.templateName);
    ui::ButtonRow letters(dialog, c.firstId, c.firstId + 25);
    ASSERT_TRUE(ShowActive(&dialog));
    dialog.ControlWidget(c.from)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), c.to);
    // No letter was held down beforehand, so -1 shows that moving the focus chose none; the loop
    // checks the same on the buttons themselves.
    EXPECT_EQ(letters.HeldDown(), -1);
    for (int id = c.firstId; id <= c.firstId + 25; ++id) {
        EXPECT_FALSE(ControlOf<QPushButton>(dialog, id)->isChecked()) << id;
    }
    // The letter the keyboard is on is the row's Tab stop now.
    EXPECT_EQ(dialog.ControlWidget(c.to)->focusPolicy(), Qt::StrongFocus);
    // Looks at a letter the focus is not on: normally the first, but the second when the first is
    // the target. With to 216 it checks 201, and with to 201 it checks 202.
    EXPECT_EQ(dialog.ControlWidget(c.to == c.firstId ? c.firstId + 1 : c.firstId)->focusPolicy(), Qt::ClickFocus);
}

// The phone book's letters stand in two rows of 13 across; the new entry's too, A to M over
// N to Z.
INSTANTIATE_TEST_SUITE_P(
    RealTemplates, LetterRowKeys,
    ::testing::Values(RowKey{"dialog_7", 201, 201, Qt::Key_Right, 202}, RowKey{"dialog_7", 201, 202, Qt::Key_Left, 201},
                      RowKey{"dialog_7", 201, 201, Qt::Key_Left, 201}, RowKey{"dialog_7", 201, 226, Qt::Key_Right, 226},
                      RowKey{"dialog_7", 201, 205, Qt::Key_End, 226}, RowKey{"dialog_7", 201, 220, Qt::Key_Home, 201},
                      RowKey{"dialog_7", 201, 203, Qt::Key_Down, 216}, RowKey{"dialog_7", 201, 216, Qt::Key_Up, 203},
                      RowKey{"dialog_7", 201, 203, Qt::Key_Up, 203}, RowKey{"dialog_8", 301, 313, Qt::Key_Right, 314},
                      RowKey{"dialog_8", 301, 301, Qt::Key_Down, 314}, RowKey{"dialog_8", 301, 326, Qt::Key_Up, 313}));

struct AcceleratorCase {
    const char* templateName;
    Qt::Key key;
    int pressed;  // -1: no button has the letter
};

void PrintTo(const AcceleratorCase& c, std::ostream* out)
{
    *out << c.templateName << " Alt+" << QKeySequence(c.key).toString().toStdString();
}

class Accelerators : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(Accelerators, AltAndTheUnderlinedLetterPressTheButton)
{
    const AcceleratorCase& c = GetParam();
    ProbeDialog dialog(c.templateName);
    dialog.RecordEveryButton();
    ASSERT_TRUE(ShowActive(&dialog));
    // Sent to the dialog and not to a control, so the result does not depend on which control has
    // the focus.
    QTest::keyClick(&dialog, c.key, Qt::AltModifier);
    if (c.pressed == -1) {
        // There is no event to wait for when nothing should happen, so a fixed time gives a late
        // command the chance to show up.
        QTest::qWait(300);
        EXPECT_TRUE(dialog.commands.empty());
    } else {
        // A shortcut shows the button going down and up before it sends the command.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.commands.empty(); }));
        EXPECT_EQ(dialog.commands, std::vector<int>{c.pressed});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accelerators,
    ::testing::Values(AcceleratorCase{"dialog_1", Qt::Key_E, 101}, AcceleratorCase{"dialog_1", Qt::Key_R, 175},
                      AcceleratorCase{"dialog_1", Qt::Key_S, 103}, AcceleratorCase{"dialog_1", Qt::Key_Q, 104},
                      AcceleratorCase{"dialog_1", Qt::Key_P, 330},  // " Phone Book": from the template's key
                      AcceleratorCase{"dialog_2", Qt::Key_O, 1}, AcceleratorCase{"dialog_2", Qt::Key_C, 2},
                      AcceleratorCase{"dialog_4", Qt::Key_A, 119}, AcceleratorCase{"dialog_4", Qt::Key_D, 120},
                      AcceleratorCase{"dialog_4", Qt::Key_O, 121}, AcceleratorCase{"dialog_4", Qt::Key_C, 2}));

TEST(Accelerators, WorkWhileTheFocusIsInAnEdit)
{
    ProbeDialog entry("dialog_2");
    entry.RecordRange(1, 2);
    ASSERT_TRUE(ShowActive(&entry));
    QWidget* name = entry.ControlWidget(106);
    name->setFocus();
    // Letters typed in an edit are normally text; with Alt held the key must reach button 2
    // instead.
    QTest::keyClick(name, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entry.commands.empty(); }));
    EXPECT_EQ(entry.commands, std::vector<int>{2});
}

TEST(Accelerators, OnlyTheActiveDialogAnswersItsLetters)
{
    ProbeDialog first("dialog_1");
    first.Record(101);
    // Same template and same letter on purpose: if shortcuts reached beyond the active window,
    // Alt+E would be ambiguous or press the wrong dialog's button.
    ProbeDialog second("dialog_1");
    second.Record(101);
    ASSERT_TRUE(ShowActive(&first));
    ASSERT_TRUE(ShowActive(&second));
    QTest::keyClick(&second, Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.commands.empty(); }));
    // Checked after the wait for the second dialog, so a stray command in the first has had the
    // same time to arrive.
    EXPECT_TRUE(first.commands.empty());
    EXPECT_EQ(second.commands, std::vector<int>{101});
}

// The keys of a dialog: Alt and each caption's underlined letter, and each key a template
// gives a picture button.
std::vector<QKeySequence> KeysOf(const ui::Dialog& dialog)
{
    std::vector<QKeySequence> keys;
    for (const ui::ControlTemplate& control : dialog.Template().controls) {
        // A mark at the very end of a caption underlines nothing and is skipped. For a caption
        // such as "&Quit" the mark is at 0 and the key is Alt+Q.
        if (const qsizetype mark = control.text.indexOf(QLatin1Char('&')); mark >= 0 && mark + 1 < control.text.size()) {
            keys.emplace_back(QKeySequence::mnemonic(control.text));
        }
        // Not an else: a control that has both a marked caption and a key of its own contributes
        // two entries.
        if (!control.key.isEmpty()) {
            keys.emplace_back(control.key);
        }
    }
    return keys;
}

TEST(ReaderKeys, NextPreviousFindAndDialHaveKeysThatClashWithNoOther)
{
    ui::Dialog reader("dialog_3");
    const std::vector<QKeySequence> keys = KeysOf(reader);
    // Fixes the number as well, because a key missing from the template would otherwise pass
    // unnoticed through the comparison for clashes.
    EXPECT_EQ(keys.size(), 9u) << "Quit, Delete, Save Name, Forward, Send by E-mail, Next, Previous, Find and Dial";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_FALSE(keys[i].isEmpty()) << i;
        // Starts after i, so each pair is compared once and no key is compared with itself.
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i], keys[j]) << keys[i].toString().toStdString();
        }
    }
}

struct KeyCase {
    Qt::Key key;
    int pressed;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << "Alt+" << QKeySequence(c.key).toString().toStdString();
}

class ReaderKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ReaderKey, PressesItsButtonAndNoOther)
{
    ProbeDialog reader("dialog_3");
    reader.RecordEveryButton();
    ASSERT_TRUE(ShowActive(&reader));
    // Sent to the control that has the focus on opening, as for a real user, so the shortcut also
    // has to get past that control's own key handling.
    QTest::keyClick(QApplication::focusWidget(), GetParam().key, Qt::AltModifier);
    // A key shows the button going down and up before the button sends its command.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader.commands.empty(); }));
    EXPECT_EQ(reader.commands, std::vector<int>{GetParam().pressed});
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderKey,
                         ::testing::Values(KeyCase{Qt::Key_N, 115}, KeyCase{Qt::Key_P, 116}, KeyCase{Qt::Key_F, 127},
                                           KeyCase{Qt::Key_L, 125},
                                           KeyCase{Qt::Key_D, 117}, KeyCase{Qt::Key_Q, 118},
                                           KeyCase{Qt::Key_S, 135}));

class EveryPushButton : public ::testing::TestWithParam<const char*> {};

// Each push button of a template has a key: Alt and its underlined letter, or the key the
// template gives it, named in its tooltip; no two buttons share one, and the key presses
// that button and no other.
TEST_P(EveryPushButton, HasAKeyOfItsOwnThatPressesIt)
{
    // Never shown; it only supplies the template and the tooltips, while the presses run on
    // dialogs of their own.
    const ui::Dialog shape(GetParam());
    std::vector<std::pair<int, QKeySequence>> buttons;
    for (const ui::ControlTemplate& control : shape.Template().controls) {
        if (control.kind != ui::ControlKind::PushButton && control.kind != ui::ControlKind::BitmapButton) {
            continue;
        }
        QKeySequence key = QKeySequence::mnemonic(control.text);
        // The caption's letter comes first. Only a button without one falls back to the template's
        // key, and since no underlined letter shows that key, the tooltip must name it.
        if (key.isEmpty()) {
            key = QKeySequence(control.key);
            const auto* button = qobject_cast<const QPushButton*>(shape.ControlWidget(control.id));
            ASSERT_NE(button, nullptr) << control.id;
            // Compared in the platform's native spelling, which can differ from the portable one,
            // for example "(Alt+N)" on Linux and Windows.
            EXPECT_TRUE(button->toolTip().endsWith("(" + key.toString(QKeySequence::NativeText) + ")"))
                << control.id << ": " << button->toolTip().toStdString();
        }
        EXPECT_FALSE(key.isEmpty()) << "button " << control.id << " has no key";
        // Compares only with the buttons already collected, which over the whole loop covers each
        // pair once.
        for (const auto& [other, otherKey] : buttons) {
            EXPECT_NE(key, otherKey) << control.id << " and " << other;
        }
        buttons.emplace_back(control.id, key);
    }
    // Without buttons the loop below would not run, and the test would pass without a key pressed.
    ASSERT_FALSE(buttons.empty());
    for (const auto& [id, key] : buttons) {
        // A new dialog for each key, so neither the record nor the focus left by one press affects
        // the next.
        ProbeDialog dialog(GetParam());
        dialog.RecordEveryButton();
        ASSERT_TRUE(ShowActive(&dialog));
        // A template may have no control that takes the focus at the start; the key then goes to
        // the dialog itself.
        QTest::keySequence(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &dialog, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.commands.empty(); })) << id;
        EXPECT_EQ(dialog.commands, std::vector<int>{id}) << key.toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(RealTemplates, EveryPushButton,
                         ::testing::Values("dialog_1", "dialog_2", "dialog_3", "dialog_4", "dialog_6", "dialog_7",
                                           "dialog_8", "dialog_12", "32517", "desk_chooser", "forward"));

class FocusedList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an
        // active dialog.
        ASSERT_TRUE(ShowActive(&settings));
        // Parks the focus on another control, so that FocusList causes a real arrival on the list;
        // setting the focus where it already is sends no event.
        settings.ControlWidget(130)->setFocus();
    }
    void FocusList() { settings.ControlWidget(122)->setFocus(Qt::TabFocusReason); }

    // Declared before users, which is built on it; members are created in this order and destroyed
    // in reverse.
    ui::Dialog settings{"dialog_4"};
    ui::ListBox users{settings, 122};
};

TEST_F(FocusedList, WithNothingSelectedSelectsItsFirstLine)
{
    users.AddTexts({"Ann", "Bob", "Cy"});
    FocusList();
    EXPECT_EQ(users.SelectedIndex(), 0);
    std::string name;
    // The result matches the three characters of "Ann", well below the limit of 35 passed in.
    EXPECT_EQ(users.SelectedText(name, 35), 3);
    EXPECT_EQ(name, "Ann");
}

TEST_F(FocusedList, KeepsASelectionItHasAndAnEmptyListSelectsNothing)
{
    FocusList();
    // An empty list has no first line to select, so arriving there must leave -1.
    EXPECT_EQ(users.SelectedIndex(), -1);
    // Takes the focus away again, so the second FocusList counts as a new arrival and could
    // overwrite the selection.
    settings.ControlWidget(130)->setFocus();
    users.AddTexts({"Ann", "Bob", "Cy"});
    // Indexes start at 0, so 2 is the last line, "Cy"; a list that selected its first line on each
    // arrival would give 0 instead.
    users.SetSelected(2);
    FocusList();
    EXPECT_EQ(users.SelectedIndex(), 2);
}

}  // namespace
}  // namespace telvara::test
