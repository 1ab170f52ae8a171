/*
 * Checks the templates of the phone book, new entry and edit dialogs as plain data, without
 * opening a window. Each test loads a template by name and compares it with expected values
 * written here. A parameterised test covers caption, place and the controls each dialog class
 * relies on; the others cover the letter grid, the tab order, field flags and raised panels. Find
 * looks a control up by id and kind, while TabStops keeps the template's order, so moving a
 * control within a template can fail a test even when its rectangle is unchanged.
 */
#include "dialog_template.h"
#include "entry_fields.h"
#include "phone_book_dialog.h"
#include "phone_edit_dialog.h"
#include "phone_entry_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace telvara {
namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;

// The kind is part of the match, so a control with the right id but another kind counts as missing
// and gives null. The result points into dialog.controls: keep the template alive, and its list
// unchanged, while using it.
const ControlTemplate* Find(const DialogTemplate& dialog, int id, ControlKind kind)
{
    const auto found = std::find_if(dialog.controls.begin(), dialog.controls.end(),
                                    [&](const ControlTemplate& c) { return c.id == id && c.kind == kind; });
    return found == dialog.controls.end() ? nullptr : &*found;
}

// The ids come out in the order of the template's list, not sorted, so comparing the result with a
// vector checks both which controls are stops and their sequence.
std::vector<int> TabStops(const DialogTemplate& dialog)
{
    std::vector<int> ids;
    for (const ControlTemplate& c : dialog.controls) {
        if (c.tabStop) {
            ids.push_back(c.id);
        }
    }
    return ids;
}

// An id and the kind of control that has to carry it; the two are looked up together.
struct Bound {
    int id;
    ControlKind kind;
};

struct TemplateCase {
    const char* name;
    const char* templateName;
    QString caption;
    QRect rect;
    std::vector<Bound> bound;  // every control the dialog class binds or handles
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TemplateCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TemplateCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhoneBookTemplate : public ::testing::TestWithParam<TemplateCase> {};

// The checks are EXPECT, not ASSERT, so one run reports every missing control of a template.
TEST_P(PhoneBookTemplate, HoldsEveryControlItsDialogBindsAtItsPlace)
{
    const TemplateCase& c = GetParam();
    const DialogTemplate dialog = ui::LoadDialogTemplate(c.templateName);
    EXPECT_EQ(dialog.caption, c.caption);
    EXPECT_EQ(dialog.rect, c.rect);
    EXPECT_TRUE(dialog.placed);
    for (const Bound& b : c.bound) {
        EXPECT_NE(Find(dialog, b.id, b.kind), nullptr) << "control " << b.id;
    }
}

// Relies on the 26 letter ids being consecutive: with first = 301, A is 301, N is 314 and Z is
// 326.
std::vector<Bound> LetterButtons(int first)
{
    std::vector<Bound> buttons;
    for (int n = 0; n < 26; ++n) {
        buttons.push_back({first + n, ControlKind::PushButton});
    }
    return buttons;
}

// Takes the first list by value and returns the extended copy, so the shared kFields stays as it
// is and calls can be nested.
std::vector<Bound> With(std::vector<Bound> some, const std::vector<Bound>& more)
{
    some.insert(some.end(), more.begin(), more.end());
    return some;
}

// The fields that the new entry and edit dialogs have in common, under the same ids in both
// templates.
const std::vector<Bound> kFields = {{EntryFields::kIdName, ControlKind::Edit},
                                    {EntryFields::kIdPhone, ControlKind::Edit},
                                    {EntryFields::kIdCompany, ControlKind::Edit}};

// The phone book needs 26 letters and 6 more controls, the new entry dialog 26 letters, 3 fields
// and 3 more, the edit dialog 3 fields and 2 buttons. A control newly bound in a dialog class has
// to be added here by hand to be covered.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, PhoneBookTemplate,
    ::testing::Values(
        TemplateCase{"PhoneBook", PhoneBookDialog::kTemplate, "Phone Book", QRect(15, 7, 209, 176),
                     With(LetterButtons(PhoneBookDialog::kIdLetterA),
                          {{PhoneBookDialog::kIdEntries, ControlKind::ListBox},
                           {PhoneBookDialog::kIdDial, ControlKind::PushButton},
                           {PhoneBookDialog::kIdAdd, ControlKind::PushButton},
                           {PhoneBookDialog::kIdEdit, ControlKind::PushButton},
                           {PhoneBookDialog::kIdDelete, ControlKind::PushButton},
                           {PhoneBookDialog::kIdQuit, ControlKind::PushButton}})},
        TemplateCase{"NewEntry", PhoneEntryDialog::kTemplate, "Name Info Edit", QRect(5, 6, 219, 164),
                     With(With(LetterButtons(PhoneEntryDialog::kIdLetterA), kFields),
                          {{PhoneEntryDialog::kIdStoreUnder, ControlKind::Edit},
                           {PhoneEntryDialog::kIdSave, ControlKind::PushButton},
                           {PhoneEntryDialog::kIdCancel, ControlKind::PushButton}})},
        TemplateCase{"EditEntry", PhoneEditDialog::kTemplate, "Name Info Edit", QRect(12, 79, 216, 103),
                     With(kFields, {{PhoneEditDialog::kIdSave, ControlKind::PushButton},
                                    {PhoneEditDialog::kIdCancel, ControlKind::PushButton}})}),
    [](const auto& info) { return std::string(info.param.name); });

