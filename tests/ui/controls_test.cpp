/*
 * Tests the wrappers that bind to a dialog's controls by id: edits, statics, list boxes, combo
 * boxes and check boxes. Most tests build a dialog from the test template, bind a wrapper, act
 * through it and check the result through the wrapper or the Qt widget beneath. Text goes in and
 * comes out as Windows-1252 bytes, while the widgets hold Unicode. List boxes and combo boxes
 * share the ItemList interface, so one parameterised set of cases runs on both. Tests that click
 * show the dialog first.
 */
#include "controls.h"
#include "frame_rows.h"
#include "cp1252.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace telvara::test {
namespace {

using ui::ItemList;

// Ids of the test template's controls.
constexpr int kSortedList = 201;
constexpr int kUnsortedList = 202;
constexpr int kSortedCombo = 203;
constexpr int kUnsortedCombo = 204;
constexpr int kLineEdit = 205;
constexpr int kMultiLineEdit = 206;
constexpr int kCheckBox = 208;
constexpr int kFramedStatic = 209;

// The maximum counts one place for a terminator, as a C buffer would. The six characters of
// "abcdef" therefore need 7; 6 gives five of them, and both 1 and 0 give an empty string.
TEST(EditText, GetTextYieldsAtMostMaxMinusOneCharacters)
{
    // The dialog is declared before the wrapper so that it is destroyed after it; the other tests
    // keep the same order.
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kLineEdit);
    edit.SetText("abcdef");
    EXPECT_EQ(edit.GetText(100), "abcdef");
    EXPECT_EQ(edit.GetText(7), "abcdef");
    EXPECT_EQ(edit.GetText(6), "abcde");
    EXPECT_EQ(edit.GetText(4), "abc");
    EXPECT_EQ(edit.GetText(2), "a");
    EXPECT_EQ(edit.GetText(1), "");
    EXPECT_EQ(edit.GetText(0), "");
}

TEST(EditText, SetTextShowsTheWindows1252BytesAndGetTextGivesThemBack)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kLineEdit, 36);
    // The space after each escape matters: a hex escape takes in every hex digit that follows, so
    // "\x805" would be read as one number.
    edit.SetText("Ren\xE9 \x80 5");
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, kLineEdit)->text(), QString::fromUtf8("René € 5"));
    EXPECT_EQ(edit.GetText(36), "Ren\xE9 \x80 5");
}

TEST(EditText, ClearEmptiesTheField)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kLineEdit);
    edit.SetText("something");
    edit.Clear();
    EXPECT_EQ(edit.GetText(50), "");
    EXPECT_TRUE(ControlOf<QLineEdit>(dialog, kLineEdit)->text().isEmpty());
}

TEST(EditText, InsertIntoAnEmptyEditSetsTheText)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kLineEdit, 15);
    edit.Insert("ATM1DT");
    EXPECT_EQ(edit.GetText(15), "ATM1DT");
}

TEST(EditText, InsertReplacesTheSelection)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kLineEdit);
    edit.SetText("one two three");
    // The arguments are start and length: three characters from index 4, which is "two".
    ControlOf<QLineEdit>(dialog, kLineEdit)->setSelection(4, 3);
    edit.Insert("2");
    EXPECT_EQ(edit.GetText(50), "one 2 three");
}

TEST(EditText, MultiLineEditHandsLineBreaksOverAsCrLf)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    edit.SetText("first\r\nsecond\r\n\r\nfourth");
    // The empty line between the two breaks is a block too, which makes four.
    EXPECT_EQ(ControlOf<QPlainTextEdit>(dialog, kMultiLineEdit)->blockCount(), 4);
    EXPECT_EQ(edit.GetText(255), "first\r\nsecond\r\n\r\nfourth");
}

// The text is six characters long with CR and LF counted separately. A maximum of 5 leaves room
// for four and ends after the LF; 4 leaves room for three and splits the pair, so a lone CR comes
// back.
TEST(EditText, MultiLineGetTextCountsEachLineBreakAsTwoCharacters)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    edit.SetText("ab\r\ncd");
    EXPECT_EQ(edit.GetText(7), "ab\r\ncd");
    EXPECT_EQ(edit.GetText(6), "ab\r\nc");
    EXPECT_EQ(edit.GetText(5), "ab\r\n");
    EXPECT_EQ(edit.GetText(4), "ab\r");
}

