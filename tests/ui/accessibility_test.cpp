/*
 * Builds dialogs from their templates and questions them through Qt's accessibility interfaces, as
 * a screen reader would: names, roles, states, texts, label relations and actions. Control ids
 * lead to widgets through ControlWidget, and wrappers such as ui::Static and ui::CheckBox put
 * content in as the program does. Some tests run over lists of templates or fields, others follow
 * one dialog closely. dialog_2, the message entry, and dialog_3, the reader, often serve as the
 * editable and the read-only counterpart. Each test builds its own dialogs, so none depends on
 * another's state.
 */
#include "controls.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"
#include "dialog_units.h"
#include "scrolling_static.h"
#include "widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace telvara::test {
namespace {

// The role a screen reader must hear for each kind of control; read-only fields are text
// fields that cannot be changed.
QAccessible::Role ExpectedRole(const QWidget* widget, bool* readOnly)
{
    *readOnly = false;
    // A read-only tick box passes this cast too. It keeps the role of a tick box and differs only
    // in the flag.
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
        *readOnly = qobject_cast<const ui::ReadOnlyCheckBox*>(widget) != nullptr;
        return QAccessible::CheckBox;
    }
    // Letter buttons count as plain buttons here, since this test puts no ButtonRow over them; the
    // LetterButtons test does and then expects radio buttons.
    if (qobject_cast<const QPushButton*>(widget) != nullptr) {
        return QAccessible::Button;
    }
    if (qobject_cast<const QComboBox*>(widget) != nullptr) {
        return QAccessible::ComboBox;
    }
    if (qobject_cast<const QListWidget*>(widget) != nullptr) {
        return QAccessible::List;
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        *readOnly = edit->isReadOnly();
        return QAccessible::EditableText;
    }
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        *readOnly = text->isReadOnly();
        return QAccessible::EditableText;
    }
    // A display takes no typing, yet it must be heard as a text field that cannot be changed and
    // not as a plain caption.
    if (qobject_cast<const ui::DisplayLabel*>(widget) != nullptr) {
        *readOnly = true;
        return QAccessible::EditableText;
    }
    // The test fails on NoRole, so a new kind of focusable control needs a case of its own above.
    return QAccessible::NoRole;
}

// The parameter is the name of the template the dialog is built from.
class EveryFocusableControl : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryFocusableControl, HasANameAndTheRoleOfItsKind)
{
    ui::Dialog dialog(GetParam());
    // The prompt's caption is filled in when it opens; it names the field then.
    if (dialog.Template().name == "32517") {
        ui::Static(dialog, 100).SetText("Input a New User");
    }
    ASSERT_TRUE(ShowActive(&dialog));
    int focusable = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // TabFocus is one bit of the policy and is also set in StrongFocus, so controls that take
        // clicks as well are included. Widgets for which ControlIdOf gives -1 are passed over.
        if ((widget->focusPolicy() & Qt::TabFocus) == 0 || ControlIdOf(widget) == -1) {
            continue;
        }
        ++focusable;
        const int id = ControlIdOf(widget);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_FALSE(control->text(QAccessible::Name).trimmed().isEmpty()) << "control " << id << " has no name";
        bool readOnly = false;
        const QAccessible::Role role = ExpectedRole(widget, &readOnly);
        // Checked apart from the comparison below, because a control that itself reports NoRole
        // would pass that one.
        EXPECT_NE(role, QAccessible::NoRole) << "control " << id << " is of no known kind";
        EXPECT_EQ(control->role(), role) << "control " << id;
        EXPECT_EQ(control->state().readOnly, readOnly) << "control " << id;
        EXPECT_TRUE(control->state().focusable) << "control " << id;
    }
    // Without this a dialog with no focusable control would pass with nothing checked.
    EXPECT_GT(focusable, 0);
}

