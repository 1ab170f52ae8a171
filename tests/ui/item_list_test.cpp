#include "controls.h"
#include "dialog.h"
#include "dialog_driver.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>

#include <gtest/gtest.h>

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
    std::unique_ptr<ItemList> Bind(bool sorted)
    {
        if (GetParam().combo) {
            return std::make_unique<ui::ComboBox>(dialog_, sorted ? kSortedCombo : kUnsortedCombo);
        }
        return std::make_unique<ui::ListBox>(dialog_, sorted ? kSortedList : kUnsortedList);
    }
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

TEST_P(ListFilling, SortedListOrdersCaseIgnoredEqualLinesInArrivalOrder)
{
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.name);
        auto list = Bind(true);
        list->Clear();
        Fill(*list, Untagged(c.added));
        EXPECT_EQ(Texts(*list), c.listed);
        EXPECT_EQ(Tags(*list), c.tags);
    }
}

TEST_P(ListFilling, UnsortedListKeepsTheOrderAndTagsOfAdding)
{
    auto list = Bind(false);
    Fill(*list, {{"Zoe", 7}, {"adam", 40000}, {"Bob", 2147483647}, {"Bob", 0}});
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"Zoe", "adam", "Bob", "Bob"}));
    EXPECT_EQ(Tags(*list), (std::vector<std::int32_t>{7, 40000, 2147483647, 0}));
}

TEST_P(ListFilling, FillingSelectsNothing)
{
    auto list = Bind(true);
    Fill(*list, Untagged({"COM2", "COM1"}));
    EXPECT_EQ(list->SelectedIndex(), -1);
}

// Many lines with many equal ones, in an order that puts most of them in the middle.
std::vector<ItemList::Line> ManyLines()
{
    const std::vector<std::string> stems = {"Smith", "smith", "SMITH", "Jones", "jones", "\xC9mile", "emile", "Ann", ""};
    std::mt19937 random(20260307);
    std::vector<ItemList::Line> lines;
    for (std::int32_t i = 0; i < 3000; ++i) {
        std::string text = stems[random() % stems.size()];
        if (random() % 2 == 0) {
            text += " " + std::to_string(random() % 40);
        }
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
    EXPECT_EQ(list.Add("Smith", 32768), 0);
    EXPECT_EQ(list.Add("Smith", 12), 1);
    EXPECT_EQ(list.Add("Adam", 40000), 0);
    EXPECT_EQ(list.Add("Carl"), 1);
    EXPECT_EQ(list.Tag(0), 40000);
    EXPECT_EQ(list.Tag(1), ItemList::kNoTag);
    EXPECT_EQ(list.Tag(2), 32768);
    EXPECT_EQ(list.Tag(3), 12);
    list.Delete(2);
    EXPECT_EQ(list.ItemText(2), "Smith");
    EXPECT_EQ(list.Tag(2), 12);
    EXPECT_EQ(list.Tag(-1), ItemList::kNoTag);
    EXPECT_EQ(list.Tag(3), ItemList::kNoTag);
    list.Clear();
    EXPECT_EQ(list.Tag(0), ItemList::kNoTag);
}

TEST(ListViews, MeasureOneLineForAll)
{
    ui::Dialog dialog("test_controls");
    for (const int id : {kSortedList, kUnsortedList}) {
        EXPECT_TRUE(ControlOf<QListWidget>(dialog, id)->uniformItemSizes()) << id;
    }
    for (const int id : {kSortedCombo, kUnsortedCombo}) {
        auto* view = qobject_cast<QListView*>(ControlOf<QComboBox>(dialog, id)->view());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->uniformItemSizes()) << id;
    }
}

}  // namespace
}  // namespace telvara::test
