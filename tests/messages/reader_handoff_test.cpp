/*
 * Drives a message reader's Save Name and Dial buttons from the press to what comes out of it: an
 * office is built from chosen messages, a reader is opened on one of them, and the new entry
 * dialog, the shared prefill, the modem line and the data files are then compared with expected
 * contents. The prefill and the port variables belong to the whole process, so the base fixture
 * resets them around each test. The dialing fixture then points COM1 at a pseudo-terminal. Answers
 * to modal boxes are queued before the press that raises the box.
 */
#include "dialog_driver.h"
#include "modal_answer.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"
#include "pty_modem.h"
#include "reader_test_support.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::CounterFile;
using test::ExpectedMessage;
using test::MessageFor;
using test::MessageRecords;
using test::ModalAnswers;
using test::PressIn;
using test::ReadingOffice;
using test::ShownBy;
using test::ShownFor;
using R = MessageReaderDialog;

// Every hand-off test starts with an empty prefill and leaves one, and points both serial
// ports at devices that do not exist until a test plugs the modem into COM1.
class HandOff : public test::ReaderTest {
protected:
    HandOff()
    {
        ThePhonePrefill().Set("", "");
        // The last argument of setenv overwrites a value already in the environment, so a port
        // configured on the machine running the tests is not used.
        for (const char* port : {"TELVARA_COM1", "TELVARA_COM2"}) {
            ::setenv(port, "/nonexistent/telvara-test-port", 1);
        }
    }
    ~HandOff() override
    {
        ThePhonePrefill().Set("", "");
        ::unsetenv("TELVARA_COM1");
        ::unsetenv("TELVARA_COM2");
    }

    // A reader for Ann on the message of the id, as Next would have reached it.
    static MessageReaderDialog* ReaderOn(ReadingOffice& office, std::int16_t id)
    {
        // The state starts one below the wanted id, so the reader's move to the next message lands
        // on it: for 3 it starts from 2. The subtraction gives an int, which braces would refuse
        // to narrow without the cast. The check below is an EXPECT because gtest's ASSERT macros
        // cannot be used in a function that returns a value.
        auto* reader = ui::OpenDialog<R>(office.Store(), ReaderState{"Ann", static_cast<std::int16_t>(id - 1), "", false});
        EXPECT_EQ(reader->MessageOnShow(), id);
        return reader;
    }
    // Lists the entry dialogs open now, not just those added since the last call: after two Save
    // Names it returns two.
    static std::vector<PhoneEntryDialog*> NewEntries()
    {
        test::Settle();
        return test::OpenDialogsOf<PhoneEntryDialog>();
    }
    static QString Field(const PhoneEntryDialog& entry, int id)
    {
        return test::ControlOf<QLineEdit>(entry, id)->text();
    }
};

ExpectedMessage Caller(std::int16_t id, const std::string& name, const std::string& phone)
{
    ExpectedMessage m = MessageFor("Ann", id, name);
    m.phone = phone;
    return m;
}

TEST_F(HandOff, SaveNameOpensANewEntryWithTheCallerShownAndWritesNothing)
{
    const std::vector<ExpectedMessage> messages = {Caller(2, "Jim Walters", "555-0134")};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages, .counter = CounterFile(2)});
    MessageReaderDialog* reader = ReaderOn(office, 2);
    // Taken after the reader opened, because showing a message already updates the user's last
    // read id in user.dat. An earlier copy would differ for a reason that has nothing to do with
    // Save Name.
    const Bytes users = office.Users();

    PressIn(*reader, R::kIdSaveName);

    const std::vector<PhoneEntryDialog*> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    // Without a parent the entry is a window of its own, and Qt does not delete it along with the
    // reader.
    EXPECT_EQ(entries[0]->parentWidget(), nullptr);
    EXPECT_EQ(Field(*entries[0], EntryFields::kIdName), "Jim Walters");
    EXPECT_EQ(Field(*entries[0], EntryFields::kIdPhone), "555-0134");
    EXPECT_EQ(Field(*entries[0], EntryFields::kIdCompany), "");
    EXPECT_EQ(ThePhonePrefill().Name(), "Jim Walters");
    EXPECT_EQ(ThePhonePrefill().Phone(), "555-0134");
    EXPECT_TRUE(reader->isVisible());
    EXPECT_EQ(ShownBy(*reader), ShownFor(messages[0]));
    EXPECT_EQ(office.Messages(), MessageRecords(messages));
    EXPECT_EQ(office.Users(), users);
    EXPECT_EQ(test::ReadFileBytes(office.Path() / "phone.dat"), Bytes());
}

