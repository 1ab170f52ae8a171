// The caller's number in Message Entry: typed as people write it, stored in the record's 15
// characters with every digit it dials, or refused with a box that says why.
#include "dialog_driver.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"

#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <string>

namespace telvara {
namespace {

using test::BoxText;
using test::Click;
using test::CounterFile;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::FocusOn;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::ModalAnswers;
using test::Office;
using test::TypeIntoFocus;

using Entry = test::MessageEntryTest;

ExpectedMessage WithPhone(const std::string& phone)
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.phone = phone;
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = 2;
    return m;
}

void TypePhone(MessageEntryDialog& dialog, const QString& text)
{
    ASSERT_NE(FocusOn(dialog, MessageEntryDialog::kIdPhone), nullptr);
    TypeIntoFocus(text);
}

struct StoredCase {
    const char* name;
    QString typed;
    std::string stored;
};

void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhoneStored : public Entry, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(PhoneStored, KeepsEveryDigitItDials)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    TypePhone(*entry, GetParam().typed);
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdPhone), GetParam().typed);
    Click(*entry, ui::kIdOk);
    EXPECT_FALSE(entry.StillOpen());
    EXPECT_EQ(office.Messages(), WithPhone(GetParam().stored).Record());
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, PhoneStored,
    ::testing::Values(StoredCase{"AsTyped", "555-0134", "555-0134"},
                      StoredCase{"FifteenAsTyped", "+81 3-1234-5678", "+81 3-1234-5678"},
                      StoredCase{"LondonWithoutItsBlanks", "+44 20 7946 0958", "+442079460958"},
                      StoredCase{"NewYorkWithoutItsBrackets", "+1 (212) 555-0105", "+12125550105"},
                      StoredCase{"TrunkZeroDropped", "+31 (0)20 123 4567", "+31 20 123 4567"},
                      StoredCase{"ExtensionKeepsItsDigits", "555-0134 ext. 12", "555-0134x12"}),
    test::CaseName());

// A number that does not fit even without its separators is refused: the box names it and
// what it would shorten to, nothing is stored, and the dialog keeps what was typed, so a
// shorter number can be stored with OK again.
TEST_F(Entry, ANumberTooLongIsRefusedWithItsReason)
{
    Office office({.users = {"Ann"}, .counter = CounterFile(1)});
    const test::Bytes before = office.Messages();
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    const QString typed = QStringLiteral("+1 (800) 555-0199 ext. 12345");
    TypePhone(*entry, typed);
    {
        ModalAnswers answers;
        const auto box = answers.PressInBox(QMessageBox::Ok);
        Click(*entry, ui::kIdOk);
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->caption, "Phone Number");
        EXPECT_EQ(box->icon, QMessageBox::Warning);
        EXPECT_TRUE(box->ownerModalOnly);
        EXPECT_TRUE(box->text.contains(typed)) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("+18005550199x12345 (18 characters)")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("Nothing has been stored")) << box->text.toStdString();
    }
    ASSERT_TRUE(entry.StillOpen());
    EXPECT_EQ(office.Messages(), before);
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdPhone), typed);

    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdPhone), nullptr);
    test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdPhone)->clear();
    TypePhone(*entry, QStringLiteral("555-0199 ext. 12345"));
    Click(*entry, ui::kIdOk);
    EXPECT_FALSE(entry.StillOpen());
    EXPECT_EQ(office.Messages(), WithPhone("555-0199x12345").Record());
}

// Typing stops at 40 characters, room for a number with its layout and extension.
TEST_F(Entry, PhoneTakesFortyCharactersOfTyping)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    TypePhone(*entry, QString(45, QChar('5')));
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdPhone), QString(40, QChar('5')));
}

}  // namespace
}  // namespace telvara
