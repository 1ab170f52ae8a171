/*
 * Drives the phone book window through its own buttons and list, and checks the lines shown, the
 * boxes raised, the editors opened and the resulting contents of phone.dat. A test typically fills
 * a PhoneOffice with entries, opens a window on its store, presses a letter to load the list,
 * selects a line and sends a command. Answers to message boxes have to be queued before the
 * command that raises them. The list is a snapshot taken when a letter is read while the file is
 * shared between windows, so many tests change a record behind a line and check that the command
 * looks at the file again.
 */
#include "phone_book_test_support.h"

#include "io_error.h"
#include "modal_answer.h"
#include "phone_book_dialog.h"
#include "phone_edit_dialog.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

namespace telvara {
namespace {

using test::BoxWatch;
using test::Bytes;
using test::Click;
using test::ClickLine;
using test::Deleted;
using test::FieldText;
using test::Lines;
using test::ModalAnswers;
using test::Phone;
using test::PhoneFile;
using test::PhoneOffice;
using test::TheOnly;

using Book = test::PhoneBookTest;

// The pointer is good only while the window is open: closing it and letting events run destroys
// the dialog. Tests that close the window and look at it afterwards hold it in a QPointer.
PhoneBookDialog* OpenBook(PhoneOffice& office)
{
    return ui::OpenDialog<PhoneBookDialog>(office.Store());
}

// The letter buttons have consecutive ids from kIdLetterA, so 'S' is kIdLetterA + 18. The letter
// must be a capital from A to Z, or the sum names some other control or none.
void PressLetter(const PhoneBookDialog& book, char letter)
{
    Click(book, PhoneBookDialog::kIdLetterA + (letter - 'A'));
}

// Gives the texts from top to bottom. Entries that share a name give equal strings here, so a test
// that must tell them apart asks test::RecordBehind for the record number of a row.
QStringList Listed(const PhoneBookDialog& book)
{
    return Lines(book, PhoneBookDialog::kIdEntries);
}

// The two Smiths under S share a name; a third one is filed under T.
const Phone kSmithFirst{'S', "Smith", "First & Co", "555-0001"};
const Phone kSmithSecond{'S', "Smith", "Second Ltd", "555-0002"};
// Stored between the two others where all three are used, which gives the Smiths under S the
// record numbers 0 and 2 on rows 0 and 1. A row number mistaken for a record number then hits this
// one.
const Phone kSmithUnderT{'T', "Smith", "Tee Inc", "555-0003"};
// Filed under S although the name begins with A: the letter is a field of its own and is not taken
// from the name. It also sorts ahead of Smith, whichever of them is stored first.
const Phone kAdam{'S', "Adam", "", "555-0100"};
const Phone kBob{'B', "Bob", "Bobs", "555-0200"};

TEST_F(Book, ANewWindowShowsAnEmptyListAndItsButtons)
{
    // The file has an entry, so an empty list shows that nothing is listed before a letter is
    // pressed.
    PhoneOffice office({kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    EXPECT_EQ(book->windowTitle(), "Phone Book");
    EXPECT_EQ(Listed(*book), QStringList());
    EXPECT_FALSE(book->LetterShown());
    // A and Z stand for the two ends of the letter range. The ampersand is part of the text Qt
    // returns and makes the character after it the Alt key of the button.
    for (const auto& [id, caption] : std::vector<std::pair<int, QString>>{
             {PhoneBookDialog::kIdDial, "Dial"}, {PhoneBookDialog::kIdAdd, "Add"}, {PhoneBookDialog::kIdEdit, "Edit"},
             {PhoneBookDialog::kIdDelete, "Delete"}, {PhoneBookDialog::kIdQuit, "Quit"},
             {PhoneBookDialog::kIdLetterA, " &A"}, {PhoneBookDialog::kIdLetterZ, " &Z"}}) {
        EXPECT_EQ(test::ControlOf<QPushButton>(*book, id)->text(), caption) << id;
    }
}

TEST_F(Book, ALetterListsItsEntriesInAlphabeticalOrderAndNoDeletedOnes)
{
    // The order ignores case: adam comes before Bob, where a comparison by bytes would put it
    // after Zoe. Of the two that differ in case only, the one stored first is listed first. The
    // deleted copy of Bob would show up as a second Bob if the mark were overlooked.
    PhoneOffice office({{'B', "Zoe", "", ""}, kBob, Deleted(kBob), {'B', "Adam", "", ""}, {'C', "Carl", "", ""},
                        {'B', "adam", "", ""}});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'B');
    EXPECT_EQ(Listed(*book), (QStringList{"Adam", "adam", "Bob", "Zoe"}));
    EXPECT_EQ(book->LetterShown(), 'B');
    // No entry is filed under Q, so the lines left from B have to be cleared even though there is
    // nothing to put in their place.
    PressLetter(*book, 'Q');
    EXPECT_EQ(Listed(*book), QStringList());
    PressLetter(*book, 'C');
    EXPECT_EQ(Listed(*book), QStringList{"Carl"});
}

TEST_F(Book, EachOfTheTwentySixLettersListsItsOwnEntries)
{
    std::vector<Phone> entries;
    // Stored from Z down to A, so that A is record 25 and Z is record 0. A listing that took the
    // position in the file for the letter would fail on all of them.
    for (char letter = 'Z'; letter >= 'A'; --letter) {
        entries.push_back({letter, std::string("Entry ") + letter, "", ""});
    }
    PhoneOffice office(entries);
    PhoneBookDialog* book = OpenBook(office);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        PressLetter(*book, letter);
        EXPECT_EQ(Listed(*book), QStringList{QString("Entry ") + letter}) << letter;
    }
}

// Names as the file holds them, bytes Windows-1252 gives no character of their own
// included, are shown whole.
TEST_F(Book, NamesAreListedAsTheFileHoldsThem)
{
    // One character short of the 36 the Name field holds, which leaves room for the terminator.
    const std::string longest(35, 'W');
    PhoneOffice office({{'R', "Ren\xE9 \x80\x81", "", ""}, {'R', longest, "", ""}, {'R', "", "", ""}});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'R');
    // The bytes E9 and 80 become é and €, and 81 comes through as the control character U+0081
    // instead of being dropped or replaced. The entry with an empty name still gets a line, and it
    // sorts first.
    EXPECT_EQ(Listed(*book), (QStringList{"", QString::fromUtf8("René €\u0081"), QString::fromStdString(longest)}));
}

TEST_F(Book, EachLetterAnswersItsAltKey)
{
    PhoneOffice office({kSmithFirst, kBob});
    PhoneBookDialog* book = OpenBook(office);
    book->activateWindow();
    // Qt delivers shortcuts to the active window only, so the key presses below would be lost if
    // they were sent before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(book));
    QTest::keyClick(book, Qt::Key_S, Qt::AltModifier);
    // A shortcut shows the button going down and up before the button sends its command.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(*book) == QStringList{"Smith"}; }));
    QTest::keyClick(book, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(*book) == QStringList{"Bob"}; }));
}

