/*
 * Drives printing from the message reader as a user would, by Ctrl+P and by context menu, and
 * checks what comes out. ReaderOffice writes a small set of data files, opens the store over them
 * and shows the reader on it. Each test queues its answers to the coming dialogs before it
 * triggers printing, because a modal window would otherwise wait with nobody to close it. The
 * printed PDF is compared both with the expected text and with a slip painted directly.
 */
#include "data_store.h"
#include "dialog_driver.h"
#include "message_reader_dialog.h"
#include "message_slip.h"
#include "modal_answer.h"
#include "printing_test_support.h"
#include "temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace telvara::test {
namespace {

// The record the reader is expected to show. Its texts hold Windows-1252 characters, a line break
// and an apostrophe, and its flags are mixed, so a lost conversion or a swapped box changes the
// slip's text.
const StoredMessage kShown{.forUser = "Ann", .callerName = "Zo\xEB O'Neil", .phone = "555-0199",
                           .text = "Ring back before 5\r\nabout the \x93order\x94, \x80" "40",
                           .postedBy = "Cy", .flags = {0, 1, 0, 1}, .time = "4:15 PM", .date = "03/07/2026", .id = 3};

// Holds two messages for Ann, ids 2 and 3, with 2 as her last read id; the tests rely on kShown,
// id 3, being the one on show. The files are written before OpenAll, and the dialog is opened last
// because it works on the store.
class ReaderOffice {
public:
    ReaderOffice()
    {
        WriteFileBytes(folder_.Path() / "user.dat", UserFile({{"Ann", 2}}));
        WriteFileBytes(folder_.Path() / "message.dat",
                       MessageFile({{.forUser = "Ann", .callerName = "Old", .id = 2}, kShown}));
        WriteFileBytes(folder_.Path() / "msgid.dat", Int16Field(3));
        store_.OpenAll();
        ReaderState state;
        state.CurrentUser = "Ann";
        state.CurrentId = 2;
        reader_ = ui::OpenDialog<MessageReaderDialog>(store_, state);
    }
    ~ReaderOffice()
    {
        // Runs before the members are destroyed, so the dialog goes while the store still exists.
        // If the dialog has already been deleted, the QPointer is null and the delete does
        // nothing.
        delete reader_.data();
    }

    MessageReaderDialog& Reader() { return *reader_; }
    // Ctrl+P as the user presses it, in the active reader.
    void PressCtrlP()
    {
        ASSERT_TRUE(ShowActive(reader_));
        // The key goes to the widget that has the focus, as a real key press would, and to the
        // reader itself when none has it.
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : reader_.data(), Qt::Key_P,
                        Qt::ControlModifier);
    }
    std::filesystem::path File(const char* name) const { return folder_.Path() / name; }

private:
    // Members are destroyed in reverse order, so the store goes before the folder its files are
    // in.
    TempFolder folder_;
    DataStore store_;
    QPointer<MessageReaderDialog> reader_;
};

