/*
 * Drives the dialog that files a new entry at the end of phone.dat, and checks the typing limits
 * it shares with the edit dialog. A dialog takes its first name and number from a prefill common
 * to the whole program, so a test sets the prefill before opening. Text is mostly sent as key
 * events, a letter goes into Store Under by typing or by button, and Save brings up a box whether
 * it files or refuses the entry. The answer to that box therefore has to be arranged before Save
 * is pressed, after which the file is compared with one laid out by hand.
 */
#include "phone_book_test_support.h"

#include "io_error.h"
#include "modal_answer.h"
#include "phone_edit_dialog.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QPointer>

#include <gtest/gtest.h>

#include <cerrno>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::Concat;
using test::FieldText;
using test::ModalAnswers;
using test::Phone;
using test::PhoneFile;
using test::PhoneOffice;
using test::TypeInto;

const Phone kEarlier{'B', "Brown", "Brown & Co", "555-0100"};

class NewEntry : public test::PhoneBookTest {
protected:
    // The prefill outlives a single test, so it is emptied before and after; a caller left over
    // from one test would otherwise appear in the next one's fields.
    void SetUp() override { ThePhonePrefill().Set("", ""); }
    void TearDown() override
    {
        ThePhonePrefill().Set("", "");
        // The base version has to be called by name, since this override replaces it and it closes
        // the windows left open.
        test::PhoneBookTest::TearDown();
    }

    // Opening again moves dialog_ to the new dialog, so StillOpen speaks of the latest one opened
    // here.
    PhoneEntryDialog* Open(PhoneOffice& office)
    {
        dialog_ = ui::OpenDialog<PhoneEntryDialog>(office.Store());
        return dialog_;
    }
    bool StillOpen() const
    {
        test::Settle();
        return !dialog_.isNull() && dialog_->isVisible();
    }

    QPointer<PhoneEntryDialog> dialog_;
};

TEST_F(NewEntry, OpensWithThePrefilledCallerAndEmptyCompanyAndStoreUnder)
{
    PhoneOffice office;
    ThePhonePrefill().Set("Jim Walters", "555-0134");
    PhoneEntryDialog* d = Open(office);

    EXPECT_EQ(d->windowTitle(), "Name Info Edit");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdName), "Jim Walters");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdPhone), "555-0134");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdCompany), "");
    EXPECT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder), "");
}

// The letter in Store Under shows as that letter's button held down, however it came
// there, so that a screen reader says which letter is chosen; nothing else is down.
TEST_F(NewEntry, TheLetterInStoreUnderIsTheButtonHeldDown)
{
    PhoneOffice office;
    PhoneEntryDialog* d = Open(office);
    // Gathers the ids of all buttons held down, so that comparing with a one-element list also
    // proves the other 25 are up. It relies on the letter ids being consecutive from A to Z, as do
    // the sums of the form kIdLetterA + ('S' - 'A') in other tests.
    const auto down = [d] {
        std::vector<int> ids;
        for (int id = PhoneEntryDialog::kIdLetterA; id <= PhoneEntryDialog::kIdLetterZ; ++id) {
            if (test::ControlOf<QPushButton>(*d, id)->isChecked()) {
                ids.push_back(id);
            }
        }
        return ids;
    };
    EXPECT_EQ(down(), std::vector<int>{});
    Click(*d, PhoneEntryDialog::kIdLetterA + 2);
    EXPECT_EQ(down(), std::vector<int>{PhoneEntryDialog::kIdLetterA + 2});
    // A plain checkable button would come up again on a second click. Here the state has to follow
    // the text in Store Under, which still holds C.
    Click(*d, PhoneEntryDialog::kIdLetterA + 2);
    EXPECT_EQ(down(), std::vector<int>{PhoneEntryDialog::kIdLetterA + 2}) << "a second click keeps it down";
    QTest::keyClick(test::ControlOf<QLineEdit>(*d, PhoneEntryDialog::kIdStoreUnder), Qt::Key_Backspace);
    EXPECT_EQ(down(), std::vector<int>{});
    // Typing has to move the buttons as clicking does: q is shown as Q, 16 places after A.
    TypeInto(*d, PhoneEntryDialog::kIdStoreUnder, "q");
    EXPECT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder), "Q");
    EXPECT_EQ(down(), std::vector<int>{PhoneEntryDialog::kIdLetterA + 16});
    QTest::keyClick(test::ControlOf<QLineEdit>(*d, PhoneEntryDialog::kIdStoreUnder), Qt::Key_Backspace);
    EXPECT_EQ(down(), std::vector<int>{});
    // The letters tell a keyboard user what the instructions above them leave to the mouse.
    EXPECT_TRUE(test::ControlOf<QPushButton>(*d, PhoneEntryDialog::kIdLetterA)->accessibleDescription().contains("Alt"));
}

// A caller's name as long as a record holds shows and is saved whole, though only 34
// characters can be typed.
TEST_F(NewEntry, ALongPrefilledCallerIsSavedWhole)
{
    PhoneOffice office;
    const std::string name(35, 'N');
    const std::string phone(15, '5');
    // Three characters too many in both texts: the name goes from 38 to 35 and the number from 18
    // to 15.
    ThePhonePrefill().Set(name + "cut", phone + "cut");
    PhoneEntryDialog* d = Open(office);
    // A QLineEdit limited to 34 by its maximum length would also cut text set by the program, so
    // this fails if the typing limit is applied to the prefilled caller.
    EXPECT_EQ(FieldText(*d, EntryFields::kIdName), QString::fromStdString(name));
    Click(*d, PhoneEntryDialog::kIdLetterA);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*d, PhoneEntryDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({{'A', name, "", phone}}));
}

// A typed number that fits its digits is saved without its separators; one that does
// not is refused with a box before anything is written. A number handed on by a reader
// and left alone is stored text: it is saved as it was.
TEST_F(NewEntry, ATypedNumberKeepsItsDigitsOrIsRefused)
{
    PhoneOffice office({kEarlier});
    PhoneEntryDialog* d = Open(office);
    TypeInto(*d, EntryFields::kIdName, QStringLiteral("Zoe"));
    // The plus sign and the 14 digits alone would make exactly 15 characters, so the refusal shows
    // that the extension is not simply run together with the number.
    TypeInto(*d, EntryFields::kIdPhone, QStringLiteral("+34 91 123 45 67 ext. 210"));
    Click(*d, PhoneEntryDialog::kIdLetterA + ('Z' - 'A'));
    {
        ModalAnswers answers;
        const auto box = answers.PressInBox(QMessageBox::Ok);
        Click(*d, PhoneEntryDialog::kIdSave);
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->caption, "Phone Number");
        EXPECT_TRUE(box->text.contains("+34 91 123 45 67 ext. 210 does not fit the 15 characters"))
            << box->text.toStdString();
    }
    ASSERT_TRUE(StillOpen());
    EXPECT_EQ(office.Phones(), PhoneFile({kEarlier}));

    // The refused text is still in the field, so it has to go before the next number is typed.
    test::ControlOf<QLineEdit>(*d, EntryFields::kIdPhone)->clear();
    // Seventeen characters as typed, twelve without the separators. A number that fits as typed
    // keeps them, as 555-0161 does in the test of a plain Save.
    TypeInto(*d, EntryFields::kIdPhone, QStringLiteral("+1 (212) 555-0105"));
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*d, PhoneEntryDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({kEarlier, {'Z', "Zoe", "", "+12125550105"}}));
}

TEST_F(NewEntry, AHandedOnNumberLeftAloneIsSavedAsItWas)
{
    PhoneOffice office;
    // Exactly 15 characters, so it comes through the prefill uncut. Shortening it as a typed
    // number would drop the blanks and brackets, which the comparison would show.
    ThePhonePrefill().Set("Jim", "+44 (0)20 79460");
    PhoneEntryDialog* d = Open(office);
    Click(*d, PhoneEntryDialog::kIdLetterA + ('J' - 'A'));
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*d, PhoneEntryDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({{'J', "Jim", "", "+44 (0)20 79460"}}));
}

TEST_F(NewEntry, RightAfterStartTheFieldsAreEmpty)
{
    PhoneOffice office;
    PhoneEntryDialog* d = Open(office);
    EXPECT_EQ(FieldText(*d, EntryFields::kIdName), "");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdPhone), "");
}

// Each dialog keeps what it opened with; the prefill stays for every later dialog.
TEST_F(NewEntry, ADialogKeepsTheCallerItOpenedWithAndLaterOnesGetTheNewOne)
{
    PhoneOffice office;
    ThePhonePrefill().Set("First Caller", "555-0001");
    PhoneEntryDialog* first = Open(office);
    ThePhonePrefill().Set("Second Caller", "555-0002");
    // Opened without the fixture's Open, so dialog_ stays with the first. The three dialogs are
    // open on one store at the same time.
    auto* second = ui::OpenDialog<PhoneEntryDialog>(office.Store());
    auto* third = ui::OpenDialog<PhoneEntryDialog>(office.Store());

    EXPECT_EQ(FieldText(*first, EntryFields::kIdName), "First Caller");
    EXPECT_EQ(FieldText(*first, EntryFields::kIdPhone), "555-0001");
    for (PhoneEntryDialog* later : {second, third}) {
        EXPECT_EQ(FieldText(*later, EntryFields::kIdName), "Second Caller");
        EXPECT_EQ(FieldText(*later, EntryFields::kIdPhone), "555-0002");
    }
}

// Presses OK in the next message box, keeping what phone.dat held while it was up.
std::shared_ptr<test::ModalSeen> OkNoting(ModalAnswers& answers, PhoneOffice& office, Bytes& heldMeanwhile)
{
    // The office and the bytes are captured by reference and used only when the box comes up, so
    // both must outlive the answers object. The lambda returns nothing, as ASSERT_NE requires.
    return answers.Then([&office, &heldMeanwhile](QWidget* window) {
        heldMeanwhile = office.Phones();
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
    });
}

TEST_F(NewEntry, SaveAppendsTheEntryThenConfirmsAndCloses)
{
    PhoneOffice office({kEarlier});
    PhoneEntryDialog* d = Open(office);
    // The comma here and the ampersand in the company are ordinary characters and must reach the
    // record unchanged.
    TypeInto(*d, EntryFields::kIdName, "Smith, Anna");
    TypeInto(*d, EntryFields::kIdPhone, "555-0161");
    TypeInto(*d, EntryFields::kIdCompany, "Hollis & Smith");
    Click(*d, PhoneEntryDialog::kIdLetterA + ('S' - 'A'));
    ASSERT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder), "S");

    const Bytes expected = PhoneFile({kEarlier, {'S', "Smith, Anna", "Hollis & Smith", "555-0161"}});
    Bytes whileBoxUp;
    {
        ModalAnswers answers;
        const auto box = OkNoting(answers, office, whileBoxUp);
        Click(*d, PhoneEntryDialog::kIdSave);
        EXPECT_EQ(box->text, "Name and Number has been saved");
        EXPECT_EQ(box->caption, " ");
        EXPECT_EQ(box->icon, QMessageBox::Information);
        EXPECT_EQ(box->buttons, QStringList{"OK"});
        EXPECT_TRUE(box->ownerModalOnly);
    }
    // The full entry was already in the file while the box was up, so the message confirms a write
    // that has been done.
    EXPECT_EQ(whileBoxUp, expected);
    EXPECT_EQ(office.Phones(), expected);
    EXPECT_FALSE(StillOpen());
}

// Only the sorting letter is looked at: empty texts and a name already filed are saved.
TEST_F(NewEntry, AnEmptyNameAndARepeatedNameAreSavedAsNewEntries)
{
    PhoneOffice office({kEarlier});
    // Both passes append to the same file, so the final comparison checks the order as well: first
    // the empty name, then the second Brown. The earlier Brown record stays as it was.
    for (const char* name : {"", "Brown"}) {
        PhoneEntryDialog* d = Open(office);
        TypeInto(*d, EntryFields::kIdName, name);
        Click(*d, PhoneEntryDialog::kIdLetterA + ('B' - 'A'));
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);
        Click(*d, PhoneEntryDialog::kIdSave);
    }
    EXPECT_EQ(office.Phones(), PhoneFile({kEarlier, {'B', "", "", ""}, {'B', "Brown", "", ""}}));
}

// One text typed into Store Under and what becomes of it. The 0 in filedUnder is the switch
// between the two halves of the test, not a letter that is ever stored.
struct LetterCase {
    const char* name;
    QString typed;     // into Store Under, key by key
    QString shown;     // what Store Under then shows
    char filedUnder;   // 0: refused
};