// The letter listed stays down; the others are up.
TEST_F(Book, TheLetterListedStaysDown)
{
    PhoneOffice office({kSmithFirst, kBob});
    PhoneBookDialog* book = OpenBook(office);
    // Reads the checked state of the button, which lasts after the click, and not the short moment
    // of being pressed.
    const auto down = [book](char letter) {
        return test::ControlOf<QPushButton>(*book, PhoneBookDialog::kIdLetterA + (letter - 'A'))->isChecked();
    };
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_FALSE(down(letter)) << letter;
    }
    PressLetter(*book, 'S');
    EXPECT_TRUE(down('S'));
    // A checkable button by itself toggles on each click, so a second press on the letter already
    // listed is the case that could let it up.
    PressLetter(*book, 'S');
    EXPECT_TRUE(down('S')) << "a second press let the letter up";
    PressLetter(*book, 'B');
    EXPECT_TRUE(down('B'));
    // Goes through the whole alphabet again, which also proves that S was let up when B went down.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(down(letter), letter == 'B') << letter;
    }
}

// After a letter the keyboard is in the list, on its first line, so that Delete, Edit and
// Dial act on a line straight away.
TEST_F(Book, ALetterPutsTheFocusInTheListOnItsFirstLine)
{
    // Stored in the opposite order to the listing: row 0 is Adam, who is record 1. The question
    // below therefore names Adam only if the selected row is traced to the right record.
    PhoneOffice office({kSmithFirst, kAdam});
    PhoneBookDialog* book = OpenBook(office);
    // QApplication::focusWidget gives null while no window of the program is active, so the wait
    // for the list needs an active window first.
    ASSERT_TRUE(test::ShowActive(book));
    QTest::keyClick(book, Qt::Key_S, Qt::AltModifier);
    QWidget* list = book->ControlWidget(PhoneBookDialog::kIdEntries);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }));
    EXPECT_EQ(Listed(*book), (QStringList{"Adam", "Smith"}));
    EXPECT_EQ(ui::ListBox(*book, PhoneBookDialog::kIdEntries).SelectedIndex(), 0);

    ModalAnswers answers;
    // Cancel keeps both records, so the list still has a second line for the Down key to move to.
    auto asked = answers.PressInBox(QMessageBox::Cancel);
    // No line is clicked before this, so the command acts on the selection the letter itself made.
    book->Command(PhoneBookDialog::kIdDelete);
    EXPECT_EQ(asked->text, "Are you sure you want to delete Adam?");
    // Down moves on from the first line.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(ui::ListBox(*book, PhoneBookDialog::kIdEntries).SelectedIndex(), 1);
    EXPECT_EQ(office.Phones(), PhoneFile({kSmithFirst, kAdam}));
}