// Checks the tree from both sides: first that what the window lists is consistent and holds no
// border, then that each direct child widget is listed exactly when it is not a frame.
TEST_P(EveryFocusableControl, LeavesTheDecorativeFramesOutOfTheTree)
{
    ui::Dialog dialog(GetParam());
    dialog.show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
    ASSERT_NE(window, nullptr);
    std::set<QObject*> inTree;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr) << i;
        // A screen reader walks the tree up as well as down. If frames were left out of childCount
        // but still counted by indexOfChild, the indexes after the first frame would disagree
        // here.
        EXPECT_EQ(window->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), window);
        EXPECT_NE(child->role(), QAccessible::Border) << "a frame in the tree";
        inTree.insert(child->object());
    }
    int panels = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The class is compared exactly, because labels, lists and text boxes derive from QFrame
        // too and a qobject_cast would take them for frames.
        const bool frame = widget->metaObject() == &QFrame::staticMetaObject;
        panels += frame ? 1 : 0;
        EXPECT_EQ(inTree.count(widget), frame ? 0u : 1u) << "control " << ControlIdOf(widget);
    }
    const auto& controls = dialog.Template().controls;
    // Ties the frames found to the Shade controls of the template. A shade built as some other
    // class would not be recognised above, and the numbers would differ.
    EXPECT_EQ(panels, std::count_if(controls.begin(), controls.end(),
                                    [](const ui::ControlTemplate& c) { return c.kind == ui::ControlKind::Shade; }));
}

INSTANTIATE_TEST_SUITE_P(RealTemplates, EveryFocusableControl,
                         ::testing::Values("dialog_1", "dialog_2", "dialog_3", "dialog_4", "dialog_6", "dialog_7",
                                           "dialog_8", "dialog_12", "32517", "desk_chooser", "forward"));

// One expectation: the control of that id in that template is said by this name.
struct NamedField {
    const char* templateName;
    int id;
    const char* name;
};

// GoogleTest finds this overload by the type's namespace and prints the parameter readably, for
// example "dialog_2 105", in place of its raw bytes.
void PrintTo(const NamedField& c, std::ostream* out)
{
    *out << c.templateName << " " << c.id;
}

class FieldNames : public ::testing::TestWithParam<NamedField> {};

// A field is named by the caption above or before it, without its blanks and colon, or by
// the template where one caption stands over two fields or there is none.
TEST_P(FieldNames, ComeFromTheCaptionBesideOrAboveOrFromTheTemplate)
{
    const NamedField& c = GetParam();
    ui::Dialog dialog(c.templateName);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(dialog.ControlWidget(c.id));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), c.name);
}

// An id has its meaning only within its template: 107 is "Message Text" in dialog_2 but "Your
// Message" in dialog_3, and the time is 166 in the one and 152 in the other.
INSTANTIATE_TEST_SUITE_P(
    RealTemplates, FieldNames,
    ::testing::Values(NamedField{"dialog_2", 105, "Who is this message for?"}, NamedField{"dialog_2", 106, "Callers Name"},
                      NamedField{"dialog_2", 153, "Phone Number"}, NamedField{"dialog_2", 107, "Message Text"},
                      NamedField{"dialog_2", 112, "Enter Your Name"}, NamedField{"dialog_2", 166, "Time"},
                      NamedField{"dialog_2", 167, "Date"}, NamedField{"dialog_3", 105, "For"},
                      NamedField{"dialog_3", 106, "Callers Name"}, NamedField{"dialog_3", 153, "Phone Number"},
                      NamedField{"dialog_3", 107, "Your Message"}, NamedField{"dialog_3", 112, "Posted By"},
                      NamedField{"dialog_3", 152, "Time"}, NamedField{"dialog_3", 165, "Date"},
                      NamedField{"dialog_4", 122, "Current Users"}, NamedField{"dialog_4", 126, "Comm Port"},
                      NamedField{"dialog_4", 128, "Baud Rate"}, NamedField{"dialog_4", 130, "Dial String"},
                      NamedField{"dialog_6", 176, "Your Name"}, NamedField{"dialog_7", 227, "Entries"},
                      NamedField{"dialog_8", 233, "Name"}, NamedField{"dialog_8", 234, "Phone Number"},
                      NamedField{"dialog_8", 241, "Company"}, NamedField{"dialog_8", 247, "Store Under"},
                      NamedField{"dialog_12", 241, "Company"}));

