/*
 * Checks the lists behind list boxes and combo boxes: where a sorted list puts a line, that a
 * line's integer tag stays with it, and that AddAll ends in the same state as repeated Add. An
 * ItemList wrapper is bound to a control of a ui::Dialog by id, and wrappers bound to the same id
 * share its lines and tags, so a control has to be cleared before a second fill is compared. Many
 * cases use a line's place in the input as its tag, so that the tags read back show where each
 * line went, even among equal texts.
 */
#include "controls.h"
#include "dialog.h"
#include "dialog_driver.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace telvara::test {
namespace {

using ui::ItemList;

// Ids of the test template's lists.
constexpr int kSortedList = 201;
constexpr int kUnsortedList = 202;
constexpr int kSortedCombo = 203;
constexpr int kUnsortedCombo = 204;

// Lines go in one Add at a time, or all at once through AddAll; both must end alike.
enum class Filling { OneByOne, AllAtOnce };

// One combination of control type and way of filling. ListFilling runs its tests on all four
// combinations.
struct ListWay {
    const char* name;
    bool combo;
    Filling filling;
};

void PrintTo(const ListWay& way, std::ostream* out)
{
    *out << way.name;
}

class ListFilling : public ::testing::TestWithParam<ListWay> {
protected:
    // The parameter picks the wrapper type and the argument picks the sorted or unsorted control,
    // so one test body serves both types. The wrapper is bound to dialog_ and must not be used
    // after the fixture is gone.
    std::unique_ptr<ItemList> Bind(bool sorted)
    {
        if (GetParam().combo) {
            return std::make_unique<ui::ComboBox>(dialog_, sorted ? kSortedCombo : kUnsortedCombo);
        }
        return std::make_unique<ui::ListBox>(dialog_, sorted ? kSortedList : kUnsortedList);
    }
    // Sends the same lines by the route the parameter names. The tests then compare only the state
    // at the end, which must not depend on the route.
    void Fill(ItemList& list, const std::vector<ItemList::Line>& lines)
    {
        if (GetParam().filling == Filling::AllAtOnce) {
            list.AddAll(lines);
            return;
        }
        for (const ItemList::Line& line : lines) {
            list.Add(line.text, line.tag);
        }
    }
    // Each line does get a tag, its index in texts. {"COM2", "COM1"} get 0 and 1, so a sorted list
    // filled with them reads back the tags 1, 0.
    static std::vector<ItemList::Line> Untagged(const std::vector<std::string>& texts)
    {
        std::vector<ItemList::Line> lines;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            lines.push_back({texts[i], static_cast<std::int32_t>(i)});
        }
        return lines;
    }
    static std::vector<std::string> Texts(const ItemList& list)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list.Count(); ++i) {
            texts.push_back(list.ItemText(i));
        }
        return texts;
    }
    static std::vector<std::int32_t> Tags(const ItemList& list)
    {
        std::vector<std::int32_t> tags;
        for (int i = 0; i < list.Count(); ++i) {
            tags.push_back(list.Tag(i));
        }
        return tags;
    }

    ui::Dialog dialog_{"test_controls"};
};

INSTANTIATE_TEST_SUITE_P(Ways, ListFilling,
                         ::testing::Values(ListWay{"ListBoxOneByOne", false, Filling::OneByOne},
                                           ListWay{"ListBoxAllAtOnce", false, Filling::AllAtOnce},
                                           ListWay{"ComboBoxOneByOne", true, Filling::OneByOne},
                                           ListWay{"ComboBoxAllAtOnce", true, Filling::AllAtOnce}),
                         [](const auto& info) { return std::string(info.param.name); });

// listed and tags run in parallel: listed[i] is the text added[tags[i]]. In "Duplicates" the two
// "Adam" lines have tags 1 and 5, and only these show that the earlier one comes first.
struct OrderCase {
    const char* name;
    std::vector<std::string> added;  // Windows-1252 bytes, in the order added
    std::vector<std::string> listed;
    std::vector<std::int32_t> tags;  // each line's place in added
};