class StoreUnder : public NewEntry, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(StoreUnder, OnlyACapitalAToZInTheFirstPlaceFilesTheEntry)
{
    const LetterCase& c = GetParam();
    PhoneOffice office({kEarlier});
    PhoneEntryDialog* d = Open(office);
    TypeInto(*d, EntryFields::kIdName, "Ann");
    // Sent as characters, not through TypeInto, because some cases hold accented letters.
    test::TypeCharacters(*d, PhoneEntryDialog::kIdStoreUnder, c.typed);
    EXPECT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder), c.shown);

    ModalAnswers answers;
    // One prepared OK serves both outcomes, as Save shows either the warning or the confirmation;
    // the text tells them apart.
    const auto box = answers.PressInBox(QMessageBox::Ok);
    Click(*d, PhoneEntryDialog::kIdSave);

    if (c.filedUnder == 0) {
        EXPECT_EQ(box->text, "You must enter a sorting letter");
        EXPECT_EQ(box->caption, "ERROR");
        EXPECT_EQ(box->icon, QMessageBox::Warning);
        EXPECT_EQ(box->buttons, QStringList{"OK"});
        EXPECT_EQ(office.Phones(), PhoneFile({kEarlier}));
        ASSERT_TRUE(StillOpen());
        // Still open with its contents: a letter now and the entry is filed.
        EXPECT_EQ(FieldText(*d, EntryFields::kIdName), "Ann");
        // The button replaces the refused text instead of adding to it. With "-A" in the field, an
        // added K would leave the hyphen in the first place and Save would refuse again.
        Click(*d, PhoneEntryDialog::kIdLetterA + ('K' - 'A'));
        // The first answer was used up by the warning, so the confirmation needs one of its own.
        answers.PressInBox(QMessageBox::Ok);
        Click(*d, PhoneEntryDialog::kIdSave);
        EXPECT_EQ(office.Phones(), PhoneFile({kEarlier, {'K', "Ann", "", ""}}));
    } else {
        EXPECT_EQ(box->text, "Name and Number has been saved");
        EXPECT_EQ(office.Phones(), PhoneFile({kEarlier, {c.filedUnder, "Ann", "", ""}}));
    }
    EXPECT_FALSE(StillOpen());
}

// "-A" and " A" contain a valid capital, but not in the first place, and nothing is skipped to
// reach it. The accented cases show that being a capital is not enough: the small letter is raised
// to É and still refused.
INSTANTIATE_TEST_SUITE_P(
    Typed, StoreUnder,
    ::testing::Values(LetterCase{"Empty", "", "", 0},
                      LetterCase{"Capital", "Q", "Q", 'Q'},
                      LetterCase{"LowerCaseShowsAsCapital", "m", "M", 'M'},
                      LetterCase{"TwoLettersFileUnderTheFirst", "tb", "TB", 'T'},
                      LetterCase{"Digit", "7", "7", 0},
                      LetterCase{"Punctuation", "-A", "-A", 0},
                      LetterCase{"LeadingBlank", " A", " A", 0},
                      LetterCase{"AccentedCapital", QString::fromUtf8("É"), QString::fromUtf8("É"), 0},
                      LetterCase{"AccentedSmallShowsAsAccentedCapital", QString::fromUtf8("é"), QString::fromUtf8("É"), 0}),
    test::CaseName());

TEST_F(NewEntry, ALetterButtonReplacesWhateverStoreUnderHeld)
{
    PhoneOffice office;
    PhoneEntryDialog* d = Open(office);
    TypeInto(*d, PhoneEntryDialog::kIdStoreUnder, "xyz");
    Click(*d, PhoneEntryDialog::kIdLetterA + ('M' - 'A'));
    EXPECT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder), "M");
}

TEST_F(NewEntry, AltAndALetterPutsItIntoStoreUnderWhileTypingTheName)
{
    PhoneOffice office;
    PhoneEntryDialog* d = Open(office);
    d->activateWindow();
    // Keyboard focus and Alt shortcuts need an active window, so the test stops here if the window
    // does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    ASSERT_EQ(test::ControlOf<QLineEdit>(*d, EntryFields::kIdName), QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), "Kim");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
    // Waits, because the shortcut may take effect only after further events have run. The name
    // must still read Kim afterwards: Alt+K must not type a k into the field that has the focus.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FieldText(*d, PhoneEntryDialog::kIdStoreUnder) == "K"; }));
    EXPECT_EQ(FieldText(*d, EntryFields::kIdName), "Kim");
}