// The letter buttons in two rows of thirteen, A to M above N to Z, each with its letter as
// mnemonic; the phone book's captions start with a blank.
TEST(PhoneBookTemplates, LetterButtonsStandInTwoRowsOfThirteen)
{
    // x0 and y0 place the A button, dx and dy are the steps to the next column and row, and w and
    // h are the size of each button.
    struct Row {
        const char* templateName;
        int firstId;
        QString prefix;
        int x0, dx, y0, dy, w, h;
        bool tabStop;
    };
    // In both templates the steps equal the button size, so neighbours touch without a gap.
    for (const Row& r : {Row{PhoneBookDialog::kTemplate, PhoneBookDialog::kIdLetterA, " &", 14, 14, 5, 10, 14, 10, true},
                         Row{PhoneEntryDialog::kTemplate, PhoneEntryDialog::kIdLetterA, "&", 3, 12, 74, 12, 12, 12, true}}) {
        const DialogTemplate dialog = ui::LoadDialogTemplate(r.templateName);
        for (int n = 0; n < 26; ++n) {
            const ControlTemplate* button = Find(dialog, r.firstId + n, ControlKind::PushButton);
            ASSERT_NE(button, nullptr) << r.templateName << " " << n;
            // The column within the row. N has n = 13, so k = 0 puts it right below A: at (14, 15)
            // in the phone book. Z has k = 12 and stands at (147, 86) in the new entry dialog.
            const int k = n % 13;
            EXPECT_EQ(button->rect, QRect(r.x0 + r.dx * k, r.y0 + (n < 13 ? 0 : r.dy), r.w, r.h))
                << r.templateName << " " << n;
            EXPECT_EQ(button->text, r.prefix + QChar('A' + n)) << r.templateName;
            EXPECT_EQ(button->tabStop, r.tabStop) << r.templateName << " " << n;
        }
    }
}

// The position on screen is the same two rows as in the phone book, but the template lists the
// buttons down each column first: A, N, B, O and so on to M, Z. The size is asserted before the
// entries are indexed.
TEST(PhoneBookTemplates, TheNewEntryLettersStandColumnByColumn)
{
    const DialogTemplate dialog = ui::LoadDialogTemplate(PhoneEntryDialog::kTemplate);
    std::vector<int> order;
    for (const ControlTemplate& c : dialog.controls) {
        if (c.id >= PhoneEntryDialog::kIdLetterA && c.id <= PhoneEntryDialog::kIdLetterZ) {
            order.push_back(c.id);
        }
    }
    ASSERT_EQ(order.size(), 26u);
    EXPECT_EQ(order[0], 301);  // A
    EXPECT_EQ(order[1], 314);  // N
    EXPECT_EQ(order[2], 302);  // B
    EXPECT_EQ(order[25], 326);  // Z
}

