#include "phone_book_test_support.h"

#include "modal_answer.h"
#include "phone_book_dialog.h"
#include "pty_modem.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::ClickLine;
using test::Concat;
using test::ModalAnswers;
using test::Phone;
using test::PhoneOffice;
using test::TextField;

const Phone kSmithFirst{'S', "Smith", "First & Co", "555-0001"};
const Phone kSmithSecond{'S', "Smith", "Second Ltd", "555 (0)2#"};
const std::string kHangUp = "ATH0\r\n";

Bytes DialRecord(std::string_view port, std::string_view baudRate, std::string_view dialPrefix)
{
    return Concat({TextField(port, 5), TextField(baudRate, 6), TextField(dialPrefix, 16)});
}

// A phone book over the two Smiths, with a pseudo-terminal as the modem on COM1.
class BookDial : public test::PhoneBookTest {
protected:
    PhoneBookDialog* OpenOnS(const std::optional<Bytes>& dial) { return OpenOn({kSmithFirst, kSmithSecond}, 'S', dial); }
    PhoneBookDialog* OpenOn(const std::vector<Phone>& entries, char letter, const std::optional<Bytes>& dial)
    {
        office_.emplace(entries);
        if (dial) {
            test::WriteFileBytes(office_->File("dial.cfg"), *dial);
        }
        ::setenv("TELVARA_COM1", modem_.Device().c_str(), 1);
        PhoneBookDialog* book = ui::OpenDialog<PhoneBookDialog>(office_->Store());
        Click(*book, PhoneBookDialog::kIdLetterA + (letter - 'A'));
        return book;
    }
    // Presses OK in the Dialing box, keeping what the line carried before it.
    std::shared_ptr<test::ModalSeen> HangUpNoting(ModalAnswers& answers, std::string& beforeHangUp)
    {
        return answers.Then([this, &beforeHangUp](QWidget* window) {
            beforeHangUp = modem_.Received();
            qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
        });
    }

    test::PtyModem modem_;
    std::optional<PhoneOffice> office_;
};

// Each of two lines of the same name dials its own record's number, as the record holds it.
TEST_F(BookDial, YesDialsTheLinesOwnRecordWithTheStoredSettings)
{
    PhoneBookDialog* book = OpenOnS(DialRecord("COM1", "9600", "ATDT"));
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        const Phone& entry = test::RecordBehind(*book, PhoneBookDialog::kIdEntries, row) == 0 ? kSmithFirst : kSmithSecond;
        ClickLine(*book, PhoneBookDialog::kIdEntries, row);
        ModalAnswers answers;
        const auto question = answers.PressInBox(QMessageBox::Yes);
        std::string beforeHangUp;
        const auto dialing = HangUpNoting(answers, beforeHangUp);
        Click(*book, PhoneBookDialog::kIdDial);

        EXPECT_EQ(question->text.toStdString(), "OK to dial " + entry.phone + "?");
        // The box names the number; a screen reader also hears whom it dials.
        EXPECT_EQ(question->spoken.toStdString(), "Dials " + entry.name + ".");
        EXPECT_EQ(question->focusedSpoken, question->spoken);
        EXPECT_EQ(question->caption, "DIAL");
        EXPECT_EQ(question->buttons, (QStringList{"Yes", "No"}));
        EXPECT_TRUE(question->ownerModalOnly);
        EXPECT_EQ(dialing->caption, "Dial");
        EXPECT_EQ(beforeHangUp, "ATDT" + entry.phone + "\r\n");
        EXPECT_EQ(modem_.Received(), kHangUp);
    }
    EXPECT_EQ(office_->Phones(), test::PhoneFile({kSmithFirst, kSmithSecond}));
}

TEST_F(BookDial, BeforeSetupWasEverOpenedItDialsWithTheDefaultsAndWritesNoSettings)
{
    PhoneBookDialog* book = OpenOnS(std::nullopt);
    // The line of the first Smith, whose number holds nothing but digits and a dash.
    const int row = test::RecordBehind(*book, PhoneBookDialog::kIdEntries, 0) == 0 ? 0 : 1;
    ClickLine(*book, PhoneBookDialog::kIdEntries, row);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Yes);
    std::string beforeHangUp;
    HangUpNoting(answers, beforeHangUp);
    Click(*book, PhoneBookDialog::kIdDial);
    EXPECT_EQ(beforeHangUp, "ATM1DT555-0001\r\n");
    EXPECT_EQ(modem_.Received(), kHangUp);
    EXPECT_EQ(test::ReadFileBytes(office_->File("dial.cfg")), Bytes());
}

