/*
 * Drives the settings dialog through its buttons, list lines and key events, then compares
 * user.dat and dial.cfg byte for byte with records built by UserBytes and DialBytes. A test writes
 * both files through SetupFixture, opens the dialog over the fixture's DataStore, acts on it and
 * reads the files back from disk. User changes reach user.dat at once, while the port, speed and
 * dial string reach dial.cfg only through OK. Answers to modal windows are queued before the click
 * that opens them, and Settle() runs before a test looks at whether the dialog is gone.
 */
#include "setup_test_support.h"

#include "io_error.h"
#include "modal_answer.h"
#include "another_desk.h"
#include "folder_lock.h"
#include "message_box.h"

#include <QComboBox>
#include <QMessageBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Click;
using test::ClickLine;
using test::Concat;
using test::ControlOf;
using test::DialBytes;
using test::Lines;
using test::ModalAnswers;
using test::SetupFixture;
using test::Settle;
using test::TextField;
using test::UserBytes;

// Table rows print as their name, in failure messages and in the listed test names.
template <class Case>
    requires requires(const Case& c) { c.what; }
// The constraint keeps this overload to types with a member named what. Without it, the template
// would also offer itself for other types of this namespace that GoogleTest wants to print.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

// Serves two ways: as an ordinary stored record for tests that are not about dial.cfg, and as the
// exact 27 bytes (5 + 6 + 16) that the dialog must write into an empty one.
const Bytes kDefaults = DialBytes("COM1", "2400", "ATM1DT");

QComboBox* PortList(const SetupDialog& d) { return ControlOf<QComboBox>(d, SetupDialog::kIdPort); }
QComboBox* BaudList(const SetupDialog& d) { return ControlOf<QComboBox>(d, SetupDialog::kIdBaudRate); }
QLineEdit* PrefixEdit(const SetupDialog& d) { return ControlOf<QLineEdit>(d, SetupDialog::kIdDialPrefix); }

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// Replaces the edit's text by typing, as the user would after selecting it all.
void RetypeText(QLineEdit* edit, const QString& text)
{
    // With everything selected, the first key typed replaces the old text. An empty text has no
    // first key and the old one would stay, so Backspace removes the selection instead.
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        // Key events meet the box's length limit as a user's typing does; the case that types 19
        // characters and expects 14 relies on this.
        test::TypeKeys(edit, text);
    }
}

// A record whose bytes after each terminator are not zero, as another tool may leave them.
Bytes WithJunkAfterTerminators(Bytes record)
{
    // The loop changes the bytes it compares, so zeros and x alternate: four zeros become 0, x, 0,
    // x. The first zero after a text stays as its terminator. A later field must not be empty and
    // an id must not be 0, since a zero that follows a zero terminator would itself become x and
    // change the value.
    for (std::size_t i = 1; i < record.size(); ++i) {
        if (record[i] == 0 && record[i - 1] == 0) {
            record[i] = 'x';
        }
    }
    return record;
}

// Set-up

TEST(SetupDialogSetUp, ListsUsersInFileOrderWithoutRemovedOnes)
{
    // Eight records give six lines: the two single blanks drop out, one of them with junk behind
    // its terminator, which shows that the comparison ends at the terminator. Bob has the same
    // junk and must still be listed as plain "Bob".
    const Bytes users = Concat({
        UserBytes("Carl", 3),
        UserBytes(" ", 4),
        UserBytes("Ann", 2),
        UserBytes("", 1),
        WithJunkAfterTerminators(UserBytes(" ", 9)),
        WithJunkAfterTerminators(UserBytes("Bob", 6)),
        UserBytes("  ", 1),
        UserBytes("Zo\xEB", 1),
    });
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();

    // Only the single blank marks a removed user; two blanks or an empty name are users.
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers),
              (QStringList{"Carl", "Ann", "", "Bob", "  ", QStringLiteral(u"Zo\u00EB")}));
    // Opening only reads user.dat: the removed records and the junk bytes stay where they were.
    EXPECT_EQ(f.Users(), users);
}

