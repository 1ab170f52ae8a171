/*
 * Drives the message entry dialog through its controls and compares what OK leaves behind with
 * expected bytes. Typically an Office is set up with users and perhaps earlier files, an
 * EntryWindow opens on its store with a fixed clock, the test types or clicks, presses OK, and
 * then checks office.Messages() and often office.Counter(). Blank gives the record of an untouched
 * dialog, so a test spells out just the fields it changes. The Office has to exist before the
 * window, because the dialog works on its store.
 */
#include "dialog_driver.h"
#include "dialog_template.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::At;
using test::BoxText;
using test::Bytes;
using test::Click;
using test::Concat;
using test::CounterFile;
using test::EarlierMessages;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::FocusOn;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::Lines;
using test::Office;
using test::Ticked;
using test::TypeIntoFocus;

using Entry = test::MessageEntryTest;

// What an untouched dialog stores for the first listed user.
ExpectedMessage Blank(const std::string& forUser, std::int16_t id)
{
    // Fields not set here keep the defaults of ExpectedMessage, which have to match empty boxes
    // and clear ticks. That includes the taker: an empty box is stored as N/A, so another default
    // for postedBy would break the tests that leave that box alone.
    ExpectedMessage m;
    m.forUser = forUser;
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = id;
    return m;
}

// Typing goes to whichever widget has the focus, so the focus is moved and checked first. A failed
// ASSERT returns from this helper alone; the calling test carries on.
void TypeInto(MessageEntryDialog& dialog, int id, const QString& text)
{
    ASSERT_NE(FocusOn(dialog, id), nullptr) << "no focus on control " << id;
    TypeIntoFocus(text);
}

void TickWithClick(MessageEntryDialog& dialog, int id)
{
    auto* box = test::ControlOf<QCheckBox>(dialog, id);
    // On the tick square itself, whatever the width of the caption.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The code binds each of these ids to a control of this kind; the template must agree.
TEST(MessageEntryTemplate, HoldsEveryControlTheDialogBindsWithItsKind)
{
    const ui::DialogTemplate dialog2 = ui::LoadDialogTemplate(MessageEntryDialog::kTemplate);
    struct Bound {
        int id;
        ui::ControlKind kind;
        bool multiLine;
    };
    const std::vector<Bound> bound{
        {MessageEntryDialog::kIdRecipients, ui::ControlKind::ListBox, false},
        {MessageEntryDialog::kIdCallerName, ui::ControlKind::Edit, false},
        {MessageEntryDialog::kIdPhone, ui::ControlKind::Edit, false},
        {MessageEntryDialog::kIdText, ui::ControlKind::Edit, true},
        {MessageEntryDialog::kIdPostedBy, ui::ControlKind::Edit, false},
        {MessageEntryDialog::kIdReturnedCall, ui::ControlKind::CheckBox, false},
        {MessageEntryDialog::kIdPleaseCall, ui::ControlKind::CheckBox, false},
        {MessageEntryDialog::kIdWillCallAgain, ui::ControlKind::CheckBox, false},
        {MessageEntryDialog::kIdUrgent, ui::ControlKind::CheckBox, false},
        {MessageEntryDialog::kIdTime, ui::ControlKind::Edit, false},
        {MessageEntryDialog::kIdDate, ui::ControlKind::Edit, false},
        {ui::kIdOk, ui::ControlKind::PushButton, false},
        {ui::kIdCancel, ui::ControlKind::PushButton, false},
    };
    for (const Bound& b : bound) {
        const auto found = std::find_if(dialog2.controls.begin(), dialog2.controls.end(),
                                        [&](const ui::ControlTemplate& c) { return c.id == b.id; });
        ASSERT_NE(found, dialog2.controls.end()) << "control " << b.id << " missing from " << dialog2.name.toStdString();
        EXPECT_EQ(found->kind, b.kind) << "control " << b.id;
        EXPECT_EQ(found->multiLine, b.multiLine) << "control " << b.id;
    }
    // Dereferences the search result unchecked. That holds only for ids in bound, whose presence
    // the loop above has asserted, so a new id used below belongs there too.
    const auto control = [&](int id) {
        return *std::find_if(dialog2.controls.begin(), dialog2.controls.end(),
                             [&](const ui::ControlTemplate& c) { return c.id == id; });
    };
    EXPECT_TRUE(control(MessageEntryDialog::kIdRecipients).sorted);
    EXPECT_TRUE(control(ui::kIdOk).isDefault);
    for (const int stamp : {MessageEntryDialog::kIdTime, MessageEntryDialog::kIdDate}) {
        EXPECT_TRUE(control(stamp).readOnly) << stamp;
        EXPECT_TRUE(control(stamp).tabStop) << stamp;
    }
}

TEST_F(Entry, OpensWithItsCaptionStampsAndEmptyBoxes)
{
    Office office({.users = {"Ann"}});
    // Seven minutes past midnight: hour 0 has to appear as 12 AM, and minute 7 as 07.
    EntryWindow entry(office.Store(), FixedClock(At(2026, 12, 31, 0, 7)));

    EXPECT_EQ(entry->windowTitle(), "Message Entry");
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdTime), "12:07 AM");
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdDate), "12/31/2026");
    EXPECT_TRUE(test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdTime)->isReadOnly());
    EXPECT_TRUE(test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdDate)->isReadOnly());
    // The taker box opens empty too: the N/A found in stored records is not shown in the box
    // beforehand.
    for (const int id : {MessageEntryDialog::kIdCallerName, MessageEntryDialog::kIdPhone, MessageEntryDialog::kIdText,
                         MessageEntryDialog::kIdPostedBy}) {
        EXPECT_EQ(BoxText(*entry, id), "") << id;
    }
    for (const int id : {MessageEntryDialog::kIdReturnedCall, MessageEntryDialog::kIdPleaseCall,
                         MessageEntryDialog::kIdWillCallAgain, MessageEntryDialog::kIdUrgent}) {
        EXPECT_FALSE(Ticked(*entry, id)) << id;
    }
}