TEST(EditText, MultiLineInsertReplacesTheSelection)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    edit.Insert("line one\r\nline two");
    EXPECT_EQ(edit.GetText(255), "line one\r\nline two");
    // With everything selected, Insert acts as a replacement of the whole text; without a
    // selection the new text would join the old.
    ControlOf<QPlainTextEdit>(dialog, kMultiLineEdit)->selectAll();
    edit.Insert("other");
    EXPECT_EQ(edit.GetText(255), "other");
}

// The kind check is strict even between list box and combo box, which share ItemList: each refuses
// the other's control. The error comes from the constructor, so no wrapper bound to the wrong
// widget ever exists.
TEST(EditBinding, BindingToAControlOfAnotherKindIsAnError)
{
    ui::Dialog dialog("test_controls");
    EXPECT_THROW(ui::Edit(dialog, kCheckBox), std::logic_error);
    EXPECT_THROW(ui::ListBox(dialog, kSortedCombo), std::logic_error);
    EXPECT_THROW(ui::ComboBox(dialog, kSortedList), std::logic_error);
    EXPECT_THROW(ui::CheckBox(dialog, kLineEdit), std::logic_error);
    EXPECT_THROW(ui::Static(dialog, 999), std::logic_error);
}

TEST(StaticText, GetTextYieldsAtMostMaxMinusOneCharacters)
{
    ui::Dialog dialog("test_controls");
    ui::Static label(dialog, kFramedStatic);
    EXPECT_EQ(label.GetText(50), "Framed");  // the template's text
    label.SetText("Caf\xE9 au lait");
    EXPECT_EQ(ControlOf<QLabel>(dialog, kFramedStatic)->text(), QString::fromUtf8("Café au lait"));
    EXPECT_EQ(label.GetText(50), "Caf\xE9 au lait");
    // A maximum of 5 leaves room for four, and the accented letter counts as one. Counted in UTF-8
    // it would take two bytes and be cut.
    EXPECT_EQ(label.GetText(5), "Caf\xE9");
    EXPECT_EQ(label.GetText(1), "");
    label.Clear();
    EXPECT_EQ(label.GetText(50), "");
}

// What a record holds is shown whole: a display never cuts or filters stored bytes, and
// gives back exactly what it shows.
TEST(StaticText, ShowsStoredBytesUnchangedAndGivesThemBack)
{
    ui::Dialog dialog("test_controls");
    ui::Static label(dialog, kFramedStatic);
    // The text mixes control characters, the five bytes Windows-1252 leaves undefined, a no-break
    // space and a long run, so that filtering, trimming or a length limit would each change it.
    const std::string stored = std::string("tab\there, esc\x1B, undefined \x81\x8D\x8F\x90\x9D, nbsp\xA0, ") +
                               std::string(200, 'x') + "\xFF";
    label.SetText(stored);
    EXPECT_EQ(ControlOf<QLabel>(dialog, kFramedStatic)->text(), ui::FromCp1252(stored));
    // Size plus one is the smallest maximum that returns the whole text.
    EXPECT_EQ(label.GetText(static_cast<int>(stored.size()) + 1), stored);
}

TEST(StaticText, ShowsTextPlainEvenWhenItLooksLikeMarkup)
{
    ui::Dialog dialog("test_controls");
    ui::Static label(dialog, kFramedStatic);
    label.SetText("<b>bold</b>");
    // A QLabel left on its default format guesses whether its text is markup and would show "bold"
    // without the tags.
    EXPECT_EQ(ControlOf<QLabel>(dialog, kFramedStatic)->textFormat(), Qt::PlainText);
}