// One command to send to the window; the test uses the id, and the name tells the cases apart.
struct Command {
    const char* name;
    int id;
};

class WithNoLineSelected : public Book, public ::testing::WithParamInterface<Command> {};

TEST_P(WithNoLineSelected, DeleteEditAndDialDoNothingAtAll)
{
    PhoneOffice office({kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    // Covers two ways of having no selection, one after the other in the same window: an empty
    // list before a letter is pressed, and a filled list with its selection taken away.
    for (const bool listed : {false, true}) {
        if (listed) {
            PressLetter(*book, 'S');
            ASSERT_EQ(Listed(*book), QStringList{"Smith"});
            // The list selects its first line as it takes the focus; here nothing is.
            ui::ListBox(*book, PhoneBookDialog::kIdEntries).SetSelected(-1);
        }
        BoxWatch boxes;
        // Pressing the letter has read the file, so the count starts again here and covers the
        // command alone.
        fault::Clear();
        book->Command(GetParam().id);
        // Lets pending events run first, so that a box or an editor that opens with a delay would
        // still be noticed by the checks for absence.
        test::Settle();
        EXPECT_EQ(fault::OperationsRun(), 0) << "file access";
        EXPECT_EQ(boxes.Seen(), QStringList()) << "box shown";
        EXPECT_TRUE(test::OpenDialogsOf<PhoneEditDialog>().empty());
    }
    EXPECT_EQ(office.Phones(), PhoneFile({kSmithFirst}));
    EXPECT_EQ(Listed(*book), QStringList{"Smith"});
}

INSTANTIATE_TEST_SUITE_P(Commands, WithNoLineSelected,
                         ::testing::Values(Command{"Delete", PhoneBookDialog::kIdDelete},
                                           Command{"Edit", PhoneBookDialog::kIdEdit},
                                           Command{"Dial", PhoneBookDialog::kIdDial}),
                         test::CaseName());

TEST_F(Book, DeleteAsksThenMarksTheRecordDeletedInItsPlaceAndRemovesTheLine)
{
    // Bob under another letter comes first, so Smith is row 1 of the list but record 2 of the
    // file.
    PhoneOffice office({kBob, kAdam, kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'S');
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);

    ModalAnswers answers;
    // Queued before the click because the box is answered while Click is still running. By the
    // time Click returns, question holds what the box showed.
    const auto question = answers.PressInBox(QMessageBox::Ok);
    Click(*book, PhoneBookDialog::kIdDelete);

    EXPECT_EQ(question->text, "Are you sure you want to delete Smith?");
    EXPECT_EQ(question->caption, "DELETE?");
    EXPECT_EQ(question->buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_TRUE(question->ownerModalOnly);
    // The file still has three records. A deleted one keeps its place, so the record numbers
    // behind the other lines do not shift.
    EXPECT_EQ(office.Phones(), PhoneFile({kBob, kAdam, Deleted(kSmithFirst)}));
    EXPECT_EQ(Listed(*book), QStringList{"Adam"});
}

TEST_F(Book, CancelToTheDeleteQuestionChangesNothing)
{
    PhoneOffice office({kAdam, kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'S');
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Cancel);
    Click(*book, PhoneBookDialog::kIdDelete);
    EXPECT_EQ(office.Phones(), PhoneFile({kAdam, kSmithFirst}));
    EXPECT_EQ(Listed(*book), (QStringList{"Adam", "Smith"}));
}

// Entries that share a name stay apart: Delete on one line marks that line's record only,
// under its letter only.
TEST_F(Book, DeleteOnOneOfTwoLinesOfTheSameNameMarksThatLinesRecordOnly)
{
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        PhoneOffice office({kSmithFirst, kSmithUnderT, kSmithSecond});
        PhoneBookDialog* book = OpenBook(office);
        PressLetter(*book, 'S');
        ASSERT_EQ(Listed(*book), (QStringList{"Smith", "Smith"}));
        // Asked for before the delete, since the row is gone or holds another entry afterwards. It
        // also spares the test from assuming which of two equal names is listed first.
        const std::int32_t record = test::RecordBehind(*book, PhoneBookDialog::kIdEntries, row);
        ClickLine(*book, PhoneBookDialog::kIdEntries, row);
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);
        Click(*book, PhoneBookDialog::kIdDelete);

        // Record 1 is the Smith under T, which must not stand behind a line listed under S.
        ASSERT_TRUE(record == 0 || record == 2) << record;
        EXPECT_EQ(office.Phones(), record == 0 ? PhoneFile({Deleted(kSmithFirst), kSmithUnderT, kSmithSecond})
                                               : PhoneFile({kSmithFirst, kSmithUnderT, Deleted(kSmithSecond)}));
        EXPECT_EQ(Listed(*book), QStringList{"Smith"});
        // T is read afresh from the file, so this line would be missing if the delete had gone by
        // name without regard to the letter.
        PressLetter(*book, 'T');
        EXPECT_EQ(Listed(*book), QStringList{"Smith"});
        // Closed while its office still exists: the office ends with this pass, and the next pass
        // opens a window on its own.
        book->close();
    }
}

TEST_F(Book, SmithAndSmithInSmallLettersAreDifferentEntries)
{
    // The two names are equal when case is ignored, and the one in small letters is stored first.
    // A lookup that ignored case and took the first match would delete record 0 instead of record
    // 1.
    PhoneOffice office({{'S', "smith", "", "1"}, kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'S');
    ASSERT_EQ(Listed(*book), (QStringList{"smith", "Smith"}));
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*book, PhoneBookDialog::kIdDelete);
    EXPECT_EQ(office.Phones(), PhoneFile({{'S', "smith", "", "1"}, Deleted(kSmithFirst)}));
    EXPECT_EQ(Listed(*book), QStringList{"smith"});
}

// A line whose record another window deleted meanwhile: the question comes, then nothing
// is written and the line stays.
TEST_F(Book, DeleteOnALineWhoseRecordWasDeletedElsewhereWritesNothingAndKeepsTheLine)
{
    PhoneOffice office({kSmithFirst, kSmithSecond});
    PhoneBookDialog* first = OpenBook(office);
    PhoneBookDialog* second = OpenBook(office);
    // Both windows list the same file in the same order, so row 0 stands for the same record in
    // each.
    for (PhoneBookDialog* book : {first, second}) {
        PressLetter(*book, 'S');
        ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    }
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*first, PhoneBookDialog::kIdDelete);
    const Bytes afterFirst = office.Phones();
    // Checks only that something was deleted, since the test does not depend on which Smith row 0
    // is.
    ASSERT_NE(afterFirst, PhoneFile({kSmithFirst, kSmithSecond}));

    const auto question = answers.PressInBox(QMessageBox::Ok);
    Click(*second, PhoneBookDialog::kIdDelete);
    EXPECT_EQ(question->caption, "DELETE?");
    // The other Smith still matches the line by name and letter, so unchanged bytes show that the
    // delete does not fall back on a namesake.
    EXPECT_EQ(office.Phones(), afterFirst);
    EXPECT_EQ(Listed(*second), (QStringList{"Smith", "Smith"}));
}

// While the question is open, the record is renamed in an edit dialog: it no longer
// carries the line's name, so the answer OK writes nothing.
TEST_F(Book, DeleteChecksTheRecordOnlyAfterTheQuestion)
{
    PhoneOffice office({kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'S');
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    // The number comes before the company in this buffer, the reverse of Phone. The editor is
    // opened directly on record 0 and not through the Edit button, so the book is not told of its
    // save and goes on listing the old name.
    auto* editor = ui::OpenDialog<PhoneEditDialog>(office.Store(), PhoneEditBuffer{0, "Smith", "555-0001", "First & Co", 'S'});
    test::ControlOf<QLineEdit>(*editor, EntryFields::kIdName)->setText("Smythe");

    ModalAnswers answers;
    // Runs while the question is open, so the rename reaches the file before the answer does. The
    // callback has to press OK itself, or the box stays open and the click below does not return.
    answers.Then([&](QWidget* box) {
        editor->Command(PhoneEditDialog::kIdSave);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    Click(*book, PhoneBookDialog::kIdDelete);
    // The renamed record is still live: without a check after the answer, Smythe would be marked
    // deleted on the strength of a question about Smith.
    EXPECT_EQ(office.Phones(), PhoneFile({{'S', "Smythe", "First & Co", "555-0001"}}));
    EXPECT_EQ(Listed(*book), QStringList{"Smith"});
}

// While the question is open, an editor this window opened saves and the list is rebuilt
// with the lines in new places: the line that goes is still the one Delete was pressed on.
TEST_F(Book, DeleteRemovesItsOwnLineEvenWhenTheListWasRebuiltMeanwhile)
{
    PhoneOffice office({kAdam, kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'S');
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    // Opened through the book's own button, which is what makes the list rebuild when this editor
    // saves.
    Click(*book, PhoneBookDialog::kIdEdit);
    PhoneEditDialog* editor = TheOnly<PhoneEditDialog>();
    ASSERT_NE(editor, nullptr);
    test::ControlOf<QLineEdit>(*editor, EntryFields::kIdName)->setText("Zed");
    // Moves the selection to Smith on row 1 while the editor for Adam stays open.
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);

    ModalAnswers answers;
    answers.Then([&](QWidget* box) {
        editor->Command(PhoneEditDialog::kIdSave);
        // The save turns Adam into Zed and the order changes, so Smith moves from row 1 to row 0.
        // Removing row 1 as remembered from before the question would take Zed off the list.
        EXPECT_EQ(Listed(*book), (QStringList{"Smith", "Zed"}));
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    Click(*book, PhoneBookDialog::kIdDelete);
    EXPECT_EQ(office.Phones(), PhoneFile({{'S', "Zed", "", "555-0100"}, Deleted(kSmithFirst)}));
    EXPECT_EQ(Listed(*book), QStringList{"Zed"});
}

TEST_F(Book, EditOpensAnEditorOnTheLinesOwnRecord)
{
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        PhoneOffice office({kSmithFirst, kSmithUnderT, kSmithSecond});
        PhoneBookDialog* book = OpenBook(office);
        PressLetter(*book, 'S');
        const std::int32_t record = test::RecordBehind(*book, PhoneBookDialog::kIdEntries, row);
        // The expected company and number follow from the record behind the row, not from the row,
        // so the test holds for either order of the equal names.
        const Phone& entry = record == 0 ? kSmithFirst : kSmithSecond;
        ClickLine(*book, PhoneBookDialog::kIdEntries, row);
        Click(*book, PhoneBookDialog::kIdEdit);

        PhoneEditDialog* editor = TheOnly<PhoneEditDialog>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "Name Info Edit");
        EXPECT_EQ(FieldText(*editor, EntryFields::kIdName), "Smith");
        EXPECT_EQ(FieldText(*editor, EntryFields::kIdPhone), QString::fromStdString(entry.phone));
        EXPECT_EQ(FieldText(*editor, EntryFields::kIdCompany), QString::fromStdString(entry.company));

        test::ControlOf<QLineEdit>(*editor, EntryFields::kIdName)->setText("Smith-Jones");
        Click(*editor, PhoneEditDialog::kIdSave);
        const Phone changed{'S', "Smith-Jones", entry.company, entry.phone};
        EXPECT_EQ(office.Phones(), record == 0 ? PhoneFile({changed, kSmithUnderT, kSmithSecond})
                                               : PhoneFile({kSmithFirst, kSmithUnderT, changed}));
        book->close();
        // TheOnly must find a single editor on the second pass, so the windows of this one have to
        // be gone before it starts.
        test::Settle();
    }
}

// A Name that fills its whole field, as another program may store it without a terminator,
// beside one a character shorter: each line finds its own record, compared whole.
const Phone kFullWidth{'W', std::string(36, 'W'), "Wide Co", "555-0360"};
// Equal to the first 35 characters of the other name, so a comparison that stops there cannot tell
// the two apart. It sorts first although it is stored second, which puts the full-width name on
// row 1 as record 0.
const Phone kOneShorter{'W', std::string(35, 'W'), "Narrow Co", "555-0350"};

TEST_F(Book, DeleteOnAFullWidthNameDeletesItsRecord)
{
    PhoneOffice office({kFullWidth, kOneShorter});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'W');
    ASSERT_EQ(Listed(*book), (QStringList{QString(35, 'W'), QString(36, 'W')}));
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);

    ModalAnswers answers;
    const auto question = answers.PressInBox(QMessageBox::Ok);
    Click(*book, PhoneBookDialog::kIdDelete);

    // All 36 characters and then the question mark: reading on past the field for want of a
    // terminator would add text from what follows it.
    EXPECT_EQ(question->text, "Are you sure you want to delete " + QString(36, 'W') + "?");
    EXPECT_EQ(office.Phones(), PhoneFile({Deleted(kFullWidth), kOneShorter}));
    EXPECT_EQ(Listed(*book), QStringList{QString(35, 'W')});
}

// Edit opens on the record, and a Save that changes the number leaves the Name whole.
TEST_F(Book, EditOnAFullWidthNameRewritesItsRecordWithTheNameWhole)
{
    PhoneOffice office({kFullWidth, kOneShorter});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'W');
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);
    // Watches from before Edit until after Save, so a box from either step would be seen.
    BoxWatch boxes;
    Click(*book, PhoneBookDialog::kIdEdit);

    PhoneEditDialog* editor = TheOnly<PhoneEditDialog>();
    ASSERT_NE(editor, nullptr);
    // The edit field must take all 36 characters. If it cut the name to 35, the save below would
    // write the shortened name back.
    EXPECT_EQ(FieldText(*editor, EntryFields::kIdName), QString(36, 'W'));
    EXPECT_EQ(FieldText(*editor, EntryFields::kIdCompany), "Wide Co");
    test::ControlOf<QLineEdit>(*editor, EntryFields::kIdPhone)->setText("555-9999");
    Click(*editor, PhoneEditDialog::kIdSave);

    EXPECT_EQ(office.Phones(), PhoneFile({{'W', kFullWidth.name, "Wide Co", "555-9999"}, kOneShorter}));
    EXPECT_EQ(boxes.Seen(), QStringList());
}

TEST_F(Book, EditOnALineWhoseRecordIsGoneSaysNoMatchesAndOpensNothing)
{
    PhoneOffice office({kAdam, kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    PhoneBookDialog* other = OpenBook(office);
    PressLetter(*book, 'S');
    PressLetter(*other, 'S');
    // Row 1 is Smith in both windows. Deleting it here leaves the other window with a line whose
    // record is marked deleted.
    ClickLine(*other, PhoneBookDialog::kIdEntries, 1);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*other, PhoneBookDialog::kIdDelete);
    const Bytes afterDelete = office.Phones();

    // The stale line can still be selected; that its record is gone comes out only when Edit looks
    // it up.
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);
    const auto box = answers.PressInBox(QMessageBox::Ok);
    Click(*book, PhoneBookDialog::kIdEdit);
    EXPECT_EQ(box->text, "No Matches found");
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->icon, QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons, QStringList{"OK"});
    test::Settle();
    EXPECT_TRUE(test::OpenDialogsOf<PhoneEditDialog>().empty());
    EXPECT_EQ(office.Phones(), afterDelete);
}

// After an edit saves, the window that opened it shows the letter as phone.dat now has
// it; another window learns of it only when its letter is pressed again.
TEST_F(Book, TheWindowThatOpenedAnEditorShowsItsSavedChange)
{
    PhoneOffice office({kBob, {'B', "Babs", "", ""}});
    PhoneBookDialog* book = OpenBook(office);
    PhoneBookDialog* other = OpenBook(office);
    PressLetter(*book, 'B');
    PressLetter(*other, 'B');
    // Babs sorts first although she is stored second, so row 1 is Bob, record 0.
    ClickLine(*book, PhoneBookDialog::kIdEntries, 1);
    Click(*book, PhoneBookDialog::kIdEdit);
    PhoneEditDialog* editor = TheOnly<PhoneEditDialog>();
    ASSERT_NE(editor, nullptr);
    test::ControlOf<QLineEdit>(*editor, EntryFields::kIdName)->setText("Robert");
    Click(*editor, PhoneEditDialog::kIdSave);

    EXPECT_EQ(Listed(*book), (QStringList{"Babs", "Robert"}));
    EXPECT_EQ(Listed(*other), (QStringList{"Babs", "Bob"}));
    // The letter is already the one listed, yet pressing it again has to read the file anew.
    PressLetter(*other, 'B');
    EXPECT_EQ(Listed(*other), (QStringList{"Babs", "Robert"}));
    EXPECT_EQ(office.Phones(), PhoneFile({{'B', "Robert", "Bobs", "555-0200"}, {'B', "Babs", "", ""}}));
}