// A plain TEST can share the fixture's name, because the parameterised tests are registered under
// the RealTemplates prefix and so belong to another suite.
TEST(FieldNames, TheCaptionIsTheFieldsBuddyAndAPromptFilledInLaterNamesItsField)
{
    ui::Dialog entry("dialog_2");
    QLabel* caption = nullptr;
    for (QLabel* label : entry.findChildren<QLabel*>()) {
        // The label keeps the leading blank and the colon of its template; the field it names is
        // said without either, as "Callers Name".
        if (label->text() == " Callers Name:") {
            caption = label;
        }
    }
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->buddy(), entry.ControlWidget(106));

    ui::Dialog prompt("32517");
    // The text arrives after the dialog is built, so a name worked out once during construction
    // would miss it.
    ui::Static(prompt, 100).SetText("Enter Name to Search for");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(prompt.ControlWidget(101))->text(QAccessible::Name),
              "Enter Name to Search for");
}

// The reader's one caption over Time and Date labels each field with its own word: a screen
// reader finds the label of each, and the two words stand where the one caption stood.
TEST(FieldNames, TimeAndDateUnderOneCaptionAreEachLabelled)
{
    ui::Dialog reader("dialog_3");
    reader.show();
    // Geometry and visibility are compared below, so the dialog has to be shown and its pending
    // layout events handled first.
    QApplication::processEvents();
    QRect words;
    for (const auto& [id, word] : {std::pair{152, "Time"}, std::pair{165, "Date"}}) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(reader.ControlWidget(id));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(QAccessible::Name), word);
        const auto labels = field->relations(QAccessible::Label);
        // Exactly one label for each field: with none a screen reader finds no caption, with two
        // it may say both.
        ASSERT_EQ(labels.size(), 1) << word;
        auto* label = qobject_cast<QLabel*>(labels.front().first->object());
        ASSERT_NE(label, nullptr) << word;
        EXPECT_EQ(label->text().trimmed(), QString(word) + ":");
        EXPECT_EQ(label->buddy(), reader.ControlWidget(id));
        EXPECT_TRUE(label->isVisible());
        // The rectangle starts out null and a null one adds nothing to a union, so after the loop
        // it spans just the two labels.
        words |= label->geometry();
        // Finds the middle of the word's first letter, assuming the word starts at the label's
        // left edge. With the edge at 200 and a T 8 wide that is 204, which must lie left of the
        // field's right edge.
        const int at = label->geometry().left() + label->fontMetrics().horizontalAdvance(label->text().section(':', 0, 0).trimmed().left(1)) / 2;
        EXPECT_LT(at, reader.ControlWidget(id)->geometry().right()) << word << " stands over its field";
    }
    const ui::DialogUnits units(reader.font());
    // The template's units are turned into pixels for this dialog's font. Together the two labels
    // must fill x 105 to 190 and y 111 to 119 in those units, with no pixel more or less.
    EXPECT_EQ(words, QRect(units.X(105), units.Y(111), units.X(85), units.Y(8)));
}