TEST(StaticLook, BorderAndCentreFlagsShow)
{
    ui::Dialog dialog("test_controls");
    auto* framed = ControlOf<QLabel>(dialog, kFramedStatic);
    auto* centred = ControlOf<QLabel>(dialog, 210);
    EXPECT_EQ(framed->frameShape(), QFrame::Box);
    EXPECT_EQ(centred->frameShape(), QFrame::NoFrame);
    // The alignment is a set of flags that can also hold a vertical part, so the horizontal bit is
    // tested alone instead of comparing the whole value.
    EXPECT_TRUE(centred->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(framed->alignment() & Qt::AlignHCenter);
}

// Parameter that chooses which of the two wrappers a case runs on; the name labels the case in
// test output.
struct ListKind {
    const char* name;
    bool combo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListKind. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ListKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// List boxes and drop-down lists follow the same rules; every case runs on both.
class ItemLists : public ::testing::TestWithParam<ListKind> {
protected:
    // Makes a new wrapper on the fixture's dialog at each call. Two calls with the same argument
    // give two wrappers on one widget, which then share its items; a sorted and an unsorted one
    // are independent.
    std::unique_ptr<ItemList> Bind(bool sorted)
    {
        if (GetParam().combo) {
            return std::make_unique<ui::ComboBox>(dialog, sorted ? kSortedCombo : kUnsortedCombo);
        }
        return std::make_unique<ui::ListBox>(dialog, sorted ? kSortedList : kUnsortedList);
    }
    // Uses the unsorted control, so each item's index is its place in the argument list and tests
    // can rely on it.
    std::unique_ptr<ItemList> Filled(std::initializer_list<const char*> items)
    {
        auto list = Bind(false);
        for (const char* item : items) {
            list->Add(item);
        }
        return list;
    }
    static std::vector<std::string> Items(const ItemList& list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < list.Count(); ++i) {
            items.push_back(list.ItemText(i));
        }
        return items;
    }

    // GoogleTest builds a new fixture for each case, so no items or selection carry over from one
    // case to the next.
    ui::Dialog dialog{"test_controls"};
};

// The last argument names each case after its control kind instead of a number. GoogleTest accepts
// only letters, digits and underscores there, so a new kind's name must keep to those.
INSTANTIATE_TEST_SUITE_P(Kinds, ItemLists,
                         ::testing::Values(ListKind{"ListBox", false}, ListKind{"ComboBox", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Add returns the index where the item landed, not the count. "adam" goes before "Zoe" and gives
// 0, then "Bob" lands between them and gives 1. The empty string sorts before everything.
TEST_P(ItemLists, SortedListInsertsInAlphabeticalOrderIgnoringCase)
{
    auto list = Bind(true);
    EXPECT_EQ(list->Add("Zoe"), 0);
    EXPECT_EQ(list->Add("adam"), 0);
    EXPECT_EQ(list->Add("Bob"), 1);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"adam", "Bob", "Zoe"}));
    EXPECT_EQ(list->Add("ADAM"), 1);  // a repeated name stays, after its equal
    EXPECT_EQ(list->Add(""), 0);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"", "adam", "ADAM", "Bob", "Zoe"}));
}

TEST_P(ItemLists, UnsortedListKeepsTheOrderOfAdding)
{
    auto list = Bind(false);
    EXPECT_EQ(list->Add("Zoe"), 0);
    EXPECT_EQ(list->Add("adam"), 1);
    EXPECT_EQ(list->Add("Bob"), 2);
    EXPECT_EQ(list->Add("Bob"), 3);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"Zoe", "adam", "Bob", "Bob"}));
}

TEST_P(ItemLists, ItemsKeepTheirWindows1252Bytes)
{
    auto list = Bind(false);
    list->Add("Caf\xE9");
    list->Add("\x80 10");
    EXPECT_EQ(list->ItemText(0), "Caf\xE9");
    EXPECT_EQ(list->ItemText(1), "\x80 10");
    // An index outside the list gives an empty string, the same answer as for an empty item, so a
    // caller that must tell them apart has to check Count.
    EXPECT_EQ(list->ItemText(2), "");
    EXPECT_EQ(list->ItemText(-1), "");
}

// A plain QComboBox makes its first item current when it is added to an empty list. The wrapper
// has to undo that, or a combo box would report a choice nobody made.
TEST_P(ItemLists, AddingSelectsNothing)
{
    auto list = Bind(false);
    list->Add("COM1");
    list->Add("COM2");
    EXPECT_EQ(list->SelectedIndex(), -1);
    auto sorted = Bind(true);
    sorted->Add("COM2");
    sorted->Add("COM1");
    EXPECT_EQ(sorted->SelectedIndex(), -1);
}

// The selection belongs to the item and not to the index: "adam" lands at 0, which pushes the
// selected "Zoe" from 1 to 2.
TEST_P(ItemLists, TheSelectionStaysOnItsItemWhenASortedAddLandsBeforeIt)
{
    auto list = Bind(true);
    list->Add("Bob");
    list->Add("Zoe");
    list->SetSelected(1);
    EXPECT_EQ(list->Add("adam"), 0);
    std::string selected;
    EXPECT_EQ(list->SelectedText(selected, 35), 3);
    EXPECT_EQ(selected, "Zoe");
    EXPECT_EQ(list->SelectedIndex(), 2);
}