TEST(SetupDialogSetUp, EmptyDialCfgReceivesTheDefaultsAndShowsThem)
{
    // With nullopt the fixture writes no dial.cfg before start-up. The check for empty bytes
    // before Open() proves that the defaults found afterwards come from opening the dialog and not
    // from start-up.
    SetupFixture f({}, std::nullopt);
    ASSERT_TRUE(f.Dial().empty());
    SetupDialog* d = f.Open();

    EXPECT_EQ(f.Dial(), kDefaults);
    EXPECT_EQ(Items(PortList(*d)), (QStringList{"COM1", "COM2", "Phone app"}));
    EXPECT_EQ(Items(BaudList(*d)), (QStringList{"2400", "9600", "14400", "19200"}));
    EXPECT_EQ(PortList(*d)->currentText(), "COM1");
    EXPECT_EQ(BaudList(*d)->currentText(), "2400");
    EXPECT_EQ(PrefixEdit(*d)->text(), "ATM1DT");
}

TEST(SetupDialogSetUp, CancelAfterOpeningOnEmptyDialCfgKeepsTheDefaults)
{
    // The defaults are written while the dialog opens, not by OK, so Cancel has nothing to take
    // back.
    SetupFixture f({}, std::nullopt);
    SetupDialog* d = f.Open();
    Click(*d, ui::kIdCancel);
    Settle();

    // The fixture holds the dialog in a QPointer, so null means that the object is destroyed and
    // not merely hidden. From here on d points to nothing and must not be used.
    EXPECT_TRUE(f.dialog.isNull());
    EXPECT_EQ(f.Dial(), kDefaults);
}

struct StoredSettingsCase {
    const char* what;
    const char* port;
    const char* baudRate;
    // Counts in the order of the lists: COM1, COM2, Phone app for the port, and 2400, 9600, 14400,
    // 19200 for the speed.
    int portIndex;  // -1: no selection
    int baudIndex;
};

class SetupDialogStoredSettings : public ::testing::TestWithParam<StoredSettingsCase> {};

// The search runs from item 1 to the end and then wraps to item 0, ignoring case. "COM" fits both
// COM1 and COM2 and so selects item 1; "COM1" fails on items 1 and 2 and is found last, at item 0.
TEST_P(SetupDialogStoredSettings, SelectsTheFirstItemAfterTheFirstThatBeginsWithTheValue)
{
    const StoredSettingsCase& c = GetParam();
    const Bytes dial = DialBytes(c.port, c.baudRate, "ATDP");
    SetupFixture f({}, dial);
    SetupDialog* d = f.Open();

    EXPECT_EQ(PortList(*d)->currentIndex(), c.portIndex);
    EXPECT_EQ(BaudList(*d)->currentIndex(), c.baudIndex);
    EXPECT_EQ(PrefixEdit(*d)->text(), "ATDP");
    EXPECT_EQ(f.Dial(), dial) << "set-up must not touch a dial.cfg that holds a record";
}

// The speed "1" begins both 14400 and 19200, and the earlier one, item 2, wins. "Phon" is as much
// of "Phone app" as the five-byte port field holds beside its terminator.
INSTANTIATE_TEST_SUITE_P(
    Values, SetupDialogStoredSettings,
    ::testing::Values(StoredSettingsCase{"exact", "COM2", "19200", 1, 3},
                      StoredSettingsCase{"first_items", "COM1", "2400", 0, 0},
                      // The search starts after item 0, so the empty text lands on item 1.
                      StoredSettingsCase{"empty_port", "", "2400", 1, 0},
                      StoredSettingsCase{"empty_baud_rate", "COM1", "", 0, 1},
                      StoredSettingsCase{"common_prefix", "COM", "1", 1, 2},
                      StoredSettingsCase{"case_ignored", "com1", "9600", 0, 1},
                      StoredSettingsCase{"port_matching_nothing", "COM9", "14400", -1, 2},
                      StoredSettingsCase{"phone_app", "Phon", "9600", 2, 1},
                      StoredSettingsCase{"phone_app_case_ignored", "PHON", "9600", 2, 1},
                      StoredSettingsCase{"phone_app_by_its_first_letter", "P", "2400", 2, 0},
                      StoredSettingsCase{"baud_rate_matching_nothing", "COM2", "300", 1, -1}),
    [](const auto& info) { return std::string(info.param.what); });

// Add