TEST_F(Book, AnEditorWhoseWindowClosedSavesAllTheSame)
{
    PhoneOffice office({kBob});
    // Becomes null when the dialog is destroyed, which lets the test prove that the window is
    // really gone and not just hidden.
    QPointer<PhoneBookDialog> book = OpenBook(office);
    PressLetter(*book, 'B');
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    Click(*book, PhoneBookDialog::kIdEdit);
    Click(*book, PhoneBookDialog::kIdQuit);
    test::Settle();
    ASSERT_TRUE(book.isNull());

    PhoneEditDialog* editor = TheOnly<PhoneEditDialog>();
    ASSERT_NE(editor, nullptr);
    test::ControlOf<QLineEdit>(*editor, EntryFields::kIdPhone)->setText("555-9999");
    // The window that would have refreshed its list no longer exists, so the save has to work
    // without it.
    Click(*editor, PhoneEditDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({{'B', "Bob", "Bobs", "555-9999"}}));
}

// Two editors open on two entries of the same name: each saves its own entry only.
TEST_F(Book, SeveralEditorsAtOnceEachRewriteTheirOwnEntry)
{
    PhoneOffice office({kSmithFirst, kSmithUnderT, kSmithSecond});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'S');
    std::vector<PhoneEditDialog*> editors;
    for (const int row : {0, 1}) {
        ClickLine(*book, PhoneBookDialog::kIdEntries, row);
        Click(*book, PhoneBookDialog::kIdEdit);
    }
    test::Settle();
    editors = test::OpenDialogsOf<PhoneEditDialog>();
    ASSERT_EQ(editors.size(), 2u);
    for (PhoneEditDialog* editor : editors) {
        auto* phone = test::ControlOf<QLineEdit>(*editor, EntryFields::kIdPhone);
        // Adding to the number already there keeps the test independent of which editor belongs to
        // which Smith: 555-0001 becomes 555-00019 and 555-0002 becomes 555-00029. Swapped records
        // would show in the file.
        phone->setText(phone->text() + "9");
    }
    // Saved in the opposite order of opening.
    Click(*editors[1], PhoneEditDialog::kIdSave);
    Click(*editors[0], PhoneEditDialog::kIdSave);
    EXPECT_EQ(office.Phones(), PhoneFile({{'S', "Smith", "First & Co", "555-00019"}, kSmithUnderT,
                                          {'S', "Smith", "Second Ltd", "555-00029"}}));
}