// A display reads as a read-only field: its caption as its name, what it shows as its text.
TEST(Displays, ReadAsNamedReadOnlyFieldsHoldingWhatTheyShow)
{
    ui::Dialog reader("dialog_3");
    ui::Static caller(reader, 106);
    // The text goes in with é as the single byte E9 and must come out as that one character, which
    // the comparison with the UTF-8 literal below checks.
    caller.SetText("Ren\xE9 Walters");
    QAccessibleInterface* display = QAccessible::queryAccessibleInterface(reader.ControlWidget(106));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->text(QAccessible::Name), "Callers Name");
    EXPECT_EQ(display->text(QAccessible::Value), QString::fromUtf8("René Walters"));
    QAccessibleTextInterface* text = display->textInterface();
    ASSERT_NE(text, nullptr);
    // "René" has 4 characters, the blank 1 and "Walters" 7. Counting UTF-8 bytes would give 13.
    EXPECT_EQ(text->characterCount(), 12);
    EXPECT_EQ(text->text(0, 4), QString::fromUtf8("René"));
    EXPECT_TRUE(display->state().readOnly);
    // readOnly and editable are separate flags in QAccessible::State, so neither check makes the
    // other needless.
    EXPECT_FALSE(display->state().editable);
}

// One case: a control that shows a single line, be it a display, a line edit or a drop-down.
struct OneLineField {
    const char* templateName;
    int id;
};

void PrintTo(const OneLineField& c, std::ostream* out)
{
    *out << c.templateName << " " << c.id;
}

class OneLineFields : public ::testing::TestWithParam<OneLineField> {};

// A screen reader says a field from its runs of equal attributes: every offset's run is the
// whole text, so the last character is said too, and the line at any offset is all of it.
TEST_P(OneLineFields, HoldTheirTextWholeInOneRun)
{
    const OneLineField& c = GetParam();
    ui::Dialog dialog(c.templateName);
    QWidget* widget = dialog.ControlWidget(c.id);
    const QString shown = QString::fromUtf8("555-0198 Ren\u00e9");
    // Each kind is filled in its own way. The drop-down gets the text as its second entry and is
    // switched to it, so an interface that always gave the first line would fail.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->addItems({"COM1", shown});
        combo->setCurrentIndex(1);
    } else if (auto* edit = qobject_cast<ui::LineEdit*>(widget)) {
        edit->ShowStored(shown);
    } else {
        qobject_cast<QLabel*>(widget)->setText(shown);
    }
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(field, nullptr);
    QAccessibleTextInterface* text = field->textInterface();
    ASSERT_NE(text, nullptr);
    // Counted in QString characters: "555-0198 René" has 13, though it takes 14 bytes in UTF-8.
    const int length = static_cast<int>(shown.size());
    EXPECT_EQ(text->characterCount(), length);
    EXPECT_EQ(text->text(0, length), shown);
    EXPECT_EQ(field->text(QAccessible::Value), shown);
    // The offset equal to the length is included, since the cursor may stand behind the last
    // character and a screen reader asks for the text there too.
    for (int offset = 0; offset <= length; ++offset) {
        // Starting at -1 exposes a call that leaves its results unset, as 0 would pass for a valid
        // start.
        int start = -1;
        int end = -1;
        // The end is exclusive, so a run over all 13 characters is 0 to 13; an end of 12 would
        // leave the é unsaid.
        text->attributes(offset, &start, &end);
        EXPECT_EQ(start, 0) << offset;
        EXPECT_EQ(end, length) << offset;
        EXPECT_EQ(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), shown) << offset;
    }
    // The one-character Dial String "9" is said, not nothing.
    if (auto* edit = qobject_cast<ui::LineEdit*>(widget)) {
        edit->ShowStored("9");
        int start = -1;
        int end = -1;
        // Here the run must be 0 to 1. An end one too small would give 0 to 0, and text would
        // return nothing.
        text->attributes(0, &start, &end);
        EXPECT_EQ(text->text(start, end), "9");
    }
}

INSTANTIATE_TEST_SUITE_P(RealTemplates, OneLineFields,
                         ::testing::Values(OneLineField{"dialog_3", 106}, OneLineField{"dialog_3", 153},
                                           OneLineField{"dialog_3", 152}, OneLineField{"dialog_2", 106},
                                           OneLineField{"dialog_2", 166}, OneLineField{"dialog_4", 130},
                                           OneLineField{"dialog_4", 126}, OneLineField{"dialog_8", 233},
                                           OneLineField{"32517", 101}));

