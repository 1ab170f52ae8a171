// A contact file dropped on the real phone book window: the question, the import on Yes
// (phone.dat compared byte for byte), the list of the letter on show filled again, and the
// boxes for a file that cannot be taken.
#include "phone_book_test_support.h"

#include "modal_answer.h"
#include "phone_book_dialog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::ModalAnswers;
using test::Phone;
using test::PhoneFile;
using test::PhoneOffice;

using Drop = test::PhoneBookTest;

// The records that the tests below start from. The cards and refusal cases refer to them: Ann
// Smith's 555-0101 and Bob Lee's 555-0200 are the numbers that count as already there, so a change
// here alters the questions and boxes those tests expect.
const std::vector<Phone> kBook = {{'S', "Ann Smith", "Acme", "555-0101"}, {'L', "Bob Lee", "", "555-0200"}};

// Four numbers on three cards. Ann's mobile number is already in kBook, while her work number
// becomes an entry of its own, "Ann Smith (work)", under S and not under the A that opens FN.
// Sam's name has 39 characters and loses the last four; the "tel:" before his number is dropped.
// Dee's card has no N line and still gets a letter, D.
const char* const kCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nN:Smith;Ann;;;\r\nORG:Acme\r\nTEL;TYPE=CELL:555-0101\r\n"
    "TEL;TYPE=WORK:555-0100\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Sam Sutherland-Featherstonehaugh-Smythe\r\nN:Sutherland;Sam;;;\r\n"
    "TEL;VALUE=uri:tel:+1-555-0199\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dee Dunn\r\nTEL:555-0300\r\nEND:VCARD\r\n";

