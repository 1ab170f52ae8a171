/*
 * Drives the dialog that changes one stored phone book entry, against a phone.dat in a temporary
 * folder. It is opened on a buffer holding a record's index and the texts last read from it, the
 * fields are changed, and Save or Cancel is pressed. The whole file is then compared with one laid
 * out by hand, so a write to a neighbouring record shows up too. Because other windows write
 * through the same store, Save is expected to look at the record again and leave it alone if it no
 * longer matches.
 */
#include "phone_book_test_support.h"

#include "io_error.h"
#include "phone_book_dialog.h"
#include "modal_answer.h"
#include "phone_edit_dialog.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace telvara {
namespace {

using test::BoxWatch;
using test::Click;
using test::FieldText;
using test::ModalAnswers;
using test::Phone;
using test::PhoneFile;
using test::PhoneOffice;

class EditEntry : public test::PhoneBookTest {
protected:
    PhoneEditDialog* Open(PhoneOffice& office, PhoneEditBuffer entry)
    {
        dialog_ = ui::OpenDialog<PhoneEditDialog>(office.Store(), std::move(entry));
        return dialog_;
    }
    // Settles first, then counts both a destroyed dialog and a hidden one as closed.
    bool StillOpen() const
    {
        test::Settle();
        return !dialog_.isNull() && dialog_->isVisible();
    }
    // Replaces the whole text at once. QLineEdit::setText does not emit textEdited as typing does,
    // yet the tests expect Save to treat such a number as changed.
    void SetField(int id, const QString& text) { test::ControlOf<QLineEdit>(*dialog_, id)->setText(text); }

    // Turns null when the dialog is destroyed, so StillOpen can still be asked after a Save or
    // Cancel.
    QPointer<PhoneEditDialog> dialog_;
};

const Phone kAnn{'A', "Ann", "Ann's", "555-0001"};
const Phone kBob{'B', "Bob", "Bobs", "555-0002"};

TEST_F(EditEntry, OpensShowingTheEntryWithoutItsLetter)
{
    PhoneOffice office({kAnn, kBob});
    // The buffer runs index, name, phone, company, letter, while Phone runs letter, name, company,
    // phone. Index 1 is Bob, the second record.
    PhoneEditDialog* d = Open(office, {1, "Bob", "555-0002", "Bobs", 'B'});
    EXPECT_EQ(d->windowTitle(), "Name Info Edit");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdName), "Bob");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdPhone), "555-0002");
    EXPECT_EQ(FieldText(*d, EntryFields::kIdCompany), "Bobs");
}

TEST_F(EditEntry, SaveRewritesTheRecordInItsPlaceUnderItsLetterAndCloses)
{
    PhoneOffice office({kAnn, kBob});
    PhoneEditDialog* d = Open(office, {1, "Bob", "555-0002", "Bobs", 'B'});
    QSignalSpy saved(d, &PhoneEditDialog::Saved);
    SetField(EntryFields::kIdName, "Robert");
    SetField(EntryFields::kIdPhone, "555-0202");
    SetField(EntryFields::kIdCompany, "");
    BoxWatch boxes;
    Click(*d, PhoneEditDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn, {'B', "Robert", "", "555-0202"}}));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(StillOpen());
    EXPECT_EQ(boxes.Seen(), QStringList());
}

// A number typed longer than the field is stored without its separators, every digit
// kept; one that does not fit even so is refused with a box, nothing is written, and the
// dialog stays open with what was typed.
TEST_F(EditEntry, ATypedNumberKeepsItsDigitsOrIsRefused)
{
    PhoneOffice office({kAnn, kBob});
    Open(office, {1, "Bob", "555-0002", "Bobs", 'B'});
    // Without its blanks and the whole "(0)" this is +442079460958 (13 characters) and x12345 (6),
    // 19 in all, where a record takes 15.
    SetField(EntryFields::kIdPhone, "+44 (0)20 7946 0958 x12345");
    {
        ModalAnswers answers;
        // The answer is arranged before the click because the box comes up during Save.
        const auto box = answers.PressInBox(QMessageBox::Ok);
        Click(*dialog_, PhoneEditDialog::kIdSave);
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->caption, "Phone Number");
        EXPECT_TRUE(box->text.contains("+442079460958x12345 (19 characters)")) << box->text.toStdString();
    }
    ASSERT_TRUE(StillOpen());
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn, kBob}));
    EXPECT_EQ(FieldText(*dialog_, EntryFields::kIdPhone), "+44 (0)20 7946 0958 x12345");

    // The same number with a one-digit extension comes to 13 + 2 = 15 characters and just fits.
    SetField(EntryFields::kIdPhone, "+44 (0)20 7946 0958 x1");
    Click(*dialog_, PhoneEditDialog::kIdSave);
    EXPECT_FALSE(StillOpen());
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn, {'B', "Bob", "Bobs", "+442079460958x1"}}));
}

TEST_F(EditEntry, AnEmptyNameIsSavedEmpty)
{
    PhoneOffice office({kAnn});
    Open(office, {0, "Ann", "555-0001", "Ann's", 'A'});
    SetField(EntryFields::kIdName, "");
    Click(*dialog_, PhoneEditDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({{'A', "", "Ann's", "555-0001"}}));
}