// The order a sorted list gives: case ignored, equal lines in the order they came, and
// characters above the ASCII letters (accented letters, the euro sign) after them.
const std::vector<OrderCase> kOrders = {
    {"Duplicates",
     {"Smith", "Adam", "Smith", "smith", "SMITH", "Adam"},
     {"Adam", "Adam", "Smith", "Smith", "smith", "SMITH"},
     {1, 5, 0, 2, 3, 4}},
    {"Case",
     {"bob", "Bob", "alice", "ALICE", "Carl", "b"},
     {"alice", "ALICE", "b", "bob", "Bob", "Carl"},
     {2, 3, 5, 0, 1, 4}},
    {"Accented",
     {"\xC9mile", "Emile", "Zoe", "\xE9mile", "Eve", "Ren\xE9", "Rene", "ren\xC9"},
     {"Emile", "Eve", "Rene", "Ren\xE9", "ren\xC9", "Zoe", "\xC9mile", "\xE9mile"},
     {1, 4, 6, 5, 7, 2, 0, 3}},
    {"EmptyBlankAndEuro",
     {"\x80 club", "Ann", " ", "", "zed", ""},
     {"", "", " ", "Ann", "zed", "\x80 club"},
     {3, 5, 2, 1, 4, 0}},
};

// Case is ignored for accented letters too: in "Accented", "Ren\xE9" and "ren\xC9" count as equal
// and keep their order of arrival, tags 5 then 7, while "\xC9mile" goes after "Zoe".
TEST_P(ListFilling, SortedListOrdersCaseIgnoredEqualLinesInArrivalOrder)
{
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.name);
        auto list = Bind(true);
        // A new wrapper does not mean an empty list: the control still holds the lines of the
        // previous case.
        list->Clear();
        Fill(*list, Untagged(c.added));
        EXPECT_EQ(Texts(*list), c.listed);
        EXPECT_EQ(Tags(*list), c.tags);
    }
}

TEST_P(ListFilling, UnsortedListKeepsTheOrderAndTagsOfAdding)
{
    auto list = Bind(false);
    // 40000 does not fit a signed 16-bit number and 2147483647 is the largest 32-bit one, so a tag
    // narrowed on the way would show. The two "Bob" lines must remain two lines.
    Fill(*list, {{"Zoe", 7}, {"adam", 40000}, {"Bob", 2147483647}, {"Bob", 0}});
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"Zoe", "adam", "Bob", "Bob"}));
    EXPECT_EQ(Tags(*list), (std::vector<std::int32_t>{7, 40000, 2147483647, 0}));
}

TEST_P(ListFilling, FillingSelectsNothing)
{
    auto list = Bind(true);
    Fill(*list, Untagged({"COM2", "COM1"}));
    // -1 means no selection. A plain QComboBox makes the first line put into an empty box current,
    // so for the combo boxes this does not come from Qt by itself.
    EXPECT_EQ(list->SelectedIndex(), -1);
}

// Many lines with many equal ones, in an order that puts most of them in the middle.
std::vector<ItemList::Line> ManyLines()
{
    const std::vector<std::string> stems = {"Smith", "smith", "SMITH", "Jones", "jones", "\xC9mile", "emile", "Ann", ""};
    // The seed is fixed and std::mt19937 is defined to give the same numbers everywhere, so each
    // call returns the same lines and a failure can be repeated.
    std::mt19937 random(20260307);
    std::vector<ItemList::Line> lines;
    for (std::int32_t i = 0; i < 3000; ++i) {
        std::string text = stems[random() % stems.size()];
        // About half the lines stay a bare stem. Nine stems with 41 possible endings give at most
        // 369 different texts for 3000 lines, which makes equal lines plentiful.
        if (random() % 2 == 0) {
            text += " " + std::to_string(random() % 40);
        }
        // The running number keeps equal texts apart.
        lines.push_back({text, i});
    }
    return lines;
}

// Filling in one pass gives exactly the lines and tags, in exactly the order, that adding
// them one by one gives.
TEST(ListFillingInOnePass, GivesWhatAddingOneByOneGives)
{
    for (const bool combo : {false, true}) {
        SCOPED_TRACE(combo ? "combo box" : "list box");
        ui::Dialog dialog("test_controls");
        std::unique_ptr<ItemList> oneByOne;
        std::unique_ptr<ItemList> atOnce;
        if (combo) {
            oneByOne = std::make_unique<ui::ComboBox>(dialog, kSortedCombo);
            atOnce = std::make_unique<ui::ComboBox>(dialog, kSortedCombo);
        } else {
            oneByOne = std::make_unique<ui::ListBox>(dialog, kSortedList);
            atOnce = std::make_unique<ui::ListBox>(dialog, kSortedList);
        }
        const std::vector<ItemList::Line> lines = ManyLines();
        for (const ItemList::Line& line : lines) {
            oneByOne->Add(line.text, line.tag);
        }
        // The result of the single adds has to be copied out here, before the shared control is
        // cleared and filled again.
        std::vector<std::pair<std::string, std::int32_t>> expected;
        for (int i = 0; i < oneByOne->Count(); ++i) {
            expected.emplace_back(oneByOne->ItemText(i), oneByOne->Tag(i));
        }
        // Both wrappers stand on the same widget.
        atOnce->Clear();
        ASSERT_EQ(atOnce->Count(), 0);
        atOnce->AddAll(lines);
        ASSERT_EQ(atOnce->Count(), static_cast<int>(lines.size()));
        for (int i = 0; i < atOnce->Count(); ++i) {
            // Stops at the first line that differs, because one misplaced line could shift and
            // report thousands more.
            ASSERT_EQ(std::make_pair(atOnce->ItemText(i), atOnce->Tag(i)), expected[static_cast<std::size_t>(i)])
                << "line " << i;
        }
    }
}