struct ListCase {
    const char* name;
    std::vector<std::string> users;  // in user.dat order
    QStringList listed;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecipientList : public Entry, public ::testing::WithParamInterface<ListCase> {};

TEST_P(RecipientList, SortsIgnoringCaseSkipsRemovedUsersAndSelectsTheFirst)
{
    Office office({.users = GetParam().users});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    // Compares the whole list in order, so a missing, extra or misplaced line fails. In the last
    // case ann comes before Ann, as in the user file: names that differ only in case keep their
    // file order there.
    EXPECT_EQ(Lines(*entry, MessageEntryDialog::kIdRecipients), GetParam().listed);
    auto* list = test::ControlOf<QListWidget>(*entry, MessageEntryDialog::kIdRecipients);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().first()), 0);
}

// Only a single blank marks a removed user; two blanks, an empty name and a repeated name
// are users like any other.
INSTANTIATE_TEST_SUITE_P(
    Users, RecipientList,
    ::testing::Values(ListCase{"OneRemoved", {"bob", "Ann", " "}, {"Ann", "bob"}},
                      ListCase{"SeveralRemoved", {" ", "Zoe", "adam", " ", "Bea"}, {"adam", "Bea", "Zoe"}},
                      ListCase{"BlanksEmptyAndRepeats", {"Zoe", "  ", "", "ann", "Ann"}, {"", "  ", "ann", "Ann", "Zoe"}}),
    test::CaseName());

TEST_F(Entry, OkUntouchedStoresForTheFirstListedUser)
{
    Office office({.users = {"bob", " ", "Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    Click(*entry, ui::kIdOk);

    // Ann stands last in the user file but first in the sorted list, so she is the recipient. The
    // id is 2 because start-up sets a new counter to 1 and OK stores under the next id.
    EXPECT_EQ(office.Messages(), Blank("Ann", 2).Record());
    EXPECT_EQ(office.Counter(), CounterFile(2));
    EXPECT_FALSE(entry.StillOpen());
}

TEST_F(Entry, TheRecipientIsTheLineClicked)
{
    const std::string longest(35, 'W');
    Office office({.users = {"Ann", longest, "bob"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_EQ(Lines(*entry, MessageEntryDialog::kIdRecipients).last(), QString::fromStdString(longest));

    test::ClickLine(*entry, MessageEntryDialog::kIdRecipients, 2);
    Click(*entry, ui::kIdOk);

    // A name as long as user.dat holds is stored whole.
    EXPECT_EQ(office.Messages(), Blank(longest, 2).Record());
}

class OneTickBox : public Entry, public ::testing::WithParamInterface<int> {};

TEST_P(OneTickBox, StoresOneInItsOwnFieldOnly)
{
    const int id = GetParam();
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    TickWithClick(*entry, id);
    ASSERT_TRUE(Ticked(*entry, id));
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    // Each comparison yields 1 for the box under test and 0 for the other three, so a tick that
    // leaks into another field fails too.
    expected.returnedCall = id == MessageEntryDialog::kIdReturnedCall;
    expected.pleaseCall = id == MessageEntryDialog::kIdPleaseCall;
    expected.willCallAgain = id == MessageEntryDialog::kIdWillCallAgain;
    expected.urgent = id == MessageEntryDialog::kIdUrgent;
    EXPECT_EQ(office.Messages(), expected.Record());
}

INSTANTIATE_TEST_SUITE_P(Boxes, OneTickBox,
                         ::testing::Values(MessageEntryDialog::kIdReturnedCall, MessageEntryDialog::kIdPleaseCall,
                                           MessageEntryDialog::kIdWillCallAgain, MessageEntryDialog::kIdUrgent),
                         [](const auto& info) { return "Control" + std::to_string(info.param); });

TEST_F(Entry, TheStampsAreThoseOfTheOpeningHoweverLongTheDialogStaysOpen)
{
    Office office({.users = {"Ann"}});
    test::TestClock clock(At(2026, 3, 7, 9, 5));
    EntryWindow entry(office.Store(), clock.AsClock());

    // The clock moves on to 1:40 PM of the next day before OK. A dialog that read it again when
    // storing would write 1:40 PM and 03/08/2026.
    clock.Set(At(2026, 3, 8, 13, 40));
    TypeInto(*entry, MessageEntryDialog::kIdCallerName, "Late");
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    expected.callerName = "Late";
    expected.time = "9:05 AM";
    expected.date = "03/07/2026";
    EXPECT_EQ(office.Messages(), expected.Record());
}

TEST_F(Entry, TwoDialogsConfirmedInReverseOrderEachKeepTheirStampAndTakeTheNextId)
{
    Office office({.users = {"Ann"}});
    EntryWindow first(office.Store(), FixedClock(At(2026, 3, 7, 10, 0)));
    EntryWindow second(office.Store(), FixedClock(At(2026, 3, 7, 10, 1)));
    TypeInto(*first, MessageEntryDialog::kIdCallerName, "Opened first");
    TypeInto(*second, MessageEntryDialog::kIdCallerName, "Opened second");

    Click(*second, ui::kIdOk);
    EXPECT_TRUE(first.StillOpen());
    Click(*first, ui::kIdOk);

    // Here earlier and later mean the order of storing, not of opening. The dialog opened second
    // is confirmed first and gets id 2, the other gets 3: ids are given at OK, not reserved at
    // opening. The date stays Blank's, so kOpeningDate must be 7 March 2026 too.
    ExpectedMessage earlier = Blank("Ann", 2);
    earlier.callerName = "Opened second";
    earlier.time = "10:01 AM";
    ExpectedMessage later = Blank("Ann", 3);
    later.callerName = "Opened first";
    later.time = "10:00 AM";
    EXPECT_EQ(office.Messages(), Concat({earlier.Record(), later.Record()}));
    EXPECT_EQ(office.Counter(), CounterFile(3));
    EXPECT_FALSE(first.StillOpen());
    EXPECT_FALSE(second.StillOpen());
}

struct TakerCase {
    const char* name;
    QString typed;
    std::string stored;
};

void PrintTo(const TakerCase& c, std::ostream* out)
{
    *out << c.name;
}

class Taker : public Entry, public ::testing::WithParamInterface<TakerCase> {};

TEST_P(Taker, IsStoredAsTypedOrNotApplicableWhenLeftEmpty)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    if (!GetParam().typed.isEmpty()) {
        TypeInto(*entry, MessageEntryDialog::kIdPostedBy, GetParam().typed);
    }
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    expected.postedBy = GetParam().stored;
    EXPECT_EQ(office.Messages(), expected.Record());
}

// Only a truly empty box becomes N/A. Blanks count as content: one blank is stored as one blank,
// and the blanks around Joe are not trimmed.
INSTANTIATE_TEST_SUITE_P(Names, Taker,
                         ::testing::Values(TakerCase{"Empty", "", "N/A"}, TakerCase{"OneBlank", " ", " "},
                                           TakerCase{"ThreeBlanks", "   ", "   "}, TakerCase{"Name", "Joe", "Joe"},
                                           TakerCase{"NameInBlanks", " Joe ", " Joe "}),
                         test::CaseName());

// Neighbouring characters differ, so a dropped character shows, which a run of one letter would
// hide. A shorter pattern is the beginning of a longer one: Pattern(40) runs through all 36
// characters and ends in abcd, while Pattern(34) stops at 7.
QString Pattern(int length)
{
    static const QString kCycle = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i) {
        text += kCycle[i % kCycle.size()];
    }
    return text;
}

struct LimitCase {
    const char* name;
    int id;
    int limit;
    std::string ExpectedMessage::*field;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SingleLineLimit : public Entry, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SingleLineLimit, RefusesTypingPastTheLimit)
{
    const LimitCase& c = GetParam();
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    // With a limit of 34, 40 characters are typed and the last six, 89abcd, must not arrive.
    // Checking the box before OK proves that they are refused while typing, not cut off when
    // storing.
    TypeInto(*entry, c.id, Pattern(c.limit + 6));
    EXPECT_EQ(BoxText(*entry, c.id), Pattern(c.limit));
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    expected.*c.field = Pattern(c.limit).toStdString();
    EXPECT_EQ(office.Messages(), expected.Record());
}

INSTANTIATE_TEST_SUITE_P(Boxes, SingleLineLimit,
                         ::testing::Values(
                             LimitCase{"CallerName", MessageEntryDialog::kIdCallerName, 34, &ExpectedMessage::callerName},
                             LimitCase{"Taker", MessageEntryDialog::kIdPostedBy, 34, &ExpectedMessage::postedBy}),
                         test::CaseName());

struct TextCase {
    const char* name;
    QString typed;  // '\n' is a press of Enter
    std::string stored;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class MessageTextLimit : public Entry, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MessageTextLimit, CountsEachLineBreakAsTwoOfThe254Characters)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);

    // split keeps empty parts, so two breaks in a row give an empty string between them, and Enter
    // is pressed twice with nothing typed in between.
    const QStringList lines = GetParam().typed.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            test::Press(Qt::Key_Return);
        }
        TypeIntoFocus(lines[i]);
    }
    ASSERT_TRUE(entry.StillOpen());
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    expected.text = GetParam().stored;
    EXPECT_EQ(office.Messages(), expected.Record());
}