TEST_P(ItemLists, SetSelectedAndSelectedIndex)
{
    auto list = Filled({"a", "b", "c"});
    list->SetSelected(2);
    EXPECT_EQ(list->SelectedIndex(), 2);
    list->SetSelected(0);
    EXPECT_EQ(list->SelectedIndex(), 0);
    list->SetSelected(-1);
    EXPECT_EQ(list->SelectedIndex(), -1);
    list->SetSelected(1);
    list->SetSelected(3);  // no such line: nothing selected, as the platform does
    EXPECT_EQ(list->SelectedIndex(), -1);
}

// This maximum has no place set aside for a terminator, unlike the one of GetText: 8 returns all
// eight letters of "Jonathan" and 5 returns "Jonat". The result is the number of characters put in
// the buffer, whose old content is replaced even when the maximum is 0.
TEST_P(ItemLists, SelectedTextYieldsAtMostMaxCharacters)
{
    auto list = Filled({"Jonathan", "Caf\xE9"});
    std::string buffer = "old";
    list->SetSelected(0);
    EXPECT_EQ(list->SelectedText(buffer, 100), 8);
    EXPECT_EQ(buffer, "Jonathan");
    EXPECT_EQ(list->SelectedText(buffer, 8), 8);
    EXPECT_EQ(buffer, "Jonathan");
    EXPECT_EQ(list->SelectedText(buffer, 5), 5);
    EXPECT_EQ(buffer, "Jonat");
    EXPECT_EQ(list->SelectedText(buffer, 0), 0);
    EXPECT_EQ(buffer, "");
    list->SetSelected(1);
    EXPECT_EQ(list->SelectedText(buffer, 5), 4);
    EXPECT_EQ(buffer, "Caf\xE9");
}

// The -1 keeps "nothing selected" apart from 0, which a selected item can also give. Callers may
// rely on the buffer keeping its earlier value in that case.
TEST_P(ItemLists, SelectedTextWithNothingSelectedReturnsMinusOneAndLeavesTheBuffer)
{
    auto list = Filled({"COM1", "COM2"});
    list->SetSelected(-1);
    std::string buffer = "untouched";
    EXPECT_EQ(list->SelectedText(buffer, 5), -1);
    EXPECT_EQ(buffer, "untouched");
    auto empty = Bind(true);
    EXPECT_EQ(empty->SelectedText(buffer, 5), -1);
    EXPECT_EQ(buffer, "untouched");
}

TEST_P(ItemLists, DeleteRemovesTheLineAtTheIndex)
{
    auto list = Filled({"a", "b", "c"});
    list->Delete(1);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"a", "c"}));
    // "c" has moved up to index 1 after the first removal, so the same index now removes it.
    list->Delete(1);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"a"}));
}

TEST_P(ItemLists, DeleteOfMinusOneOrOfAMissingLineDoesNothing)
{
    auto list = Filled({"a", "b", "c"});
    list->SetSelected(1);
    list->Delete(-1);
    // Index 3 is one past the last line, the nearest value that must be refused.
    list->Delete(3);
    list->Delete(-7);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list->SelectedIndex(), 1);
}

// Deleting the selected line leaves no selection, so that the "selected index, then delete
// at it" step run twice removes one line only.
TEST_P(ItemLists, DeletingTheSelectedLineLeavesNothingSelected)
{
    // The repeated name makes a wrong second removal visible: if the selection passed to the next
    // line, the second step would take the other "Bob" as well.
    auto list = Filled({"Ann", "Bob", "Bob", "Carl"});
    list->SetSelected(1);
    list->Delete(list->SelectedIndex());
    EXPECT_EQ(list->SelectedIndex(), -1);
    // SelectedIndex gives -1 here, and Delete ignores it.
    list->Delete(list->SelectedIndex());
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"Ann", "Bob", "Carl"}));
}

// When the last line goes, the line above it must not inherit the selection, which would make
// SelectedText return "Ann".
TEST_P(ItemLists, DeletingTheLastSelectedLineLeavesNothingSelected)
{
    auto list = Filled({"Ann", "Bob"});
    list->SetSelected(1);
    list->Delete(1);
    EXPECT_EQ(list->SelectedIndex(), -1);
    std::string buffer = "kept";
    EXPECT_EQ(list->SelectedText(buffer, 35), -1);
    EXPECT_EQ(buffer, "kept");
}