// Each new-entry dialog keeps the caller it opened with; the prefill holds the last one,
// and a new entry from anywhere starts from it.
TEST_F(HandOff, SaveNameFromTwoMessagesGivesEachDialogItsOwnCaller)
{
    ReadingOffice office({.users = {{"Ann"}},
                          .messages = {Caller(2, "First Caller", "555-0001"), Caller(3, "Second Caller", "555-0002")},
                          .counter = CounterFile(3)});
    MessageReaderDialog* reader = ReaderOn(office, 2);
    PressIn(*reader, R::kIdSaveName);
    const std::vector<PhoneEntryDialog*> first = NewEntries();
    ASSERT_EQ(first.size(), 1u);
    PressIn(*reader, R::kIdNext);
    ASSERT_EQ(reader->MessageOnShow(), 3);
    PressIn(*reader, R::kIdSaveName);

    for (PhoneEntryDialog* entry : NewEntries()) {
        // The dialogs are told apart by the pointer kept from the first press, so the test does
        // not depend on the order they are listed in.
        const bool isFirst = entry == first[0];
        EXPECT_EQ(Field(*entry, EntryFields::kIdName), isFirst ? "First Caller" : "Second Caller");
        EXPECT_EQ(Field(*entry, EntryFields::kIdPhone), isFirst ? "555-0001" : "555-0002");
    }
    EXPECT_EQ(NewEntries().size(), 2u);
    EXPECT_EQ(ThePhonePrefill().Name(), "Second Caller");
    EXPECT_EQ(ThePhonePrefill().Phone(), "555-0002");
    // Opened directly rather than through the reader, so the name can only have come from the
    // prefill.
    auto* later = ui::OpenDialog<PhoneEntryDialog>(office.Store());
    EXPECT_EQ(Field(*later, EntryFields::kIdName), "Second Caller");
}

// What the displays show goes into the phone book as it is: the longest caller a message
// holds, and bytes Windows-1252 gives no character of their own.
TEST_F(HandOff, ASavedCallerReachesPhoneDatByteForByte)
{
    // 33 + 2 = 35 bytes, one less than the 36-byte name field in the record expected below.
    const std::string name = std::string(33, 'N') + "\xE9\x81";
    // The literal is split so that the hex escape ends at 80; joined, the digits 555 would be read
    // as part of it.
    const std::string phone = "\x80" "555-0134 x99#";
    ReadingOffice office({.users = {{"Ann"}}, .messages = {Caller(2, name, phone)}, .counter = CounterFile(2)});
    MessageReaderDialog* reader = ReaderOn(office, 2);
    PressIn(*reader, R::kIdSaveName);
    const std::vector<PhoneEntryDialog*> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    // Letter button ids run on from A, so N is kIdLetterA + 13. The chosen letter becomes the
    // first byte of the record.
    test::Click(*entries[0], PhoneEntryDialog::kIdLetterA + ('N' - 'A'));
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    test::Click(*entries[0], PhoneEntryDialog::kIdSave);

    // The record is 1 + 36 + 36 + 16 = 89 bytes: letter, name, an empty field, phone.
    const Bytes expected = test::Concat({Bytes{'N'}, test::TextField(name, 36), test::TextField("", 36),
                                         test::TextField(phone, 16)});
    EXPECT_EQ(test::ReadFileBytes(office.Path() / "phone.dat"), expected);
}