// Changes that come through the interface (an input aid, a screen reader's editing) meet the
// field's typing rules, as a paste does; a read-only field offers no editing at all.
TEST(OneLineFields, EditingThroughTheInterfaceKeepsTheTypingRules)
{
    ui::Dialog entry("dialog_2");
    // Of the 15 given here 14 are left for characters, as the size check after the replacement
    // shows.
    ui::Edit phone(entry, 153, 15);
    QAccessibleEditableTextInterface* editing =
        QAccessible::queryAccessibleInterface(entry.ControlWidget(153))->editableTextInterface();
    ASSERT_NE(editing, nullptr);
    editing->insertText(0, "555-0198");
    EXPECT_EQ(phone.GetText(15), "555-0198");
    // The whole insertion is refused and the old number stays; no substitute character is put in.
    editing->insertText(3, QString::fromUtf8("\u674e"));
    EXPECT_EQ(phone.GetText(15), "555-0198") << "a character the files cannot hold";
    // The first three characters go, leaving "-0198". The 16 new ones and these 5 would make 21,
    // of which the field keeps 14.
    editing->replaceText(0, 3, "+44 20 7946 0958");
    EXPECT_EQ(phone.GetText(15).size(), 14u) << "no more than the field takes";
    // Removes the characters 0 to 3, the end being exclusive: 14 less 4 leaves 10.
    editing->deleteText(0, 4);
    EXPECT_EQ(phone.GetText(15).size(), 10u);
    // Control 166, the time, is read-only in the entry dialog. The missing interface itself tells
    // a client that nothing can be edited.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(entry.ControlWidget(166))->editableTextInterface(), nullptr);
}

class CaptionNames : public ::testing::TestWithParam<const char*> {};

// A caption is said by its words; the blanks that place it on the screen stay there.
TEST_P(CaptionNames, HaveNoBlanksAroundThem)
{
    ui::Dialog dialog(GetParam());
    int captions = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // Displays are labels by class but show data, and labels of blanks alone have no words to
        // say; neither is a caption.
        if (qobject_cast<ui::DisplayLabel*>(label) != nullptr || label->text().trimmed().isEmpty()) {
            continue;
        }
        ++captions;
        QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(label);
        // Only the blanks go. The caption's own name keeps its colon, unlike the name it lends to
        // its field.
        EXPECT_EQ(caption->text(QAccessible::Name), label->text().trimmed()) << label->text().toStdString();
        EXPECT_EQ(caption->role(), QAccessible::StaticText);
        // The relation must hold from this end as well: the field finds its label through Label,
        // and the caption finds its field through Labelled.
        if (label->buddy() != nullptr) {
            const auto labelled = caption->relations(QAccessible::Labelled);
            ASSERT_EQ(labelled.size(), 1) << label->text().toStdString();
            EXPECT_EQ(labelled.front().first->object(), label->buddy());
        }
    }
    EXPECT_GT(captions, 0);
}

INSTANTIATE_TEST_SUITE_P(RealTemplates, CaptionNames,
                         ::testing::Values("dialog_2", "dialog_3", "dialog_4", "dialog_6", "dialog_8", "dialog_12"));

TEST(CaptionNames, TheReadersTimeCaptionIsSaidWithoutItsBlanks)
{
    ui::Dialog reader("dialog_3");
    // The caption is reached from its field, by way of the label relation, so the test needs no id
    // for the label.
    const auto labels = QAccessible::queryAccessibleInterface(reader.ControlWidget(152))->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Time:");
}