TEST_P(ItemLists, DeletingALineBeforeTheSelectionKeepsTheSelectedItem)
{
    auto list = Filled({"Ann", "Bob", "Carl"});
    list->SetSelected(2);
    list->Delete(0);
    // "Carl" moved from 2 to 1, and the selection has to follow it.
    EXPECT_EQ(list->SelectedIndex(), 1);
    EXPECT_EQ(list->ItemText(list->SelectedIndex()), "Carl");
}

TEST_P(ItemLists, ClearRemovesEverythingAndTheSelection)
{
    auto list = Filled({"a", "b"});
    list->SetSelected(0);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->SelectedIndex(), -1);
    // Adding to a list that has just been cleared is the empty-list case again, where a combo box
    // could select the new item by itself.
    list->Add("c");
    EXPECT_EQ(list->SelectedIndex(), -1);
}

// One search: the index it starts after, the selection before it and the expected outcome.
struct PrefixCase {
    const char* prefix;
    int start;
    int selectedBefore;
    int expected;  // index returned and selected; -1: none matched, selection unchanged
};

void PrintTo(const PrefixCase& c, std::ostream* out)
{
    *out << "prefix \"" << c.prefix << "\" from " << c.start;
}

// The tuple is the shape that Combine produces, one value from each of its two generators.
class SelectByPrefix : public ::testing::TestWithParam<std::tuple<ListKind, PrefixCase>> {};

// The start item is tried last. With five items and start 2 the order is 3, 4, 0, 1, 2: "b" meets
// "Banana" at 1 before "blueberry" at 2, while "bl" matches nothing until it comes back to 2. From
// -1 or from the last item the order is simply 0 to 4.
TEST_P(SelectByPrefix, SearchesAfterStartThenFromTheTopUpToStart)
{
    const auto& [kind, c] = GetParam();
    ui::Dialog dialog("test_controls");
    std::unique_ptr<ItemList> list;
    if (kind.combo) {
        list = std::make_unique<ui::ComboBox>(dialog, kUnsortedCombo);
    } else {
        list = std::make_unique<ui::ListBox>(dialog, kUnsortedList);
    }
    for (const char* item : {"apple", "Banana", "blueberry", "cherry", "Caf\xE9"}) {
        list->Add(item);
    }
    // This comes after the items are added, since an index without a line would select nothing.
    list->SetSelected(c.selectedBefore);
    EXPECT_EQ(list->SelectByPrefix(c.prefix, c.start), c.expected);
    // A match moves the selection to the returned index; a failed search must leave the earlier
    // one, including no selection at all.
    EXPECT_EQ(list->SelectedIndex(), c.expected == -1 ? c.selectedBefore : c.expected);
}

// Combine runs each of the 16 searches on both kinds, 32 cases in all. The indexes refer to the
// five items added in the test body, so changing those items means reworking this table.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectByPrefix,
    ::testing::Combine(
        ::testing::Values(ListKind{"ListBox", false}, ListKind{"ComboBox", true}),
        ::testing::Values(
            PrefixCase{"", 0, -1, 1},            // every item matches: the one after start
            PrefixCase{"APP", 0, -1, 0},         // only item 0: wraps round to start itself
            PrefixCase{"apple", 0, 3, 0},
            PrefixCase{"b", 0, -1, 1},
            PrefixCase{"B", 1, -1, 2},           // the next match after start
            PrefixCase{"bl", 2, -1, 2},          // wraps round to start itself
            PrefixCase{"b", 2, -1, 1},           // wraps to the first match from the top
            PrefixCase{"c", 4, -1, 3},           // start at the last item: from the top
            PrefixCase{"a", 4, -1, 0},
            PrefixCase{"caf\xC9", 0, -1, 4},     // case ignored beyond ASCII too
            PrefixCase{"x", 1, 2, -1},           // no match: selection unchanged
            PrefixCase{"x", 1, -1, -1},
            PrefixCase{"applesauce", 0, 1, -1},  // longer than the item
            PrefixCase{"", -1, -1, 0},           // start -1: from the top
            PrefixCase{"blue", -1, 0, 2},
            PrefixCase{"COM1", 0, -1, -1})));

// An empty prefix matches any item, so only the lack of items can make this search fail.
TEST_P(ItemLists, SelectByPrefixInAnEmptyListMatchesNothing)
{
    auto list = Bind(false);
    EXPECT_EQ(list->SelectByPrefix("", 0), -1);
    EXPECT_EQ(list->SelectedIndex(), -1);
}