std::string Repeated(char c, int n)
{
    return std::string(static_cast<std::size_t>(n), c);
}

// Characters are counted as stored, with a break as \r\n. After 250 letters a break makes 252, so
// bc still fits and de is refused. After 252 letters the break fills the box and z is refused.
// After 253 the break needs two places and finds one, so it is refused whole, and z takes the last
// place on the same line.
INSTANTIATE_TEST_SUITE_P(
    Typing, MessageTextLimit,
    ::testing::Values(
        TextCase{"The255thCharacterRefused", Pattern(260), Pattern(254).toStdString()},
        TextCase{"LinesAndAnEmptyLine", "Call back\nabout the order\n\nThanks",
                 "Call back\r\nabout the order\r\n\r\nThanks"},
        TextCase{"ABreakTakesTwoOfTheRoomLeft", QString(250, 'a') + "\nbcde", Repeated('a', 250) + "\r\nbc"},
        TextCase{"ABreakFillsTheLastTwo", QString(252, 'a') + "\nz", Repeated('a', 252) + "\r\n"},
        TextCase{"NoBreakWithOneLeft", QString(253, 'a') + "\nz", Repeated('a', 253) + "z"}),
    test::CaseName());

TEST_F(Entry, StoresTextInTheFilesEightBitCharacterSet)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdCallerName), nullptr);
    test::TypeCharacters(QApplication::focusWidget(), QString::fromUtf8("Renée Müller"));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);
    test::TypeCharacters(QApplication::focusWidget(), QString::fromUtf8("Owes €20 – ½ paid"));
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    // Each character takes one byte, as in Windows-1252, where the euro sign is 80 and the dash
    // 96. The literals are split after \xE9 and \x80 because a hex escape swallows all hex digits
    // that follow, so the next e and the 20 would become part of it.
    expected.callerName = "Ren\xE9" "e M\xFCller";
    expected.text = "Owes \x80" "20 \x96 \xBD paid";
    EXPECT_EQ(office.Messages(), expected.Record());
}