// Returns the full path, ready to be dropped. The stream is a temporary, so it is flushed and
// closed at the end of its statement, before the caller can hand the path to the window.
std::string WriteFile(const PhoneOffice& office, const char* name, const std::string& bytes)
{
    const std::filesystem::path path = office.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Drags the files over the list, as the file manager does, and drops them there; the drop
// reaches the window through the list, which takes no drops itself.
void DropOnList(PhoneBookDialog& book, const std::vector<std::string>& files)
{
    // The events hold a pointer to this data without owning it. sendEvent delivers before it
    // returns, so a local object lives long enough for both events.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& file : files) {
        urls << QUrl::fromLocalFile(QString::fromStdString(file));
    }
    data.setUrls(urls);
    QWidget* list = book.ControlWidget(PhoneBookDialog::kIdEntries);
    const QPoint at = list->rect().center();
    // The window has to accept the drag before a drop makes sense, so the enter event goes first.
    // ASSERT_ macros return from the function they stand in, which is why this helper returns
    // void; a failure here ends the helper, not the test that called it.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

// Keeps the event loop running in steps of 10 ms, so that boxes opened after the drop event has
// returned are answered too. It gives up after 1000 steps, about ten seconds, and reports nothing
// itself: the checks that follow in each test have to show that a box never came.
void AwaitAnswers(const ModalAnswers& answers)
{
    for (int i = 0; i < 1000 && !answers.AllUsed(); ++i) {
        QTest::qWait(10);
    }
    test::Settle();
}

// S is clicked before the drop and not again, so the new lines can appear only if the import
// itself refills the list. Dee Dunn, filed under D, reaches the file but not this list.
TEST_F(Drop, AsksThenImportsOnYesAndListsTheLetterAgain)
{
    PhoneOffice office(kBook);
    auto* book = ui::OpenDialog<PhoneBookDialog>(office.Store());
    Click(*book, PhoneBookDialog::kIdLetterA + ('S' - 'A'));
    ASSERT_EQ(test::Lines(*book, PhoneBookDialog::kIdEntries), QStringList{"Ann Smith"});

    // The answer is set up before the drop, so it is ready however early the box opens.
    ModalAnswers answers;
    const auto question = answers.PressInBox(QMessageBox::Yes);
    DropOnList(*book, {WriteFile(office, "contacts.vcf", kCards)});
    AwaitAnswers(answers);
    ASSERT_TRUE(question->seen);
    // Four numbers less Ann's known one leave 3 to add, and Sam's is the one name over 35
    // characters.
    EXPECT_EQ(question->text, "Add 3 entries to the phone book? 1 is already there; 1 name will be cut to 35 "
                              "characters.");
    EXPECT_EQ(question->buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(question->caption, "Phone Book");

    // New entries follow the old ones in the order of the cards.
    EXPECT_EQ(office.Phones(), PhoneFile({kBook[0], kBook[1], {'S', "Ann Smith (work)", "Acme", "555-0100"},
                                          {'S', "Sam Sutherland-Featherstonehaugh-Sm", "", "+1-555-0199"},
                                          {'D', "Dee Dunn", "", "555-0300"}}));
    EXPECT_EQ(test::Lines(*book, PhoneBookDialog::kIdEntries),
              (QStringList{"Ann Smith", "Ann Smith (work)", "Sam Sutherland-Featherstonehaugh-Sm"}));
}

// A folder or a pipe dropped by mistake is refused at once, without reading it.
TEST_F(Drop, RefusesWhatIsNotAFile)
{
    // Both names end in .vcf, so the refusal has to come from the kind of file, not from its
    // extension.
    PhoneOffice office(kBook);
    auto* book = ui::OpenDialog<PhoneBookDialog>(office.Store());
    const std::filesystem::path pipe = office.File("contacts.vcf");
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(office.File("folder.vcf"));
    ModalAnswers answers;
    // One answer for each dropped item; the boxes are expected in the order of the drop.
    const auto first = answers.PressInBox(QMessageBox::Ok);
    const auto second = answers.PressInBox(QMessageBox::Ok);
    DropOnList(*book, {pipe.string(), office.File("folder.vcf").string()});
    AwaitAnswers(answers);
    EXPECT_EQ(first->text, "contacts.vcf is not a file; nothing was added.");
    EXPECT_EQ(second->text, "folder.vcf is not a file; nothing was added.");
    EXPECT_EQ(office.Phones(), PhoneFile(kBook));
}

// A file larger than one import takes is refused before it is read: a sparse one of 2 GB
// costs no memory and no time.
TEST_F(Drop, AFileLargerThanAnImportTakesIsRefusedUnread)
{
    PhoneOffice office(kBook);
    auto* book = ui::OpenDialog<PhoneBookDialog>(office.Store());
    // The card itself is complete, which leaves the size as the reason for the refusal.
    const std::string big = WriteFile(office, "everyone.vcf", "BEGIN:VCARD\r\nFN:Ann\r\nTEL:1\r\nEND:VCARD\r\n");
    // The shift is done in uintmax_t because 2 << 30 is 2^31, one more than a 32-bit int holds.
    // The result is 32 times the 64 MiB limit.
    std::filesystem::resize_file(big, std::uintmax_t{2} << 30);
    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    DropOnList(*book, {big});
    AwaitAnswers(answers);
    EXPECT_EQ(box->text, "everyone.vcf is larger than one import takes (64 MiB); nothing was added. Split it into "
                         "smaller files and import each.");
    EXPECT_EQ(office.Phones(), PhoneFile(kBook));
}

// A single row also pins the short form of the question: "1 entry" in the singular, with no remark
// on known or cut names. "Mobile Phone" has to be recognised as the number column for the question
// to come at all.
TEST_F(Drop, NoAddsNothing)
{
    PhoneOffice office(kBook);
    auto* book = ui::OpenDialog<PhoneBookDialog>(office.Store());
    ModalAnswers answers;
    const auto question = answers.PressInBox(QMessageBox::No);
    DropOnList(*book, {WriteFile(office, "contacts.csv", "Name,Mobile Phone\r\nEve,555-0400\r\n")});
    AwaitAnswers(answers);
    EXPECT_EQ(question->text, "Add 1 entry to the phone book?");
    EXPECT_EQ(office.Phones(), PhoneFile(kBook));
}

// One refused file: name becomes the suffix of the test's name, so it may hold only letters,
// digits and underscores, while file is the name on disk that the box repeats in its text.
struct Refusal {
    const char* name;
    std::string file;
    std::string bytes;
    QString text;
};

class DroppedRefusal : public test::PhoneBookTest, public ::testing::WithParamInterface<Refusal> {};

// A file that adds nothing gets a box that says why, and phone.dat stays as it was.
TEST_P(DroppedRefusal, SaysWhyAndWritesNothing)
{
    PhoneOffice office(kBook);
    auto* book = ui::OpenDialog<PhoneBookDialog>(office.Store());
    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    DropOnList(*book, {WriteFile(office, GetParam().file.c_str(), GetParam().bytes)});
    AwaitAnswers(answers);
    EXPECT_EQ(box->text, GetParam().text);
    EXPECT_EQ(box->buttons, QStringList{"OK"});
    EXPECT_EQ(office.Phones(), PhoneFile(kBook));
}

// The cases fail at successive stages: the format is not recognised, the header lacks the needed
// columns, the one entry is already in kBook, and the one card has no number. The third depends on
// Bob Lee's record; without it the window would have an entry to add.
INSTANTIATE_TEST_SUITE_P(
    Files, DroppedRefusal,
    ::testing::Values(
        Refusal{"not_contacts", "notes.txt", "Call Ann back\r\nabout the invoice\r\n",
                "notes.txt is neither a vCard nor a CSV file; nothing was added."},
        Refusal{"csv_without_columns", "mail.csv", "Email,Notes\r\nann@example.org,hi\r\n",
                "mail.csv has no column for the name or no column for a phone number in its header \"Email,Notes\"; "
                "nothing was added. Name the columns Name (or First Name and Last Name), Company and Phone."},
        Refusal{"all_there", "again.vcf", "BEGIN:VCARD\r\nFN:Bob Lee\r\nTEL:555-0200\r\nEND:VCARD\r\n",
                "Nothing to add from again.vcf: its entry is already in the phone book."},
        Refusal{"nothing_usable", "empty.vcf", "BEGIN:VCARD\r\nFN:Nobody\r\nEND:VCARD\r\n",
                "Nothing to add from empty.vcf: it holds no contact with a name and a number. 1 card is refused "
                "(line 1: a card without a number (\"Nobody\"))."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvara
