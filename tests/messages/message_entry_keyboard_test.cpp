/*
 * Works the message entry dialog with keys to check the focus order, which keys store a message
 * and which leave the files untouched. A test moves the focus, presses keys that act on the
 * control holding it, and then looks at the stored messages, the counter and whether the window is
 * still open. What Enter does depends on that control: it confirms from the recipient list or the
 * caller box, breaks the line in the message text, and cancels on a focused Cancel.
 */
#include "dialog_driver.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace telvara {
namespace {

using test::BoxText;
using test::Bytes;
using test::CounterFile;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::FocusedId;
using test::FocusOn;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::Office;
using test::Press;
using test::TypeIntoFocus;

using EntryKeys = test::MessageEntryTest;

ExpectedMessage Blank(std::int16_t id)
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = id;
    return m;
}

// A message taken with the keyboard alone, moving with Tab in the order of the template.
TEST_F(EntryKeys, AMessageTakenWithTheKeyboardIsStoredFieldByField)
{
    Office office({.users = {"bob", "Ann"}});
    ASSERT_EQ(office.Counter(), (Bytes{0x01, 0x00})) << "start-up's counter";
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdRecipients), nullptr);

    // Opening selects Ann, the first line of the sorted list, so one Down moves to bob.
    Press(Qt::Key_Down);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdCallerName);
    TypeIntoFocus("Mary Smith");
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdPhone);
    TypeIntoFocus("555-0142");
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdReturnedCall);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdPleaseCall);
    // Space ticks this box and later the urgent one. The other two are just passed with Tab, so
    // their fields must stay at their defaults.
    Press(Qt::Key_Space);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdWillCallAgain);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdUrgent);
    Press(Qt::Key_Space);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdText);
    TypeIntoFocus("About the invoice");
    // Return breaks the line here, stored as \r\n, and the Tab below leaves the box instead of
    // inserting a tab. In the taker box the same Return confirms the dialog.
    Press(Qt::Key_Return);
    TypeIntoFocus("before Friday.");
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedId(), MessageEntryDialog::kIdPostedBy);
    TypeIntoFocus("Joe");
    Press(Qt::Key_Return);

    ExpectedMessage expected;
    expected.forUser = "bob";
    expected.callerName = "Mary Smith";
    expected.phone = "555-0142";
    expected.text = "About the invoice\r\nbefore Friday.";
    expected.postedBy = "Joe";
    expected.pleaseCall = 1;
    expected.urgent = 1;
    expected.time = kOpeningTime;
    expected.date = kOpeningDate;
    expected.messageId = 2;
    EXPECT_EQ(office.Messages(), expected.Record());
    // Id 2 with the low byte first, one up from the 1 that start-up wrote.
    EXPECT_EQ(office.Counter(), (Bytes{0x02, 0x00}));
    EXPECT_FALSE(entry.StillOpen());
}

TEST_F(EntryKeys, TabFromTakerReachesTheStampsThenOkThenCancel)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdPostedBy), nullptr);

    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedId(), MessageEntryDialog::kIdTime);
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedId(), MessageEntryDialog::kIdDate);
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedId(), ui::kIdOk);
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedId(), ui::kIdCancel);
    // Cancel is the last stop, so Tab wraps round to the recipient list.
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedId(), MessageEntryDialog::kIdRecipients);
}

class EnterConfirms : public EntryKeys, public ::testing::WithParamInterface<std::tuple<int, Qt::Key>> {};

TEST_P(EnterConfirms, StoresTheMessageAndCloses)
{
    const auto [id, key] = GetParam();
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdCallerName), nullptr);
    TypeIntoFocus("Lee");

    ASSERT_NE(FocusOn(*entry, id), nullptr) << "control " << id;
    // Qt reports the keypad's Enter as Key_Enter with the keypad modifier and the main one as
    // Key_Return; both have to confirm.
    Press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    // No tick is expected, so Enter on a tick box has to confirm without toggling it. Lee must be
    // stored even when the focus has since moved to another control.
    ExpectedMessage expected = Blank(2);
    expected.callerName = "Lee";
    EXPECT_EQ(office.Messages(), expected.Record()) << "Enter in control " << id;
    EXPECT_EQ(office.Counter(), CounterFile(2));
    EXPECT_FALSE(entry.StillOpen());
}