TEST(ListFillingInOnePass, LinesAddedToAFilledSortedListGoAmongItsLinesAsAddPutsThem)
{
    ui::Dialog dialog("test_controls");
    ui::ListBox list(dialog, kSortedList);
    list.Add("Bob", 1);
    list.Add("Zoe", 2);
    // Selects "Zoe", now at row 1. After the fill it is at row 4, so the selection has to follow
    // the line and not the row number.
    list.SetSelected(1);
    list.AddAll({{"bob", 3}, {"Adam", 4}, {"Bob", 5}});
    std::vector<std::pair<std::string, std::int32_t>> lines;
    for (int i = 0; i < list.Count(); ++i) {
        lines.emplace_back(list.ItemText(i), list.Tag(i));
    }
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::int32_t>>{
                         {"Adam", 4}, {"Bob", 1}, {"bob", 3}, {"Bob", 5}, {"Zoe", 2}}));
    EXPECT_EQ(list.ItemText(list.SelectedIndex()), "Zoe");
}

TEST(ListTags, EachLineKeepsItsTagThroughInsertsBeforeItAndDeletes)
{
    ui::Dialog dialog("test_controls");
    ui::ListBox list(dialog, kSortedList);
    // Add returns the row the line landed in. The second "Smith" goes after its equal at 1, "Adam"
    // before both at 0, and "Carl" between them at 1, which pushes the two "Smith" lines to rows 2
    // and 3.
    EXPECT_EQ(list.Add("Smith", 32768), 0);
    EXPECT_EQ(list.Add("Smith", 12), 1);
    EXPECT_EQ(list.Add("Adam", 40000), 0);
    EXPECT_EQ(list.Add("Carl"), 1);
    EXPECT_EQ(list.Tag(0), 40000);
    EXPECT_EQ(list.Tag(1), ItemList::kNoTag);
    EXPECT_EQ(list.Tag(2), 32768);
    EXPECT_EQ(list.Tag(3), 12);
    // Removes the first "Smith". The second moves up from row 3 and must bring its tag 12 along;
    // tags held by row number would still give 32768 here.
    list.Delete(2);
    EXPECT_EQ(list.ItemText(2), "Smith");
    EXPECT_EQ(list.Tag(2), 12);
    // Rows outside the list give kNoTag, both below 0 and at the count, which is 3 by now.
    EXPECT_EQ(list.Tag(-1), ItemList::kNoTag);
    EXPECT_EQ(list.Tag(3), ItemList::kNoTag);
    list.Clear();
    EXPECT_EQ(list.Tag(0), ItemList::kNoTag);
}

// Lines whose tags name their texts: the tag of a line is its place in the table of texts,
// so that any line shows at once whether it still carries its own tag.
class TaggedLines : public ::testing::Test {
protected:
    // Numbering goes on from the tags already given, so the lines of a later call do not reuse
    // tags from an earlier one.
    std::vector<ItemList::Line> Lines(const std::vector<std::string>& texts)
    {
        std::vector<ItemList::Line> lines;
        for (const std::string& text : texts) {
            lines.push_back({text, Remember(text)});
        }
        return lines;
    }
    int Add(const std::string& text) { return list_.Add(text, Remember(text)); }
    // Every line carries the tag it went in with, and every tag given is on one line.
    void ExpectEachLineWithItsTag(std::size_t lines)
    {
        ASSERT_EQ(list_.Count(), static_cast<int>(lines));
        std::vector<std::int32_t> tags;
        for (int row = 0; row < list_.Count(); ++row) {
            const std::int32_t tag = list_.Tag(row);
            // The tag is an index into texts_ below, so both ends of its range are checked first,
            // with assertions that leave the function.
            ASSERT_GE(tag, 0) << "row " << row;
            ASSERT_LT(tag, static_cast<std::int32_t>(texts_.size())) << "row " << row;
            EXPECT_EQ(list_.ItemText(row), texts_[static_cast<std::size_t>(tag)]) << "row " << row;
            tags.push_back(tag);
        }
        // Sorting puts equal tags side by side, where adjacent_find can see them. Tags of deleted
        // lines are simply absent.
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end()) << "a tag on two lines";
        EXPECT_EQ(list_.Tag(list_.Count()), ItemList::kNoTag);
    }

    ui::Dialog dialog_{"test_controls"};
    // Must stay below dialog_: members are built in the order they are declared, and the list
    // binds to a control of that dialog.
    ui::ListBox list_{dialog_, kSortedList};