TEST_F(NewEntry, EachOfTheTwentySixButtonsPutsItsOwnLetter)
{
    PhoneOffice office;
    PhoneEntryDialog* d = Open(office);
    // Clicking through all the letters in one dialog also shows that each click replaces the
    // letter before it, since the field must hold exactly one.
    for (int n = 0; n < 26; ++n) {
        Click(*d, PhoneEntryDialog::kIdLetterA + n);
        EXPECT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder), QString(QChar('A' + n))) << n;
    }
}

TEST_F(NewEntry, StoreUnderTakesAnyLengthTyped)
{
    PhoneOffice office;
    PhoneEntryDialog* d = Open(office);
    // 26 letters, 10 digits and 26 letters make 62 characters. Filing looks at the first one
    // alone, so the length does no harm.
    TypeInto(*d, PhoneEntryDialog::kIdStoreUnder, "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(FieldText(*d, PhoneEntryDialog::kIdStoreUnder).size(), 62);
}

TEST_F(NewEntry, CancelAndEscCloseWithoutWriting)
{
    PhoneOffice office({kEarlier});
    for (const bool escape : {false, true}) {
        PhoneEntryDialog* d = Open(office);
        TypeInto(*d, EntryFields::kIdName, "Nobody");
        // With a letter chosen the entry could be saved, so the unchanged file is due to Cancel or
        // Esc and not to a missing letter.
        Click(*d, PhoneEntryDialog::kIdLetterA);
        if (escape) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            Click(*d, PhoneEntryDialog::kIdCancel);
        }
        EXPECT_FALSE(StillOpen()) << escape;
    }
    EXPECT_EQ(office.Phones(), PhoneFile({kEarlier}));
}

TEST_F(NewEntry, AFailingWriteStopsTheProgramWithItsCode)
{
    PhoneOffice office({kEarlier});
    PhoneEntryDialog* d = Open(office);
    // Without a letter Save would stop at the warning and not get as far as the write.
    Click(*d, PhoneEntryDialog::kIdLetterA);
    // Size, Seek, then the Write fails.
    fault::FailOperation(3, ENOSPC);
    try {
        // Called directly so that the stop can be caught here. No answer is prepared, because the
        // stop comes before the confirmation box.
        d->Command(PhoneEntryDialog::kIdSave);
        ADD_FAILURE() << "no stop";
    } catch (const test::Stopped& stop) {
        EXPECT_EQ(stop.code, ENOSPC);
        EXPECT_EQ(stop.fileName, "phone.dat");
    }
    EXPECT_EQ(office.Phones(), PhoneFile({kEarlier}));
}

// The typing limits of the three fields, the same in both editors.
struct LimitCase {
    const char* name;
    int id;
    int limit;
};

// Builds on NewEntry for its empty prefill: the new entry's fields must start blank for the typed
// text to be compared from its first character.
class TypingLimit : public NewEntry, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TypingLimit, HoldsInBothEditors)
{
    const LimitCase& c = GetParam();
    PhoneOffice office({kEarlier});
    PhoneEntryDialog* entry = Open(office);
    auto* edit = ui::OpenDialog<PhoneEditDialog>(office.Store(), PhoneEditBuffer{0, "Brown", "", "", 'B'});
    // The edit dialog opens with Brown in the name, which would otherwise take up 5 of the 34
    // characters.
    test::ControlOf<QLineEdit>(*edit, c.id)->clear();
    // Five characters over the limit: 39 typed for a limit of 34, 45 for a limit of 40.
    const QString typed = QString(c.limit + 5, QChar('w'));
    // The list type is spelled out because the two pointers have different classes and a common
    // base could not be deduced.
    for (ui::Dialog* d : std::initializer_list<ui::Dialog*>{entry, edit}) {
        TypeInto(*d, c.id, typed);
        EXPECT_EQ(FieldText(*d, c.id), typed.left(c.limit)) << d->Template().name.toStdString();
    }
}

// The phone limit is far above the 15 characters a record takes, which leaves room to type a
// number with its separators and have Save shorten it.
INSTANTIATE_TEST_SUITE_P(Fields, TypingLimit,
                         ::testing::Values(LimitCase{"Name", EntryFields::kIdName, 34},
                                           LimitCase{"Phone", EntryFields::kIdPhone, 40},
                                           LimitCase{"Company", EntryFields::kIdCompany, 34}),
                         test::CaseName());

}  // namespace
}  // namespace telvara