// The shared record buffer still holds whatever the last dialog left there, a message
// marked deleted for instance: every byte of the new record must be written afresh.
TEST_F(Entry, WritesEveryByteOfTheRecordWhateverTheSharedBufferHeld)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    const auto buffer = office.Store().message.Bytes();
    // Bytes() is a writable view of the shared buffer. It is filled after the dialog has opened,
    // so any byte that OK fails to write, such as the room behind Pat in the caller field, would
    // reach the file as AB.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xAB});

    TypeInto(*entry, MessageEntryDialog::kIdCallerName, "Pat");
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = Blank("Ann", 2);
    expected.callerName = "Pat";
    EXPECT_EQ(office.Messages(), expected.Record());
}

struct NumberingCase {
    const char* name;
    std::vector<std::int16_t> storedIds;
    std::optional<Bytes> counter;  // msgid.dat before start-up; absent: start-up makes it
    std::int16_t newId;
};

void PrintTo(const NumberingCase& c, std::ostream* out)
{
    *out << c.name;
}

class Numbering : public Entry, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(Numbering, AppendsUnderTheNextIdAndWritesItBackAsTheCounter)
{
    const NumberingCase& c = GetParam();
    const Bytes before = EarlierMessages(c.storedIds);
    // An absent value and an empty one are different starts: nullopt means no msgid.dat at all,
    // whereas Bytes{} is a file that exists but holds nothing.
    Office office({.users = {"Ann"}, .messages = before, .counter = c.counter});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    Click(*entry, ui::kIdOk);

    // Earlier records must come through unchanged, with the new one behind them. The counter takes
    // the id just given, not the next free one.
    EXPECT_EQ(office.Messages(), Concat({before, Blank("Ann", c.newId).Record()}));
    EXPECT_EQ(office.Counter(), CounterFile(c.newId));
    EXPECT_FALSE(entry.StillOpen());
}

// In each case the new id is one above the largest of the counter, the highest stored id and 1.
// Stored 2 and 3 with counter 9 gives 10; stored 2, 50 and 17 with counter 3 gives 51; counter -1
// with no messages gives 2. The counter is a signed 16-bit number, so FFFF and 8000 read as -1 and
// -32768, and 32767 is the highest id that fits.
INSTANTIATE_TEST_SUITE_P(
    Counter, Numbering,
    ::testing::Values(
        NumberingCase{"FirstAfterAFreshStart", {}, std::nullopt, 2},
        NumberingCase{"StoredCounter", {2, 3}, CounterFile(9), 10},
        NumberingCase{"CounterOneBelowTheLastId", {}, CounterFile(32766), 32767},
        NumberingCase{"EmptyCounterNoMessages", {}, Bytes{}, 2},
        // A lost counter restarts above the highest id, wherever it stands in the file.
        NumberingCase{"EmptyCounterOverStoredMessages", {2, 7, 5}, Bytes{}, 8},
        // A counter behind the ids stored (set by another tool, or left behind by a stop)
        // gives way to the highest one: an id never repeats or falls.
        NumberingCase{"CounterFFFF", {2, 3, 4}, CounterFile(-1), 5},
        NumberingCase{"CounterFFFFNoMessages", {}, CounterFile(-1), 2},
        NumberingCase{"Counter8000", {7, 5}, CounterFile(-32768), 8},
        NumberingCase{"CounterThreeIdsUpTo50", {2, 50, 17}, CounterFile(3), 51},
        NumberingCase{"CounterEqualToTheHighestId", {2, 6}, CounterFile(6), 7}),
    test::CaseName());

}  // namespace
}  // namespace telvara