// Comm Port is said with the port it shows: the drop-down's value and text are its line.
TEST(DropDowns, AreSaidWithTheLineTheyShow)
{
    ui::Dialog settings("dialog_4");
    // ControlOf throws when the control is missing or of another type, so the pointer needs no
    // check here.
    auto* port = ControlOf<QComboBox>(settings, 126);
    port->addItems({"COM1", "COM2"});
    // The second entry is chosen so that a value taken from the first line would be noticed.
    port->setCurrentIndex(1);
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(port);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), "Comm Port");
    EXPECT_EQ(combo->text(QAccessible::Value), "COM2");
    EXPECT_EQ(combo->textInterface()->text(0, 4), "COM2");
    // The state and the menu action together tell a client that there is a list and how to open
    // it.
    EXPECT_TRUE(combo->state().expandable);
    EXPECT_TRUE(combo->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

TEST(Displays, TabReachesThemButTypingChangesNothing)
{
    ui::Dialog reader("dialog_3");
    ui::Static caller(reader, 106);
    caller.SetText("Jim");
    ASSERT_TRUE(ShowActive(&reader));
    QWidget* display = reader.ControlWidget(106);
    display->setFocus(Qt::TabFocusReason);
    // The Tab at the end must start from this display, so the test stops here if the focus did not
    // arrive.
    ASSERT_EQ(QApplication::focusWidget(), display);
    QTest::keyClicks(display, "xyz");
    QTest::keyClick(display, Qt::Key_Backspace);
    // Neither the letters nor Backspace may change the text, although the display holds the focus
    // like an editable field.
    EXPECT_EQ(caller.GetText(36), "Jim");
    QTest::keyClick(display, Qt::Key_Tab);
    // Tab still works as a key: it leads from the caller's name to the time, which is a display as
    // well.
    EXPECT_EQ(ControlIdOf(QApplication::focusWidget()), 152);
}

// The reader's tick boxes show the message's flags; the user cannot change them.
TEST(ReadOnlyTickBoxes, AClickOrSpaceLeavesThemAsTheProgramSetThem)
{
    ui::Dialog reader("dialog_3");
    ASSERT_TRUE(ShowActive(&reader));
    for (const int id : {108, 109, 110, 111}) {
        // The wrapper sets and reads the flag as the program does, while box is the widget that
        // receives the user's input.
        ui::CheckBox flag(reader, id);
        auto* box = ControlOf<QCheckBox>(reader, id);
        for (const int ticked : {0, 1}) {
            flag.Set(ticked);
            QTest::mouseClick(box, Qt::LeftButton);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            EXPECT_EQ(flag.Get(), ticked) << id;
        }
    }
    // A message entry's tick boxes are the user's to tick.
    ui::Dialog entry("dialog_2");
    ASSERT_TRUE(ShowActive(&entry));
    QTest::mouseClick(ControlOf<QCheckBox>(entry, 108), Qt::LeftButton);
    // The same id in the entry dialog is an ordinary tick box. This shows that a simulated click
    // does tick a box that allows it.
    EXPECT_EQ(ui::CheckBox(entry, 108).Get(), 1);
}

// What an assistive technology can do to the reader's tick boxes: read them, ticked or not
// and read-only, and move the focus there; no action ticks or unticks them.
TEST(ReadOnlyTickBoxes, OfferNoActionThatChangesThemAndSayTheyAreReadOnly)
{
    ui::Dialog reader("dialog_3");
    ASSERT_TRUE(ShowActive(&reader));
    for (const int id : {108, 109, 110, 111}) {
        ui::CheckBox flag(reader, id);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(reader.ControlWidget(id));
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box->role(), QAccessible::CheckBox) << id;
        QAccessibleActionInterface* actions = box->actionInterface();
        ASSERT_NE(actions, nullptr) << id;
        // The actions object exists, so the focus can be moved through it, but it must not list
        // toggling or pressing.
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction())) << id;
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction())) << id;
        for (const int ticked : {1, 0}) {
            flag.Set(ticked);
            // A client may ask for an action that was not listed. Such a call must leave the flag
            // alone too.
            actions->doAction(QAccessibleActionInterface::toggleAction());
            actions->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(flag.Get(), ticked) << id;
            const QAccessible::State state = box->state();
            EXPECT_TRUE(state.readOnly) << id;
            EXPECT_TRUE(state.checkable) << id;
            // The state's flags are bit-fields of an integer type; the cast makes this a
            // comparison of two bool values.
            EXPECT_EQ(bool(state.checked), ticked == 1) << id;
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(reader.ControlWidget(111))->text(QAccessible::Name), "URGENT !!!!");

    // A message entry's tick boxes are the user's: toggling one through the interface ticks it.
    ui::Dialog entry("dialog_2");
    ASSERT_TRUE(ShowActive(&entry));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(entry.ControlWidget(108));
    // An ASSERT, because the toggle below means little if the action is not offered.
    ASSERT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    EXPECT_FALSE(box->state().readOnly);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(ui::CheckBox(entry, 108).Get(), 1);
}