// Answers the print dialog as a user would: the PDF file printer, the file's name, Print.
std::function<void(QWidget*)> PrintToFile(const std::filesystem::path& file, bool* wasPrintDialog)
{
    // The path is captured by value, but the flag by pointer, so the caller's bool must outlive
    // the answer.
    return [file, wasPrintDialog](QWidget* window) {
        auto* dialog = qobject_cast<QPrintDialog*>(window);
        *wasPrintDialog = dialog != nullptr;
        // Another window is closed rather than left open, so the test can go on and fail on the
        // flag.
        if (dialog == nullptr) {
            window->close();
            return;
        }
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(printers, nullptr);
        ASSERT_NE(fileName, nullptr);
        // The dialog's own entry that prints into a file: a queue of the system whose name
        // has "PDF" in it (cups-pdf's is "PDF") is a real printer, never used by a test.
        const int pdf = printers->findText(QStringLiteral("Print to File (PDF)"), Qt::MatchExactly);
        ASSERT_GE(pdf, 0);
        // The printer is chosen before the name is typed, so the name is the last thing set before
        // Print is clicked.
        printers->setCurrentIndex(pdf);
        fileName->setText(QString::fromStdString(file.string()));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

// The same slip drawn straight into a PDF, as --print-pdf would.
std::string DirectSlipText(const std::filesystem::path& file)
{
    MessageRecord record;
    const Bytes bytes = MessageFile({kShown});
    std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
    {
        // The writer must be gone before PdfPages opens the file, hence the block.
        QPdfWriter writer(QString::fromStdString(file.string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_TRUE(PaintSlips(writer, std::span(&record, 1)));
    }
    // at() throws when the PDF gave no page, instead of reading past the end.
    return PdfPages(file).at(0);
}

TEST(ReaderPrint, CtrlPOpensThePrintDialogAndPrintsTheSlipOnShow)
{
    ReaderOffice office;
    // No print server reachable from this test, whatever the machine has: the dialog
    // offers its file entry alone, and nothing can reach a real queue.
    const std::string noServer = office.File("no-print-server").string();
    setenv("CUPS_SERVER", noServer.c_str(), 1);
    ASSERT_TRUE(office.Reader().DisplayedRecord().has_value());
    bool wasPrintDialog = false;
    {
        ModalAnswers answers;
        answers.Then(PrintToFile(office.File("printed.pdf"), &wasPrintDialog));
        office.PressCtrlP();
    }
    EXPECT_TRUE(wasPrintDialog);
    ASSERT_TRUE(std::filesystem::exists(office.File("printed.pdf")));
    EXPECT_EQ(PdfPageCount(office.File("printed.pdf")), 1);
    const std::vector<std::string> pages = PdfPages(office.File("printed.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(WithoutBlanks(pages[0]), SlipText(kShown));
    // Compared with blanks and line breaks left in, so the layout has to match the direct drawing
    // as well as the words.
    EXPECT_EQ(pages[0], DirectSlipText(office.File("direct.pdf")));
}

TEST(ReaderPrint, CancelledPrintDialogPrintsNothing)
{
    ReaderOffice office;
    // Counts the entries in the office's folder. The first count is taken after the constructor
    // has written the data files, so a file added later shows up as a difference.
    const auto files = [&office] { return std::distance(std::filesystem::directory_iterator(office.File("")), {}); };
    const auto before = files();
    bool wasPrintDialog = false;
    {
        ModalAnswers answers;
        answers.Then([&wasPrintDialog](QWidget* window) {
            wasPrintDialog = qobject_cast<QPrintDialog*>(window) != nullptr;
            qobject_cast<QDialog*>(window)->reject();
        });
        office.PressCtrlP();
    }
    EXPECT_TRUE(wasPrintDialog);
    EXPECT_EQ(files(), before);
}

// A right click on the reader itself, on a display and in an edit box: each menu has
// Print…, which reaches the print dialog; the edit box keeps its own entries too.
TEST(ReaderPrint, ContextMenuAnywhereInTheReaderOffersPrint)
{
    ReaderOffice office;
    MessageReaderDialog& reader = office.Reader();
    for (QWidget* target : {static_cast<QWidget*>(&reader), reader.ControlWidget(MessageReaderDialog::kIdText),
                            reader.ControlWidget(MessageReaderDialog::kIdCallerName),
                            reader.ControlWidget(MessageReaderDialog::kIdDate)}) {
        SCOPED_TRACE(target->metaObject()->className());
        QStringList entries;
        // Queued before the event is sent, because a menu that runs its own event loop would hold
        // up the code after it. The timer cannot fire until an event loop runs, and by then the
        // menu is up and the answers below are in place.
        QTimer::singleShot(0, [&entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    entries << action->text();
                }
            }
            const QList<QAction*> actions = menu->actions();
            const auto print = std::find_if(actions.begin(), actions.end(),
                                            [](QAction* a) { return a->text() == QStringLiteral("&Print…"); });
            ASSERT_NE(print, actions.end());
            // Closed before the action is triggered, so the popup is out of the way when the print
            // dialog opens.
            menu->close();
            (*print)->trigger();
        });
        bool wasPrintDialog = false;
        ModalAnswers answers;
        answers.Then([&wasPrintDialog](QWidget* window) {
            wasPrintDialog = qobject_cast<QPrintDialog*>(window) != nullptr;
            qobject_cast<QDialog*>(window)->reject();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        // A control that hands its focus to an inner widget gets the event there, where a real
        // right click would land.
        QApplication::sendEvent(target->focusProxy() != nullptr ? target->focusProxy() : target, &event);
        // Runs the event loop until the print dialog has been answered, for at most ten seconds.
        // The answer writes to a local of this round, so the round must not end sooner.
        QTRY_VERIFY_WITH_TIMEOUT(answers.AllUsed(), 10000);
        EXPECT_TRUE(wasPrintDialog);
        EXPECT_EQ(entries.last(), QStringLiteral("&Print…"));
        // Applies to the targets that are line edits; the others may offer Print… alone.
        if (qobject_cast<QLineEdit*>(target) != nullptr) {
            EXPECT_GT(entries.size(), 1) << "the edit box's own entries are gone";
        }
    }
}

TEST(ReaderPrint, NothingOnShowIsSaidInABox)
{
    ReaderOffice office;
    ModalAnswers answers;
    // The second Delete takes the user's last message and empties the displays; then Print….
    answers.PressInBox(QMessageBox::Ok);
    // Two boxes are expected, one while deleting and one from Ctrl+P. The result of the second is
    // kept, as its text is the one checked.
    const auto seen = answers.PressInBox(QMessageBox::Ok);
    Click(office.Reader(), MessageReaderDialog::kIdDelete);
    Click(office.Reader(), MessageReaderDialog::kIdDelete);
    // Makes sure the displays really are empty; otherwise Ctrl+P would open the print dialog
    // instead of the box.
    ASSERT_FALSE(office.Reader().DisplayedRecord().has_value());
    office.PressCtrlP();
    QTRY_VERIFY_WITH_TIMEOUT(answers.AllUsed(), 10000);
    EXPECT_EQ(seen->text, QStringLiteral("No message is shown, so there is nothing to print."));
}

}  // namespace
}  // namespace telvara::test