TEST(ListBoxClicks, ClickingALineSelectsIt)
{
    ui::Dialog dialog("test_controls");
    dialog.show();
    ui::ListBox list(dialog, kUnsortedList);
    list.Add("Ann");
    list.Add("Bob");
    list.Add("Carl");
    ClickLine(dialog, kUnsortedList, 1);
    EXPECT_EQ(list.SelectedIndex(), 1);
    ClickLine(dialog, kUnsortedList, 2);
    EXPECT_EQ(list.SelectedIndex(), 2);
    // Checks the widget as well: the second click must replace the first choice, not add to it.
    EXPECT_EQ(ControlOf<QListWidget>(dialog, kUnsortedList)->selectedItems().size(), 1);
}

TEST(ComboBoxChoice, ChoosingAnItemSelectsIt)
{
    ui::Dialog dialog("test_controls");
    dialog.show();
    ui::ComboBox combo(dialog, kUnsortedCombo);
    combo.Add("2400");
    combo.Add("9600");
    auto* widget = ControlOf<QComboBox>(dialog, kUnsortedCombo);
    widget->setFocus();
    // A closed drop-down list steps through its items with the arrow keys.
    QTest::keyClick(widget, Qt::Key_Down);
    // Nothing was selected, so the first Down key moves from -1 to item 0 and the second to item
    // 1.
    EXPECT_EQ(combo.SelectedIndex(), 0);
    QTest::keyClick(widget, Qt::Key_Down);
    std::string buffer;
    EXPECT_EQ(combo.SelectedText(buffer, 5), 4);
    EXPECT_EQ(buffer, "9600");
}

TEST(CheckBoxState, GetAndSet)
{
    ui::Dialog dialog("test_controls");
    ui::CheckBox box(dialog, kCheckBox);
    EXPECT_EQ(box.Get(), 0);
    box.Set(1);
    EXPECT_EQ(box.Get(), 1);
    EXPECT_TRUE(ControlOf<QCheckBox>(dialog, kCheckBox)->isChecked());
    box.Set(0);
    EXPECT_EQ(box.Get(), 0);
    box.Set(5);  // any non-zero value ticks
    // Get reports the state as 0 or 1, not the number that was set.
    EXPECT_EQ(box.Get(), 1);
}

TEST(CheckBoxState, TicksAndUnticksItselfWhenClicked)
{
    ui::Dialog dialog("test_controls");
    dialog.show();
    ui::CheckBox box(dialog, kCheckBox);
    auto* widget = ControlOf<QCheckBox>(dialog, kCheckBox);
    QStyleOptionButton option;
    option.initFrom(widget);
    // The place of the tick box depends on the style in use, so it is asked for instead of
    // assumed; a fixed point could miss it.
    const QPoint tick = widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget).center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, tick);
    EXPECT_EQ(box.Get(), 1);
    QTest::mouseClick(widget, Qt::LeftButton, {}, tick);
    EXPECT_EQ(box.Get(), 0);
    // Space reaches the box by way of the keyboard focus in normal use, so the focus is set before
    // the key is sent.
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Space);
    EXPECT_EQ(box.Get(), 1);
}

TEST(CheckBoxState, ClickingTheBoxSendsNoCommandToTheDialog)
{
    ProbeDialog dialog("dialog_2");
    // The range includes 108, the check box's own id, so a command from it would be recorded and
    // make the list below non-empty.
    dialog.RecordRange(100, 120);
    dialog.Record(1);
    dialog.show();
    auto* box = ControlOf<QCheckBox>(dialog, 108);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(dialog.commands.empty());
    EXPECT_TRUE(dialog.isVisible());
}

// The reader's one-line displays show their text inside their frame, descenders and all.
TEST(ReaderDisplays, ShowTheirTextInsideTheFrame)
{
    ui::Dialog reader("dialog_3");
    for (const int id : {105, 106, 153, 112}) {
        // The sample has capitals as well as letters that reach below the line, so clipping at the
        // top or the bottom can be noticed. The wrapper is temporary; the text stays in the
        // widget.
        ui::Static(reader, id).SetText("Jgjy Walters");
    }
    reader.show();
    // Lets pending layout and paint events run, so that the rows are measured on the dialog as it
    // finally appears.
    QApplication::processEvents();
    for (const int id : {105, 106, 153, 112}) {
        const FrameRows rows = RowsOf(*reader.ControlWidget(id));
        EXPECT_TRUE(rows.TextInside()) << id << ": " << rows.Describe().toStdString();
    }
}

}  // namespace
}  // namespace telvara::test