TEST_F(Book, AddOpensANewEntryPrefilledFromTheLastCaller)
{
    PhoneOffice office;
    ThePhonePrefill().Set("Jim Walters", "555-0134");
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'W');
    Click(*book, PhoneBookDialog::kIdAdd);
    PhoneEntryDialog* entry = TheOnly<PhoneEntryDialog>();
    // The prefill is shared by the whole program. It is emptied after the dialog has taken its
    // values and before the assertion, which returns from the test on failure and would leave them
    // for later tests.
    ThePhonePrefill().Set("", "");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(FieldText(*entry, EntryFields::kIdName), "Jim Walters");
    EXPECT_EQ(FieldText(*entry, EntryFields::kIdPhone), "555-0134");

    // The user picks the letter, and it need not fit the name: Jim Walters goes under W.
    Click(*entry, PhoneEntryDialog::kIdLetterA + ('W' - 'A'));
    ModalAnswers answers;
    // Saving a new entry raises a box of its own, which needs its answer queued like the others.
    answers.PressInBox(QMessageBox::Ok);
    Click(*entry, PhoneEntryDialog::kIdSave);
    // A new entry shows once its letter is pressed again.
    EXPECT_EQ(Listed(*book), QStringList());
    PressLetter(*book, 'W');
    EXPECT_EQ(Listed(*book), QStringList{"Jim Walters"});
}