private:
    // The tag is the index at which the text is stored, 0 for the first. texts_ only grows, also
    // when the list is cleared, so a tag keeps naming the same text for the whole test.
    std::int32_t Remember(const std::string& text)
    {
        texts_.push_back(text);
        return static_cast<std::int32_t>(texts_.size() - 1);
    }
    std::vector<std::string> texts_;
};

TEST_F(TaggedLines, FollowTheirLinesThroughAFillSingleAddsAndDeletes)
{
    std::vector<std::string> names;
    for (ItemList::Line& line : ManyLines()) {
        names.push_back(line.text);
    }
    list_.AddAll(Lines(names));
    ExpectEachLineWithItsTag(names.size());

    // Into the filled list: after the empty lines at the top, among equal lines, in the
    // middle and at the end.
    Add("");
    Add("smith 7");
    Add("Jones");
    // \xFF lies above the first letter of the "\xC9mile" lines, the highest in the fill, so this
    // line must land in the last row.
    const int last = Add("\xFF the last");
    EXPECT_EQ(last, list_.Count() - 1);
    ExpectEachLineWithItsTag(names.size() + 4);

    // Four lines went in and four come out, though not the same four, which brings the count back
    // to names.size(). Each row number applies to the list as the deletes before it left it.
    list_.Delete(0);
    list_.Delete(1500);
    list_.Delete(list_.Count() - 1);
    list_.Delete(700);
    ExpectEachLineWithItsTag(names.size());

    list_.Clear();
    ExpectEachLineWithItsTag(0);
    // The tags now start at 3004 while the rows start at 0, so a mix-up of the two cannot pass.
    list_.AddAll(Lines({"Zoe", "adam", "Bob"}));
    ExpectEachLineWithItsTag(3);
}

TEST_F(TaggedLines, FollowTheirLinesWhateverChangesTheRowsOfTheListView)
{
    // Sorted, the rows are ann, Bob, Cy, Dee with tags 1, 2, 0, 3. The widget is then changed
    // directly, not through the wrapper, to Aaron, ann, Cy, Dee; the tags have to move with the
    // lines, and Aaron has none.
    list_.AddAll(Lines({"Cy", "ann", "Bob", "Dee"}));
    auto* view = ControlOf<QListWidget>(dialog_, kSortedList);
    // takeItem hands the item over to the caller, who has to delete it.
    delete view->takeItem(1);
    view->insertItem(0, QStringLiteral("Aaron"));
    EXPECT_EQ(list_.Tag(0), ItemList::kNoTag);
    EXPECT_EQ(list_.ItemText(1), "ann");
    EXPECT_EQ(list_.Tag(1), 1);
    EXPECT_EQ(list_.Tag(2), 0);
    EXPECT_EQ(list_.Tag(3), 3);
}

TEST_F(TaggedLines, AreTheSameThroughEveryBindingOfTheList)
{
    list_.AddAll(Lines({"Cy", "ann", "Bob"}));
    // Made after the fill, this wrapper reads tags that it did not write.
    const ui::ListBox other(dialog_, kSortedList);
    EXPECT_EQ((std::vector<std::int32_t>{other.Tag(0), other.Tag(1), other.Tag(2)}),
              (std::vector<std::int32_t>{1, 2, 0}));
}

// With uniform item sizes a QListView measures one line and uses that size for the rest, which
// keeps the layout of a long list quick.
TEST(ListViews, MeasureOneLineForAll)
{
    ui::Dialog dialog("test_controls");
    for (const int id : {kSortedList, kUnsortedList}) {
        EXPECT_TRUE(ControlOf<QListWidget>(dialog, id)->uniformItemSizes()) << id;
    }
    for (const int id : {kSortedCombo, kUnsortedCombo}) {
        // A combo box shows its lines in a separate popup view, so the setting is looked up there
        // and not on the box.
        auto* view = qobject_cast<QListView*>(ControlOf<QComboBox>(dialog, id)->view());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->uniformItemSizes()) << id;
    }
}

}  // namespace
}  // namespace telvara::test