// The expected ids are written as numbers, so renumbering a control fails here even if its
// constant in the dialog class is changed along with it.
TEST(PhoneBookTemplates, TabStopsAndFieldFlags)
{
    const DialogTemplate book = ui::LoadDialogTemplate(PhoneBookDialog::kTemplate);
    // The list comes right after the letters, ahead of the command buttons.
    std::vector<int> bookStops;
    // Unlike the new entry dialog, the phone book lists its letters along the rows, A to Z.
    for (int id = 201; id <= 226; ++id) {
        bookStops.push_back(id);
    }
    bookStops.insert(bookStops.end(), {227, 229, 230, 238, 231, 232});
    EXPECT_EQ(TabStops(book), bookStops);
    const ControlTemplate* list = Find(book, PhoneBookDialog::kIdEntries, ControlKind::ListBox);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->sorted);
    EXPECT_TRUE(list->verticalScroll);
    EXPECT_EQ(list->rect, QRect(19, 36, 173, 97));

    const DialogTemplate entry = ui::LoadDialogTemplate(PhoneEntryDialog::kTemplate);
    // The letters and Store Under come after the fields, before Save and Cancel.
    std::vector<int> entryStops{233, 234, 241};
    // The letters are taken in the template's own order, so this part checks that they are all tab
    // stops and stand together between 241 and 247; their sequence among themselves is pinned by
    // the test above.
    for (const ControlTemplate& c : entry.controls) {
        if (c.id >= PhoneEntryDialog::kIdLetterA && c.id <= PhoneEntryDialog::kIdLetterZ) {
            entryStops.push_back(c.id);
        }
    }
    entryStops.insert(entryStops.end(), {247, 235, 236});
    EXPECT_EQ(TabStops(entry), entryStops);
    const ControlTemplate* storeUnder = Find(entry, PhoneEntryDialog::kIdStoreUnder, ControlKind::Edit);
    ASSERT_NE(storeUnder, nullptr);
    EXPECT_TRUE(storeUnder->upperCase);
    EXPECT_EQ(storeUnder->rect, QRect(171, 86, 14, 13));

    const DialogTemplate edit = ui::LoadDialogTemplate(PhoneEditDialog::kTemplate);
    // The sequence is not numeric: 249 comes before 236.
    EXPECT_EQ(TabStops(edit), (std::vector<int>{233, 234, 241, 249, 236}));
}

TEST(PhoneBookTemplates, RaisedPanelsWhereTheHighStyleFlagIsSet)
{
    struct Panel {
        const char* templateName;
        int id;
        QRect rect;
    };
    // Ids are unique only within a template: 235 is a panel in the edit dialog but a tab stop in
    // the new entry dialog. Panel 102 spans x 163 to 210 and y 75 to 102, and so encloses the
    // Store Under field at (171, 86).
    for (const Panel& p : {Panel{PhoneEntryDialog::kTemplate, 102, QRect(163, 75, 47, 27)},
                           Panel{PhoneEditDialog::kTemplate, 235, QRect(4, 4, 209, 61)},
                           Panel{PhoneEditDialog::kTemplate, 239, QRect(56, 73, 104, 26)}}) {
        const DialogTemplate dialog = ui::LoadDialogTemplate(p.templateName);
        const ControlTemplate* panel = Find(dialog, p.id, ControlKind::Shade);
        ASSERT_NE(panel, nullptr) << p.templateName << " " << p.id;
        EXPECT_EQ(panel->shade, ui::ShadeStyle::RaisedPanel) << p.id;
        EXPECT_EQ(panel->rect, p.rect) << p.id;
    }
}

}  // namespace
}  // namespace telvara