TEST_F(Book, QuitClosesTheWindowAndLeavesTheFileAlone)
{
    PhoneOffice office({kBob});
    QPointer<PhoneBookDialog> book = OpenBook(office);
    PressLetter(*book, 'B');
    Click(*book, PhoneBookDialog::kIdQuit);
    test::Settle();
    EXPECT_TRUE(book.isNull());
    EXPECT_EQ(office.Phones(), PhoneFile({kBob}));
}

TEST_F(Book, DoubleClickingALineDoesNothing)
{
    PhoneOffice office({kBob});
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'B');
    BoxWatch boxes;
    auto* list = test::ControlOf<QListWidget>(*book, PhoneBookDialog::kIdEntries);
    // A list view receives mouse events on its viewport, and visualItemRect is given in viewport
    // coordinates, so the double click lands in the middle of the line.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    test::Settle();
    EXPECT_EQ(boxes.Seen(), QStringList());
    EXPECT_TRUE(test::OpenDialogsOf<PhoneEditDialog>().empty());
    EXPECT_EQ(Listed(*book), QStringList{"Bob"});
}

TEST_F(Book, AFailingReadWhileListingStopsTheProgramWithItsCode)
{
    // With three records the reading stops halfway: Open is operation 1, AtEnd and Read for Bob
    // are 2 and 3, and for Adam 4 and 5. The failing one is thus a read with a good record before
    // it and another still to come.
    PhoneOffice office({kBob, kAdam, kSmithFirst});
    PhoneBookDialog* book = OpenBook(office);
    // Open, then AtEnd and Read per record: the second Read fails.
    fault::FailOperation(5, EIO);
    try {
        book->Command(PhoneBookDialog::kIdLetterA + ('S' - 'A'));
        // Reached only if the command returns normally, which would mean that the failed read was
        // passed over.
        ADD_FAILURE() << "no stop";
    } catch (const test::Stopped& stop) {
        EXPECT_EQ(stop.code, EIO);
        EXPECT_EQ(stop.fileName, "phone.dat");
    }
}

// A phone.dat longer than a 16-bit count: the entries past record 32767 are listed,
// deleted and edited like any other.
TEST_F(Book, EntriesPastRecord32767AreDeletedAndEditedInTheirOwnPlace)
{
    // The last two records are numbered 32768 and 32769, just beyond what a signed 16-bit number
    // holds; 32768 kept in one would turn into -32768.
    constexpr std::int32_t kRecords = 32770;
    std::vector<Phone> entries(kRecords, Phone{'A', "Filler", "", ""});
    entries[32768] = {'Q', "Quinn", "Q Ltd", "555-0768"};
    entries[32769] = {'Q', "Quade", "", "555-0769"};
    PhoneOffice office(entries);
    PhoneBookDialog* book = OpenBook(office);
    PressLetter(*book, 'Q');
    ASSERT_EQ(Listed(*book), (QStringList{"Quade", "Quinn"}));

    // Quade sorts before Quinn although it is stored after, so row 0 is record 32769.
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Click(*book, PhoneBookDialog::kIdDelete);

    // With Quade gone, row 0 is now Quinn, record 32768.
    ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
    Click(*book, PhoneBookDialog::kIdEdit);
    PhoneEditDialog* editor = TheOnly<PhoneEditDialog>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FieldText(*editor, EntryFields::kIdCompany), "Q Ltd");
    test::ControlOf<QLineEdit>(*editor, EntryFields::kIdName)->setText("Quincy");
    Click(*editor, PhoneEditDialog::kIdSave);

    entries[32768].name = "Quincy";
    entries[32769] = Deleted(entries[32769]);
    // Compares the whole file, so a write that landed on one of the filler records would show as
    // well.
    EXPECT_EQ(office.Phones(), PhoneFile(entries));
    EXPECT_EQ(Listed(*book), QStringList{"Quincy"});
}

}  // namespace
}  // namespace telvara