TEST_F(HandOff, SaveNameAfterTheDisplaysWereEmptiedOpensAnEmptyEntry)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {Caller(2, "Jim", "555-0134")}, .counter = CounterFile(2)});
    MessageReaderDialog* reader = ReaderOn(office, 2);
    // Gives the prefill something to lose: the fixture leaves it empty, so without this the last
    // check would pass even if Save Name never touched it.
    ThePhonePrefill().Set("Earlier", "555-9999");
    {
        // Deleting the only message leaves nothing to move on to, which empties the displays. The
        // scope ends the queued answer before the next press.
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);
        PressIn(*reader, R::kIdDelete);
    }
    ASSERT_FALSE(reader->MessageOnShow());

    PressIn(*reader, R::kIdSaveName);
    const std::vector<PhoneEntryDialog*> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Field(*entries[0], EntryFields::kIdName), "");
    EXPECT_EQ(Field(*entries[0], EntryFields::kIdPhone), "");
    EXPECT_EQ(ThePhonePrefill().Name(), "");
}

// Dial: the number shown goes to the modem at once, with no question first.
class ReaderDial : public HandOff {
protected:
    // The base constructor and modem_ are both finished before this body runs, so the device
    // exists and its path replaces the nonexistent one for COM1.
    ReaderDial() { ::setenv("TELVARA_COM1", modem_.Device().c_str(), 1); }

    // Dials from the reader; returns what the line carried when the Dialing box came up.
    std::string DialFrom(MessageReaderDialog& reader)
    {
        std::string beforeHangUp;
        ModalAnswers answers;
        // The line has to be read inside the handler, before OK is clicked, because that click
        // hangs up and sends more. Reading also takes the bytes away, so a later Received() sees
        // the hang-up command alone.
        const auto first = answers.Then([this, &beforeHangUp](QWidget* window) {
            beforeHangUp = modem_.Received();
            qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
        });
        PressIn(reader, R::kIdDial);
        EXPECT_EQ(first->caption, "Dial");
        EXPECT_EQ(first->text, "Dialing, Hit \"OK\" to hangup");
        return beforeHangUp;
    }

    test::PtyModem modem_;
};

TEST_F(ReaderDial, DialsTheNumberShownWithTheStoredPrefix)
{
    const std::vector<ExpectedMessage> messages = {Caller(2, "Jim", "555-0134")};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages, .counter = CounterFile(2)});
    // Port, speed and prefix take 5 + 6 + 16 = 27 bytes. COM1 here leads to the pseudo-terminal
    // through the variable the fixture set.
    test::WriteFileBytes(office.Path() / "dial.cfg",
                         test::Concat({test::TextField("COM1", 5), test::TextField("19200", 6), test::TextField("ATDT9,", 16)}));
    MessageReaderDialog* reader = ReaderOn(office, 2);
    const Bytes users = office.Users();

    EXPECT_EQ(DialFrom(*reader), "ATDT9,555-0134\r\n");
    EXPECT_EQ(modem_.Received(), "ATH0\r\n");
    EXPECT_EQ(ShownBy(*reader), ShownFor(messages[0]));
    EXPECT_EQ(office.Messages(), MessageRecords(messages));
    EXPECT_EQ(office.Users(), users);
}

TEST_F(ReaderDial, ANumberAsLongAsAMessageHoldsGoesOutWhole)
{
    const std::string phone = "1-800-555-0134#";  // 15 characters
    ReadingOffice office({.users = {{"Ann"}}, .messages = {Caller(2, "Jim", phone)}, .counter = CounterFile(2)});
    MessageReaderDialog* reader = ReaderOn(office, 2);
    // With no dial.cfg written by this test the prefix is ATM1DT, so 6 + 15 characters and the
    // line end go out.
    EXPECT_EQ(DialFrom(*reader), "ATM1DT" + phone + "\r\n");
}

TEST_F(ReaderDial, AfterTheDisplaysWereEmptiedItSendsThePrefixAlone)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {Caller(2, "Jim", "555-0134")}, .counter = CounterFile(2)});
    MessageReaderDialog* reader = ReaderOn(office, 2);
    {
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);
        PressIn(*reader, R::kIdDelete);
    }
    ASSERT_FALSE(reader->MessageOnShow());
    // An empty number does not stop the dialing: the box still comes up, and the line carries the
    // prefix and line end.
    EXPECT_EQ(DialFrom(*reader), "ATM1DT\r\n");
    EXPECT_EQ(modem_.Received(), "ATH0\r\n");
}

}  // namespace
}  // namespace telvara