TEST(SetupDialogAdd, ConfirmedAppendsUserWithLastReadIdOneAndListsIt)
{
    // The long name read last at set-up is still in the shared buffer when Add fills it.
    const Bytes users = Concat({UserBytes("Ann", 5), UserBytes("Alexandra Catherine Montgomery-Smyth", 12)});
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();

    ModalAnswers answers;
    // Queued before the click because the prompt is modal: Click comes back only when the prompt
    // has been answered, which is why the results can be checked right after it.
    auto seen = answers.TypeInPrompt("Bob");
    Click(*d, SetupDialog::kIdAdd);

    EXPECT_TRUE(seen->seen);
    EXPECT_EQ(seen->caption, "Add User");
    EXPECT_EQ(seen->text, "Input a New User");
    EXPECT_TRUE(seen->ownerModalOnly);
    // Whole records are compared, so a rest of the long name left behind "Bob" in its field would
    // fail here even though the list would look right.
    EXPECT_EQ(f.Users(), Concat({users, UserBytes("Bob", 1)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers),
              (QStringList{"Ann", "Alexandra Catherine Montgomery-Smyth", "Bob"}));
    EXPECT_EQ(f.Dial(), kDefaults);
}

TEST(SetupDialogAdd, PromptStartsEmptyAndIsTheDefaultButtonsCommand)
{
    SetupFixture f(UserBytes("Ann", 5), kDefaults);
    SetupDialog* d = f.Open();
    EXPECT_TRUE(ControlOf<QPushButton>(*d, SetupDialog::kIdAdd)->isDefault());

    // A start value other than the empty text: if the answer below does not run, or stops at its
    // assertion, the final comparison fails instead of passing by chance.
    QString startText = "not seen";
    ModalAnswers answers;
    answers.Then([&](QWidget* window) {
        auto* prompt = qobject_cast<ui::Dialog*>(window);
        // Inside a lambda, ASSERT leaves only the lambda; the test itself goes on to the checks
        // after the key press.
        ASSERT_NE(prompt, nullptr);
        startText = ControlOf<QLineEdit>(*prompt, 101)->text();
        ControlOf<QPushButton>(*prompt, ui::kIdCancel)->click();
    });
    // Enter in the list goes to the dialog's default button.
    QTest::keyClick(ControlOf<QListWidget>(*d, SetupDialog::kIdUsers), Qt::Key_Return);

    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(startText, "");
}

struct AddNameCase {
    const char* what;
    QString typed;
    // One byte for each character: the typed U+00EB is stored as the single byte EB.
    const char* stored;  // bytes of the Name field
    QString line;
};

class SetupDialogAddName : public ::testing::TestWithParam<AddNameCase> {};

// The name field has 36 bytes, one of them for the terminator, so 35 characters fit. Of the 40
// typed in the long case, the 26 letters and the digits 0 to 8 remain.
TEST_P(SetupDialogAddName, StoresTheTypedNameWithinThirtyFiveCharacters)
{
    const AddNameCase& c = GetParam();
    const Bytes users = UserBytes("Ann", 5);
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();

    ModalAnswers answers;
    answers.TypeInPrompt(c.typed);
    Click(*d, SetupDialog::kIdAdd);

    EXPECT_EQ(f.Users(), Concat({users, UserBytes(c.stored, 1)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), (QStringList{"Ann", c.line}));
}

// Neither an empty name nor a name already in the file is refused: both get a record of their own
// and a line in the list.
INSTANTIATE_TEST_SUITE_P(
    Names, SetupDialogAddName,
    ::testing::Values(
        AddNameCase{"plain", "Bob", "Bob", "Bob"},
        AddNameCase{"forty_characters_cut_to_35", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd",
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"},
        AddNameCase{"empty", "", "", ""},
        AddNameCase{"same_name_as_an_existing_user", "Ann", "Ann", "Ann"},
        AddNameCase{"eight_bit_character", QStringLiteral(u"Zo\u00EB"), "Zo\xEB", QStringLiteral(u"Zo\u00EB")}),
    [](const auto& info) { return std::string(info.param.what); });

// Another desk keeps the folder for the whole wait: the busy box, then the prompt again
// with the name as typed; OK once the folder is free stores it.
TEST(SetupDialogAdd, WhileTheFolderIsBusyThePromptComesBackWithTheTypedName)
{
    const Bytes users = UserBytes("Ann", 5);
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();
    // Shortened so that the test does not sit through the normal wait. The dialog is already open
    // when the other desk takes the folder, so it is the storing of the new user that meets the
    // lock.
    lock_wait::SetTimes(std::chrono::milliseconds(100), std::chrono::milliseconds(20));
    test::ExclusiveAtAnotherDesk otherDesk;

    ModalAnswers answers;
    answers.TypeInPrompt("Bob Jones");
    // The second of three answers, used in the order they were queued. The folder has to be free
    // before the box closes, because the prompt that follows is confirmed at once and must then
    // succeed.
    const auto busy = answers.Then([&otherDesk](QWidget* window) {
        otherDesk.Release();
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    // The third answer reads the box and presses OK without typing, so the name it finds, and the
    // name stored, can only have been carried over from the first prompt.
    QString again = "not seen";
    answers.Then([&again](QWidget* window) {
        auto* prompt = qobject_cast<ui::Dialog*>(window);
        ASSERT_NE(prompt, nullptr);
        again = ControlOf<QLineEdit>(*prompt, 101)->text();
        ControlOf<QPushButton>(*prompt, ui::kIdOk)->click();
    });
    Click(*d, SetupDialog::kIdAdd);
    // The wait times belong to no dialog or fixture, so they are put back before the checks, where
    // a failed assertion could leave the test early.
    lock_wait::Reset();

    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(busy->text, QString::fromLatin1(ui::kFolderBusyText.data(), ui::kFolderBusyText.size()));
    EXPECT_EQ(again, "Bob Jones");
    // Exactly one new record: the attempt that met the busy folder wrote nothing.
    EXPECT_EQ(f.Users(), Concat({users, UserBytes("Bob Jones", 1)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), (QStringList{"Ann", "Bob Jones"}));
}

TEST(SetupDialogAdd, CancelInThePromptChangesNothing)
{
    const Bytes users = Concat({UserBytes("Ann", 5), UserBytes(" ", 2)});
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();

    ModalAnswers answers;
    auto seen = answers.CancelPrompt();
    Click(*d, SetupDialog::kIdAdd);

    EXPECT_TRUE(seen->seen);
    EXPECT_EQ(f.Users(), users);
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), QStringList{"Ann"});
}

struct MeanwhileCase {
    const char* what;
    // What another window does to user.dat while the prompt waits.
    std::function<void(DataStore&)> meanwhile;
    Bytes othersRecords;  // what that window appended, if anything
};

class SetupDialogAddMeanwhile : public ::testing::TestWithParam<MeanwhileCase> {};

TEST_P(SetupDialogAddMeanwhile, AppendsAtTheEndWhereverAnotherWindowLeftUserDat)
{
    const Bytes users = Concat({UserBytes("Ann", 5), UserBytes("Bob", 7)});
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();

    ModalAnswers answers;
    answers.Then([&](QWidget* window) {
        // Runs while Add is still waiting for its prompt, that is, between the click and the
        // write. The I/O error is taken and checked at once so that a failure of this step is not
        // blamed on Add.
        GetParam().meanwhile(f.store);
        ASSERT_EQ(TakeIoError(), 0);
        auto* prompt = qobject_cast<ui::Dialog*>(window);
        ASSERT_NE(prompt, nullptr);
        ControlOf<QLineEdit>(*prompt, 101)->insert("Cleo");
        ControlOf<QPushButton>(*prompt, ui::kIdOk)->click();
    });
    Click(*d, SetupDialog::kIdAdd);

    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(f.Users(), Concat({users, GetParam().othersRecords, UserBytes("Cleo", 1)}));
}

// Each case catches a different shortcut. Writing at the current position would overwrite Ann
// after the move to record 0 and Bob after the read. Writing at an end remembered from before the
// prompt, record 2, would overwrite Dan.
INSTANTIATE_TEST_SUITE_P(
    OtherWindows, SetupDialogAddMeanwhile,
    ::testing::Values(
        MeanwhileCase{"moved_to_record_0", [](DataStore& s) { s.userFile.Seek(0); }, {}},
        // A reader that looked at the first user leaves the position on the second.
        MeanwhileCase{"read_record_0",
                      [](DataStore& s) {
                          // Besides moving the position to record 1, this read puts Ann into the
                          // store's shared user record, so Add must fill that record after the
                          // prompt and not before.
                          s.userFile.Seek(0);
                          s.userFile.Read(s.user);
                      },
                      {}},
        // A second settings dialog added a user, then the position went back to the start.
        MeanwhileCase{"appended_then_rewound",
                      [](DataStore& s) {
                          UserRecord dan;
                          dan.SetName("Dan");
                          dan.SetLastReadId(1);
                          // Size() counts records, so seeking to it places the position just
                          // behind the last one, and the write appends.
                          s.userFile.Seek(s.userFile.Size());
                          s.userFile.Write(dan);
                          s.userFile.Seek(0);
                      },
                      UserBytes("Dan", 1)}),
    [](const auto& info) { return std::string(info.param.what); });

// Delete

struct DuplicateDeleteCase {
    const char* what;
    int selectedLine;
    QStringList linesLeft;
};

class SetupDialogDeleteDuplicates : public ::testing::TestWithParam<DuplicateDeleteCase> {};

// Deleting overwrites the name with one blank and keeps the record and its last-read id, here 7
// and 9, so no record moves. The file is matched by name, the list by the selected line.
TEST_P(SetupDialogDeleteDuplicates, MarksEveryRecordOfTheNameButRemovesOnlyTheSelectedLine)
{
    const DuplicateDeleteCase& c = GetParam();
    SetupFixture f(Concat({UserBytes("Ann", 7), UserBytes("Bob", 3), UserBytes("Ann", 9)}), kDefaults);
    SetupDialog* d = f.Open();

    ClickLine(*d, SetupDialog::kIdUsers, c.selectedLine);
    Click(*d, SetupDialog::kIdDelete);

    EXPECT_EQ(f.Users(), Concat({UserBytes(" ", 7), UserBytes("Bob", 3), UserBytes(" ", 9)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), c.linesLeft);

    // The other line goes only when the list is read from the file again.
    SetupDialog* again = ui::OpenDialog<SetupDialog>(f.store);
    EXPECT_EQ(Lines(*again, SetupDialog::kIdUsers), QStringList{"Bob"});
    delete again;
}

INSTANTIATE_TEST_SUITE_P(
    Selection, SetupDialogDeleteDuplicates,
    ::testing::Values(DuplicateDeleteCase{"first_selected", 0, {"Bob", "Ann"}},
                      DuplicateDeleteCase{"last_selected", 2, {"Ann", "Bob"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SetupDialogDelete, MatchesTheNameExactly)
{
    // The neighbours differ from "Ann" by case, by a trailing blank, by one letter less and by one
    // letter more; a comparison that ignores case, trims or looks only at the beginning would mark
    // one of them too.
    SetupFixture f(Concat({UserBytes("Ann", 4), UserBytes("ann", 5), UserBytes("Ann ", 6), UserBytes("An", 7),
                           UserBytes("Anna", 8)}),
                   kDefaults);
    SetupDialog* d = f.Open();

    ClickLine(*d, SetupDialog::kIdUsers, 0);
    Click(*d, SetupDialog::kIdDelete);

    EXPECT_EQ(f.Users(), Concat({UserBytes(" ", 4), UserBytes("ann", 5), UserBytes("Ann ", 6), UserBytes("An", 7),
                                 UserBytes("Anna", 8)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), (QStringList{"ann", "Ann ", "An", "Anna"}));
}

// An empty name is a real selection and must not be taken for having no line selected, which
// leaves the file alone.
TEST(SetupDialogDelete, EmptyNamedUserCanBeDeleted)
{
    SetupFixture f(Concat({UserBytes("Ann", 4), UserBytes("", 5)}), kDefaults);
    SetupDialog* d = f.Open();

    ClickLine(*d, SetupDialog::kIdUsers, 1);
    Click(*d, SetupDialog::kIdDelete);

    EXPECT_EQ(f.Users(), Concat({UserBytes("Ann", 4), UserBytes(" ", 5)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), QStringList{"Ann"});
}

TEST(SetupDialogDelete, WithNothingSelectedChangesNothing)
{
    const Bytes users = Concat({UserBytes("Ann", 4), UserBytes("Bob", 5)});
    SetupFixture f(users, kDefaults);
    SetupDialog* d = f.Open();
    ASSERT_EQ(ControlOf<QListWidget>(*d, SetupDialog::kIdUsers)->selectedItems().size(), 0);

    Click(*d, SetupDialog::kIdDelete);

    EXPECT_EQ(f.Users(), users);
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), (QStringList{"Ann", "Bob"}));
}

// The freed record is not reused and the old last-read id 40 does not come back: the second Ann is
// appended with id 1, like any new user.
TEST(SetupDialogDelete, UserAddedAgainGetsANewRecordAndTheOldOneStaysRemoved)
{
    SetupFixture f(Concat({UserBytes("Ann", 40), UserBytes("Bob", 5)}), kDefaults);
    SetupDialog* d = f.Open();

    ClickLine(*d, SetupDialog::kIdUsers, 0);
    Click(*d, SetupDialog::kIdDelete);
    ModalAnswers answers;
    answers.TypeInPrompt("Ann");
    Click(*d, SetupDialog::kIdAdd);

    EXPECT_EQ(f.Users(), Concat({UserBytes(" ", 40), UserBytes("Bob", 5), UserBytes("Ann", 1)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), (QStringList{"Bob", "Ann"}));
}

// OK

struct OkCase {
    const char* what;
    int portIndex;
    int baudIndex;
    QString typedPrefix;
    Bytes stored;
};

class SetupDialogOk : public ::testing::TestWithParam<OkCase> {};

TEST_P(SetupDialogOk, ReplacesDialCfgWithTheShownSettingsAndCloses)
{
    const OkCase& c = GetParam();
    // The stored record starts with junk behind its texts, while the expected bytes have none, so
    // OK must write the whole record anew and not just patch the texts.
    SetupFixture f(UserBytes("Ann", 4), WithJunkAfterTerminators(DialBytes("COM1", "2400", "ATM1DT")));
    SetupDialog* d = f.Open();

    PortList(*d)->setCurrentIndex(c.portIndex);
    BaudList(*d)->setCurrentIndex(c.baudIndex);
    RetypeText(PrefixEdit(*d), c.typedPrefix);
    Click(*d, SetupDialog::kIdOk);
    Settle();

    EXPECT_TRUE(f.dialog.isNull());
    EXPECT_EQ(f.Dial(), c.stored);
    // No scratch file may stay behind once dial.cfg has been replaced.
    EXPECT_FALSE(fs::exists(f.File("dial.tmp")));
    EXPECT_EQ(f.Users(), UserBytes("Ann", 4));

    // dial.cfg is open again, at its record, for whoever reads it next.
    ASSERT_TRUE(f.store.dialFile.IsOpen());
    // Read without a Seek first, which works only if OK left the reopened file at record 0. The
    // size of 1 shows that the record was replaced and not appended to.
    DialConfig read;
    f.store.dialFile.Read(read);
    EXPECT_EQ(TakeIoError(), 0);
    EXPECT_EQ(Bytes(read.Bytes().begin(), read.Bytes().end()), c.stored);
    EXPECT_EQ(f.store.dialFile.Size(), 1);
}

// The dial string's field has 16 bytes and could hold 15 characters, but the box takes 14, so the
// last case loses "12345". The rate 14400 fills its six-byte field exactly, terminator included.
INSTANTIATE_TEST_SUITE_P(
    Settings, SetupDialogOk,
    ::testing::Values(OkCase{"second_port_last_rate", 1, 3, "ATDP", DialBytes("COM2", "19200", "ATDP")},
                      OkCase{"five_digit_rate_empty_prefix", 0, 2, "", DialBytes("COM1", "14400", "")},
                      OkCase{"prefix_of_fourteen", 1, 1, "ATX4M0L3DT9,,W", DialBytes("COM2", "9600", "ATX4M0L3DT9,,W")},
                      OkCase{"prefix_typed_longer_is_cut_to_14", 0, 0, "ATX4M0L3DT9,,W12345",
                             DialBytes("COM1", "2400", "ATX4M0L3DT9,,W")}),
    [](const auto& info) { return std::string(info.param.what); });

// OK stores the text shown, and a list without a selection shows none, so "COM9" and "300" are
// lost. The next opening would select item 1 in both lists, as an empty value does.
TEST(SetupDialogOkNoSelection, StoresEmptyTextForAListWithoutSelection)
{
    SetupFixture f({}, DialBytes("COM9", "300", "ATZ"));
    SetupDialog* d = f.Open();
    EXPECT_EQ(PortList(*d)->currentIndex(), -1);
    EXPECT_EQ(BaudList(*d)->currentIndex(), -1);

    Click(*d, SetupDialog::kIdOk);
    Settle();

    EXPECT_TRUE(f.dialog.isNull());
    EXPECT_EQ(f.Dial(), DialBytes("", "", "ATZ"));
}

TEST(SetupDialogOkThenReopen, NextOpeningShowsWhatOkStored)
{
    SetupFixture f({}, std::nullopt);
    SetupDialog* d = f.Open();
    PortList(*d)->setCurrentIndex(1);
    BaudList(*d)->setCurrentIndex(2);
    RetypeText(PrefixEdit(*d), "ATDP9,");
    Click(*d, SetupDialog::kIdOk);
    Settle();
    ASSERT_TRUE(f.dialog.isNull());

    // The first dialog is gone after OK, so d has to be set again before use. The new dialog
    // shares the store with the old one and must find the record that OK wrote.
    d = f.Open();
    EXPECT_EQ(PortList(*d)->currentText(), "COM2");
    EXPECT_EQ(BaudList(*d)->currentText(), "14400");
    EXPECT_EQ(PrefixEdit(*d)->text(), "ATDP9,");
    EXPECT_EQ(f.Dial(), DialBytes("COM2", "14400", "ATDP9,"));
}

// Cancel and the window's Close

struct CloseCase {
    const char* what;
    std::function<void(SetupDialog*)> close;
};

class SetupDialogClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(SetupDialogClose, LeavesDialCfgAsItWasAndKeepsUserChanges)
{
    // The junk makes any rewriting visible: even storing the same settings again would change
    // these bytes.
    const Bytes dial = WithJunkAfterTerminators(DialBytes("COM2", "9600", "ATDT"));
    SetupFixture f(Concat({UserBytes("Ann", 4), UserBytes("Bob", 5)}), dial);
    SetupDialog* d = f.Open();

    ModalAnswers answers;
    answers.TypeInPrompt("Cleo");
    Click(*d, SetupDialog::kIdAdd);
    ClickLine(*d, SetupDialog::kIdUsers, 0);
    Click(*d, SetupDialog::kIdDelete);
    PortList(*d)->setCurrentIndex(0);
    BaudList(*d)->setCurrentIndex(3);
    RetypeText(PrefixEdit(*d), "ATZ");

    GetParam().close(d);
    Settle();

    EXPECT_TRUE(f.dialog.isNull());
    // Reached only when the check above has failed; it tells a window that was closed but not
    // destroyed from one that is still open.
    if (!f.dialog.isNull()) {
        EXPECT_FALSE(f.dialog->isVisible()) << "the window is still on the screen";
    }
    EXPECT_EQ(f.Dial(), dial);
    EXPECT_EQ(f.Users(), Concat({UserBytes(" ", 4), UserBytes("Bob", 5), UserBytes("Cleo", 1)}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SetupDialogClose,
    ::testing::Values(CloseCase{"cancel_button", [](SetupDialog* d) { Click(*d, ui::kIdCancel); }},
                      CloseCase{"window_close", [](SetupDialog* d) { d->close(); }},
                      CloseCase{"escape_key", [](SetupDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.what); });

// Template

TEST(SetupDialogTemplate, EveryBoundIdIsAControlOfItsKind)
{
    SetupFixture f({}, kDefaults);
    SetupDialog* d = f.Open();
    const struct {
        int id;
        ui::ControlKind kind;
    } bound[] = {
        {SetupDialog::kIdAdd, ui::ControlKind::PushButton},     {SetupDialog::kIdDelete, ui::ControlKind::PushButton},
        {SetupDialog::kIdOk, ui::ControlKind::PushButton},      {ui::kIdCancel, ui::ControlKind::PushButton},
        {SetupDialog::kIdUsers, ui::ControlKind::ListBox},      {SetupDialog::kIdPort, ui::ControlKind::ComboBox},
        {SetupDialog::kIdBaudRate, ui::ControlKind::ComboBox}, {SetupDialog::kIdDialPrefix, ui::ControlKind::Edit},
    };
    const auto& controls = d->Template().controls;
    for (const auto& b : bound) {
        SCOPED_TRACE(b.id);
        // Both id and kind must fit. Another control has the OK button's id, so a search by id
        // alone could be satisfied by the wrong one.
        const auto found = std::find_if(controls.begin(), controls.end(), [&](const ui::ControlTemplate& c) {
            return c.id == b.id && c.kind == b.kind;
        });
        EXPECT_NE(found, controls.end());
    }
    // The panel that shares the OK button's id must not take the button's place.
    EXPECT_EQ(ControlOf<QPushButton>(*d, SetupDialog::kIdOk)->text(), "&OK");
}

}  // namespace
}  // namespace telvara