// What the record holds goes back byte for byte when the user changes nothing: bytes
// without a character of their own in Windows-1252, texts longer than can be typed, and
// texts that fill their whole field without a terminator.
TEST_F(EditEntry, AnUntouchedEntryIsWrittenBackAsItWas)
{
    // The first entry holds 81, 8D, 8F, 90 and 9D, which Windows-1252 leaves undefined. The second
    // has names of 35 characters, one more than can be typed; the third fills the 36, 36 and 16
    // bytes of its fields.
    const std::vector<Phone> stored = {
        {'R', "Ren\xE9 \x80\x81\x8D\x8F\x90\x9D", "Caf\xE9 & \xC6sop \x9F", "\x80 5\xBD"},
        {'R', std::string(35, 'N'), std::string(35, 'C'), std::string(15, '5')},
        {'R', std::string(36, 'N'), std::string(36, 'C'), std::string(16, '5')},
    };
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        PhoneOffice office({kAnn, stored[i]});
        PhoneBookDialog* book = ui::OpenDialog<PhoneBookDialog>(office.Store());
        Click(*book, PhoneBookDialog::kIdLetterA + ('R' - 'A'));
        test::ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
        Click(*book, PhoneBookDialog::kIdEdit);
        PhoneEditDialog* d = test::TheOnly<PhoneEditDialog>();
        ASSERT_NE(d, nullptr);
        Click(*d, PhoneEditDialog::kIdSave);
        EXPECT_EQ(office.Phones(), PhoneFile({kAnn, stored[i]}));
        // Closed here because the store it was opened on ends with this pass of the loop.
        book->close();
        test::Settle();
    }
}

struct Meanwhile {
    const char* name;
    Phone nowInFile;  // what record 1 holds when Save is pressed
};

class ChangedElsewhere : public EditEntry, public ::testing::WithParamInterface<Meanwhile> {};

// The record was changed or deleted in another window while the dialog was open: Save
// writes nothing, says nothing and closes.
TEST_P(ChangedElsewhere, SaveWritesNothingAndCloses)
{
    const Phone& now = GetParam().nowInFile;
    PhoneOffice office({kAnn, kBob});
    PhoneEditDialog* d = Open(office, {1, "Bob", "555-0002", "Bobs", 'B'});
    QSignalSpy saved(d, &PhoneEditDialog::Saved);
    // As another window changes it: through the shared phone.dat.
    PhoneRecord changed;
    const test::Bytes bytes = now.Record();
    // Puts the hand-laid bytes into a record as they are, so the letter "*" of a deleted entry
    // gets into the file too.
    std::copy(bytes.begin(), bytes.end(), changed.Bytes().begin());
    office.Store().phoneFile.Seek(1);
    office.Store().phoneFile.Write(changed);
    // Makes sure the other window's write went through; otherwise the test would start from the
    // wrong file.
    ASSERT_EQ(TakeIoError(), 0);
    // Gives Save something to write: 555-7777 in the file would show that the newer record had
    // been overwritten.
    SetField(EntryFields::kIdPhone, "555-7777");
    BoxWatch boxes;
    Click(*d, PhoneEditDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn, now}));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(StillOpen());
    EXPECT_EQ(boxes.Seen(), QStringList());
}

// A change of case alone counts as another entry. The last case still has the name Bob, so
// comparing names would not be enough; the letter has to be looked at as well.
INSTANTIATE_TEST_SUITE_P(Records, ChangedElsewhere,
                         ::testing::Values(Meanwhile{"Renamed", {'B', "Bobby", "Bobs", "555-0002"}},
                                           Meanwhile{"RenamedInCase", {'B', "bob", "Bobs", "555-0002"}},
                                           Meanwhile{"Deleted", test::Deleted(kBob)},
                                           // Marked deleted by its letter alone, as another tool might.
                                           Meanwhile{"DeletedBlankName", {'*', "Bob", "Bobs", "555-0002"}}),
                         test::CaseName());

// The only valid index is 0. The buffer has Ann's name but an empty phone and company, so a write
// that fell back to record 0 would change the file.
TEST_F(EditEntry, SaveOnARecordBeyondTheEndOfTheFileWritesNothing)
{
    PhoneOffice office({kAnn});
    Open(office, {5, "Ann", "", "", 'A'});
    Click(*dialog_, PhoneEditDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn}));
    EXPECT_FALSE(StillOpen());
}

TEST_F(EditEntry, CancelAndEscCloseWithoutWriting)
{
    PhoneOffice office({kAnn});
    for (const bool escape : {false, true}) {
        PhoneEditDialog* d = Open(office, {0, "Ann", "555-0001", "Ann's", 'A'});
        SetField(EntryFields::kIdName, "Changed");
        if (escape) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            Click(*d, PhoneEditDialog::kIdCancel);
        }
        EXPECT_FALSE(StillOpen()) << escape;
    }
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn}));
}

TEST_F(EditEntry, AFailingRewriteStopsTheProgramWithItsCode)
{
    PhoneOffice office({kAnn});
    PhoneEditDialog* d = Open(office, {0, "Ann", "555-0001", "Ann's", 'A'});
    SetField(EntryFields::kIdName, "Anna");
    // Size, Seek, Read, Seek, then the Write fails.
    fault::FailOperation(5, EIO);
    try {
        // Called directly, not through a click, so that the exception standing for the stop
        // reaches the catch below without passing through Qt's event handling, which does not
        // support exceptions.
        d->Command(PhoneEditDialog::kIdSave);
        ADD_FAILURE() << "no stop";
    } catch (const test::Stopped& stop) {
        EXPECT_EQ(stop.code, EIO);
        EXPECT_EQ(stop.fileName, "phone.dat");
    }
    EXPECT_EQ(office.Phones(), PhoneFile({kAnn}));
}

}  // namespace
}  // namespace telvara