// Seven controls by two keys make 14 cases. The message text is left out because Enter starts a
// new line there, as EnterInText checks.
INSTANTIATE_TEST_SUITE_P(
    Controls, EnterConfirms,
    ::testing::Combine(::testing::Values(MessageEntryDialog::kIdRecipients, MessageEntryDialog::kIdCallerName,
                                         MessageEntryDialog::kIdPhone, MessageEntryDialog::kIdPostedBy,
                                         MessageEntryDialog::kIdReturnedCall, MessageEntryDialog::kIdUrgent,
                                         ui::kIdOk),
                       ::testing::Values(Qt::Key_Return, Qt::Key_Enter)),
    [](const auto& info) {
        // GoogleTest needs a unique name for each case, so both id and key go into it; with the id
        // alone, a control's two cases would clash.
        return "Control" + std::to_string(std::get<0>(info.param)) +
               (std::get<1>(info.param) == Qt::Key_Enter ? "KeypadEnter" : "Return");
    });

class EnterInText : public EntryKeys, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(EnterInText, StartsANewLineAndStoresNothing)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);

    TypeIntoFocus("first");
    Press(GetParam(), GetParam() == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    TypeIntoFocus("second");

    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdText), "first\nsecond");
    EXPECT_EQ(FocusedId(), MessageEntryDialog::kIdText);
    EXPECT_TRUE(entry.StillOpen());
    // Bytes{} means no record at all, and the counter still holds the 1 from start-up, so Enter in
    // the text used up no id.
    EXPECT_EQ(office.Messages(), Bytes{});
    EXPECT_EQ(office.Counter(), CounterFile(1));
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterInText, ::testing::Values(Qt::Key_Return, Qt::Key_Enter),
                         [](const auto& info) { return info.param == Qt::Key_Enter ? "KeypadEnter" : "Return"; });

struct CloseCase {
    const char* name;
    int focusOn;
    Qt::Key key;  // Qt::Key_unknown: the window's own Close
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosesWithoutStoring : public EntryKeys, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosesWithoutStoring, LeavesTheFilesAsTheyWere)
{
    const CloseCase& c = GetParam();
    Office office({.users = {"Ann"}, .messages = test::EarlierMessages({2}), .counter = CounterFile(2)});
    // Read before the dialog opens, so a write at opening would be noticed as well. Starting with
    // one message and a counter of 2 means that an emptied file would show too.
    const Bytes messagesBefore = office.Messages();
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdCallerName), nullptr);
    TypeIntoFocus("Never stored");
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);
    TypeIntoFocus("Nor this");

    // The focus goes to the control under test last, because filling the boxes has moved it.
    ASSERT_NE(FocusOn(*entry, c.focusOn), nullptr) << c.name;
    if (c.key == Qt::Key_unknown) {
        entry->close();
    } else {
        Press(c.key);
    }

    EXPECT_FALSE(entry.StillOpen()) << c.name;
    EXPECT_EQ(office.Messages(), messagesBefore) << c.name;
    EXPECT_EQ(office.Counter(), CounterFile(2)) << c.name;
}

// Return on a focused Cancel must cancel although the same key confirms from other controls, and
// Escape must close even from the message text, where Return only breaks the line.
INSTANTIATE_TEST_SUITE_P(
    Ways, ClosesWithoutStoring,
    ::testing::Values(CloseCase{"EnterOnFocusedCancel", ui::kIdCancel, Qt::Key_Return},
                      CloseCase{"SpaceOnFocusedCancel", ui::kIdCancel, Qt::Key_Space},
                      CloseCase{"EscInCallerBox", MessageEntryDialog::kIdCallerName, Qt::Key_Escape},
                      CloseCase{"EscInMessageText", MessageEntryDialog::kIdText, Qt::Key_Escape},
                      CloseCase{"EscInList", MessageEntryDialog::kIdRecipients, Qt::Key_Escape},
                      CloseCase{"WindowClose", MessageEntryDialog::kIdCallerName, Qt::Key_unknown}),
    test::CaseName());

}  // namespace
}  // namespace telvara