// The parameter is a template name, as for EveryFocusableControl, and the list of templates is the
// same.
class ButtonNames : public ::testing::TestWithParam<const char*> {};

// A button's name is its caption as a person says it: no blanks around it, no mnemonic mark.
TEST_P(ButtonNames, HaveNoBlanksAroundThem)
{
    ui::Dialog dialog(GetParam());
    for (QPushButton* button : dialog.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
        // An empty name would pass the two checks after this one, so it is ruled out first.
        EXPECT_FALSE(name.isEmpty()) << ControlIdOf(button);
        EXPECT_EQ(name, name.trimmed()) << ControlIdOf(button);
        EXPECT_FALSE(name.contains('&')) << ControlIdOf(button);
    }
}

INSTANTIATE_TEST_SUITE_P(RealTemplates, ButtonNames,
                         ::testing::Values("dialog_1", "dialog_2", "dialog_3", "dialog_4", "dialog_6", "dialog_7",
                                           "dialog_8", "dialog_12", "32517", "desk_chooser", "forward"));

TEST(ButtonNames, PhoneBookAndTheLettersAreSaidWithoutTheTemplatesBlank)
{
    ui::Dialog menu("dialog_1");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(menu.ControlWidget(330))->text(QAccessible::Name), "Phone Book");
    ui::Dialog book("dialog_7");
    // The ids 201 to 226 stand for A to Z in order: 219 is 18 places after 201 and must be said as
    // "S".
    for (int id = 201; id <= 226; ++id) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(book.ControlWidget(id))->text(QAccessible::Name),
                  QString(QChar('A' + (id - 201))));
    }
}

// A row of letters is a row of choices, as radio buttons are: the one the program holds
// down read as checked and pressed, each toggled through the interface as a click.
TEST(LetterButtons, ReadAsChoicesWithTheHeldOneCheckedAndPressed)
{
    ui::Dialog book("dialog_7");
    // The letters are expected as radio buttons with this row in place; no other test here sets
    // one up.
    ui::ButtonRow letters(book, 201, 226);
    letters.HoldDown(219);
    for (int id = 201; id <= 226; ++id) {
        QAccessibleInterface* letter = QAccessible::queryAccessibleInterface(book.ControlWidget(id));
        EXPECT_EQ(letter->role(), QAccessible::RadioButton) << id;
        EXPECT_TRUE(letter->state().checkable) << id;
        // Exactly one letter may read as held: 219, the S, and each of the other 25 must report
        // neither checked nor pressed.
        EXPECT_EQ(bool(letter->state().checked), id == 219) << id;
        EXPECT_EQ(bool(letter->state().pressed), id == 219) << id;
        EXPECT_TRUE(letter->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
            << id;
    }
    // The expected shortcut is built by QKeySequence, because the native spelling of Alt+A depends
    // on the platform.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(book.ControlWidget(201))->text(QAccessible::Accelerator),
              QKeySequence(Qt::ALT | Qt::Key_A).toString(QKeySequence::NativeText));
    // Toggling B, id 202, must check it just as a click would. The test connects nothing that
    // would answer by holding down another letter.
    QAccessible::queryAccessibleInterface(book.ControlWidget(202))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(ControlOf<QPushButton>(book, 202)->isChecked()) << "no owner holds another one down here";
}

}  // namespace
}  // namespace telvara::test