TEST_F(BookDial, NoSendsNothing)
{
    PhoneBookDialog* book = OpenOnS(DialRecord("COM1", "2400", "ATDT"));
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::No);
    test::BoxWatch later;
    Click(*book, PhoneBookDialog::kIdDial);
    test::Settle();
    EXPECT_EQ(later.Seen(), QStringList());
    EXPECT_EQ(modem_.Received(), "");
}

// The line's record was deleted in another window: nothing to dial, nothing asked.
TEST_F(BookDial, ALineWhoseRecordIsGoneSaysNoMatchesAndSendsNothing)
{
    PhoneBookDialog* book = OpenOnS(DialRecord("COM1", "2400", "ATDT"));
    PhoneBookDialog* other = ui::OpenDialog<PhoneBookDialog>(office_->Store());
    Click(*other, PhoneBookDialog::kIdLetterA + ('S' - 'A'));
    ClickLine(*other, PhoneBookDialog::kIdEntries, 0);
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*other, PhoneBookDialog::kIdDelete);

    const auto box = answers.PressInBox(QMessageBox::Ok);
    test::BoxWatch later;
    Click(*book, PhoneBookDialog::kIdDial);
    EXPECT_EQ(box->text, "No Matches found");
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->buttons, QStringList{"OK"});
    EXPECT_EQ(box->icon, QMessageBox::NoIcon);
    test::Settle();
    EXPECT_EQ(later.Seen(), QStringList());
    EXPECT_EQ(modem_.Received(), "");
}

// Entries as another program may have stored them: a Name filling its whole field without
// a terminator, beside one a character shorter, and a number holding further modem commands.
// Each line dials its own record; the control bytes stay off the line.
struct StoredCase {
    std::string name;
    Phone entry;
    std::string dialCommand;
};

class StoredByAnotherProgram : public BookDial, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredByAnotherProgram, DialsTheLinesRecord)
{
    const StoredCase& c = GetParam();
    const Phone neighbour{'W', std::string(35, 'W'), "", "555-0350"};
    PhoneBookDialog* book = OpenOn({neighbour, c.entry}, 'W', DialRecord("COM1", "2400", "ATDT"));
    const int row = test::RecordBehind(*book, PhoneBookDialog::kIdEntries, 0) == 1 ? 0 : 1;
    ClickLine(*book, PhoneBookDialog::kIdEntries, row);
    ModalAnswers answers;
    const auto question = answers.PressInBox(QMessageBox::Yes);
    std::string beforeHangUp;
    HangUpNoting(answers, beforeHangUp);
    Click(*book, PhoneBookDialog::kIdDial);

    EXPECT_EQ(question->text.toStdString(), "OK to dial " + c.entry.phone + "?");
    EXPECT_EQ(beforeHangUp, c.dialCommand);
    EXPECT_EQ(modem_.Received(), kHangUp);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredByAnotherProgram,
    ::testing::Values(StoredCase{"FullWidthName", {'W', std::string(36, 'W'), "", "555-0360"}, "ATDT555-0360\r\n"},
                      StoredCase{"ControlBytesInTheNumber", {'W', "Wes", "", "5\r\nATS0=1"}, "ATDT5ATS0=1\r\n"}),
    test::CaseName());

// A modem that is not there: the dialer's own box, over the phone book window.
TEST_F(BookDial, AnAbsentModemShowsTheOpenBoxOverThePhoneBook)
{
    PhoneBookDialog* book = OpenOnS(DialRecord("COM2", "2400", "ATDT"));
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Yes);
    const auto open = answers.PressInBox(QMessageBox::Ok);
    Click(*book, PhoneBookDialog::kIdDial);
    EXPECT_EQ(open->text, "Modem not detected. Check Comm port settings.");
    EXPECT_EQ(open->caption, "Open");
    EXPECT_TRUE(open->ownerModalOnly);
    EXPECT_EQ(modem_.Received(), "");
}

}  // namespace
}  // namespace telvara
