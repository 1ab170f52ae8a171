/*
 * Drives the main menu of a started application in a temporary folder: its look, the windows it
 * opens and the ways it ends the program. Ending is tested in two ways. Some tests let a forked
 * child really exit and check its status and the files it leaves behind. Those built on
 * EndingWithTypedText replace the end with a thrown Ended, so the same process can go on to look
 * at windows, files and status. There Answering sends the menu a command, answers the question if
 * one comes, and records the status in ended_.
 */
#include "dialog_driver.h"
#include "file_bytes.h"
#include "io_error.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "message_entry_dialog.h"
#include "modal_answer.h"
#include "phone_edit_dialog.h"
#include "phone_entry_dialog.h"
#include "program_end.h"
#include "phone_book_dialog.h"
#include "setup_dialog.h"
#include "temp_folder.h"
#include "user_pick_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ModalAnswers;
using test::ReadFileBytes;

class MainMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In the fast style the child is forked at the EXPECT_EXIT itself, so it inherits the
        // started application, its open windows and this working folder. The threadsafe style
        // would run the test again from its beginning in a new process, with a folder of its own,
        // and the parent's file checks would prove nothing.
        GTEST_FLAG_SET(death_test_style, "fast");
        ASSERT_TRUE(app_.Start());
        // The pointer is fetched only after a successful start. If the assertion above fails,
        // googletest skips the test body, so no test uses a null menu_.
        menu_ = app_.MainWindow();
    }
    void TearDown() override
    {
        test::CloseAllDialogs();
        // The flag is global to the test program, so it is set back for the tests that run after
        // this one.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    test::TempFolder folder_;
    MessageApp app_{QStringLiteral("Telvara")};
    MainMenuDialog* menu_ = nullptr;
};

TEST_F(MainMenu, HasItsButtonsCaptionIconAndMinimizeBox)
{
    // The letter after an ampersand is the button's Alt key, so "&Setup" answers to Alt+S. The
    // phone book caption has no ampersand but a leading space, and both are part of what is
    // checked.
    for (const auto& [id, caption] : std::vector<std::pair<int, QString>>{
             {MainMenuDialog::kIdEnterMessage, "&Enter Message"},
             {MainMenuDialog::kIdReadMessages, "&Read Messages"},
             {MainMenuDialog::kIdPhoneBook, " Phone Book"},
             {MainMenuDialog::kIdSetup, "&Setup"},
             {MainMenuDialog::kIdQuit, "&Quit"}}) {
        EXPECT_EQ(test::ControlOf<QPushButton>(*menu_, id)->text(), caption) << id;
    }
    EXPECT_TRUE(test::ControlOf<QPushButton>(*menu_, MainMenuDialog::kIdEnterMessage)->isDefault());
    EXPECT_EQ(menu_->windowTitle(), "Telvara 2.0");
    EXPECT_TRUE(menu_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(menu_->windowIcon().isNull());
    // QIcon returns a smaller pixmap rather than scale a bitmap up, so getting the full 32 by 32
    // shows that the icon has an image at least that large.
    EXPECT_EQ(menu_->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(MainMenu, EnterOpensOneNewMessageEntryWindowPerPress)
{
    QApplication::setActiveWindow(menu_);
    // Both keys are sent to the menu itself, not to whatever has the focus, so the window opened
    // by the first press cannot take the second.
    QTest::keyClick(menu_, Qt::Key_Return);
    QTest::keyClick(menu_, Qt::Key_Return);

    const auto entries = test::OpenDialogsOf<MessageEntryDialog>();
    ASSERT_EQ(entries.size(), 2u);
    for (MessageEntryDialog* entry : entries) {
        EXPECT_EQ(entry->parentWidget(), nullptr);
        EXPECT_TRUE(entry->isWindow());
    }
    EXPECT_TRUE(menu_->isEnabled());
}

TEST_F(MainMenu, AltSOpensTheSettings)
{
    menu_->activateWindow();
    // Qt matches a shortcut only against the active window, so Alt+S sent before the menu is
    // active would be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(menu_));
    QTest::keyClick(menu_, Qt::Key_S, Qt::AltModifier);
    // A shortcut shows the button going down and up before the button sends its command.
    EXPECT_TRUE(QTest::qWaitFor([] { return test::OpenDialogsOf<SetupDialog>().size() == 1; }));
}

TEST_F(MainMenu, ReadMessagesOpensOneNewSelectionWindowPerPress)
{
    test::Click(*menu_, MainMenuDialog::kIdReadMessages);
    test::Click(*menu_, MainMenuDialog::kIdReadMessages);
    test::Settle();
    const std::vector<UserPickDialog*> open = test::OpenDialogsOf<UserPickDialog>();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_NE(open[0], open[1]);
    for (UserPickDialog* pick : open) {
        EXPECT_EQ(pick->windowTitle(), "Name Search");
        EXPECT_EQ(pick->parentWidget(), nullptr);
    }
    EXPECT_TRUE(menu_->isVisible());
}

TEST_F(MainMenu, PhoneBookOpensOneNewEmptyPhoneBookWindowPerPress)
{
    test::Click(*menu_, MainMenuDialog::kIdPhoneBook);
    test::Click(*menu_, MainMenuDialog::kIdPhoneBook);

    const auto books = test::OpenDialogsOf<PhoneBookDialog>();
    ASSERT_EQ(books.size(), 2u);
    for (PhoneBookDialog* book : books) {
        EXPECT_EQ(book->parentWidget(), nullptr);
        EXPECT_EQ(book->windowTitle(), "Phone Book");
        EXPECT_EQ(test::Lines(*book, PhoneBookDialog::kIdEntries), QStringList());
    }
    EXPECT_TRUE(menu_->isEnabled());
}

TEST_F(MainMenu, QuitEndsWithStatusZeroLeavingTheFilesIntact)
{
    // The click happens in the child only. The parent's application keeps running, and the checks
    // below see the child's work because both use the same folder.
    EXPECT_EXIT(test::Click(*menu_, MainMenuDialog::kIdQuit), ::testing::ExitedWithCode(0), "");
    for (const char* name : {"user.dat", "message.dat", "dial.cfg", "phone.dat"}) {
        EXPECT_EQ(fs::file_size(name), 0u) << name;
    }
    // The counter is two bytes, low byte first, so 0x01 0x00 is still the 1 that start-up wrote:
    // quitting uses up no message number.
    EXPECT_EQ(ReadFileBytes("msgid.dat"), (Bytes{0x01, 0x00}));
}

// Quit closes the files in their order, each close checked: a failing third close
// (dial.cfg) stops the program with that code.
TEST_F(MainMenu, AFailingCloseDuringQuitStopsWithItsCodeAndFile)
{
    EXPECT_EXIT(
        {
            ModalAnswers answers;
            answers.Then([](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                // The child's memory is gone once it ends, so the box's text goes to standard
                // error, where the parent's pattern is matched. It has to be written before OK is
                // pressed, because the program ends after that.
                std::fprintf(stderr, "stop box: %s\n", qPrintable(box->text()));
                box->button(QMessageBox::Ok)->click();
            });
            fault::FailOperation(3, EIO);
            menu_->Command(MainMenuDialog::kIdQuit);
        },
        ::testing::ExitedWithCode(EIO), "stop box: .*error 5 on dial.cfg");
}

TEST_F(MainMenu, ClosingTheWindowEndsWithStatusZero)
{
    // Each statement forks its own child, so the menu closed in the first is still open in the
    // parent for the second.
    EXPECT_EXIT(menu_->close(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(QTest::keyClick(menu_, Qt::Key_Escape), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainMenu, QuitWithAnUnsavedMessageAnsweredYesStoresNothing)
{
    test::Click(*menu_, MainMenuDialog::kIdEnterMessage);
    const auto entries = test::OpenDialogsOf<MessageEntryDialog>();
    ASSERT_EQ(entries.size(), 1u);
    // The name is filled in before the fork, so the child starts with a copy of the window that
    // already holds it.
    test::ControlOf<QLineEdit>(*entries[0], MessageEntryDialog::kIdCallerName)->setText("Jim");

    EXPECT_EXIT(
        {
            ModalAnswers answers;
            answers.PressInBox(QMessageBox::Yes);
            test::Click(*menu_, MainMenuDialog::kIdQuit);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::file_size("message.dat"), 0u);
}

// The program's end as a test sees it, in place of the process ending.
struct Ended {
    // The exit status the process would have had; Answering copies it into ended_.
    int status;
};

// Types into a field as the user would, key by key.
void Type(ui::Dialog& dialog, int id, const char* text)
{
    QWidget* field = dialog.ControlWidget(id);
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Ending while windows hold typed text: the question, what it counts, and its answers.
class EndingWithTypedText : public MainMenu {
protected:
    void SetUp() override
    {
        MainMenu::SetUp();
        // Throwing leaves the code that asked for the end without returning to it, as a real exit
        // would, but keeps the process and app_ alive for the checks.
        SetProgramEndForTesting([](int status) { throw Ended{status}; });
    }
    void TearDown() override
    {
        // The real end is put back before the base class closes the dialogs, so the hook does not
        // outlast the test.
        SetProgramEndForTesting(nullptr);
        MainMenu::TearDown();
    }

    // The message entry window that Enter Message opens.
    MessageEntryDialog* NewMessage()
    {
        // The new window is found by comparing the open ones before and after the command, which
        // needs no assumption about their order: with two open before, it is the one of three not
        // in the earlier list. The result is null if the command opened none.
        const auto before = test::OpenDialogsOf<MessageEntryDialog>();
        menu_->Command(MainMenuDialog::kIdEnterMessage);
        for (MessageEntryDialog* entry : test::OpenDialogsOf<MessageEntryDialog>()) {
            if (std::find(before.begin(), before.end(), entry) == before.end()) {
                return entry;
            }
        }
        return nullptr;
    }
    // Runs the command with the question, if one comes, answered with the button: what the
    // box said, or empty when none came. ended_ holds the status the program ended with.
    QString Answering(int command, QMessageBox::StandardButton button)
    {
        QString asked;
        QTimer answerer;
        // The command does not return while the question is open, but the box's own event loop
        // still runs timers. This one therefore looks for the box every 5 ms and answers it from
        // inside the call.
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [&asked, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks are skipped while no message box is up, while it is not yet visible, and once
            // a question has been answered. The last test relies on the question's text not being
            // empty.
            if (box == nullptr || !box->isVisible() || !asked.isEmpty()) {
                return;
            }
            asked = box->text();
            EXPECT_EQ(box->windowTitle(), "Quit");
            // With No as the default button, a stray Enter on the question discards nothing.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            box->button(button)->click();
        });
        answerer.start();
        try {
            // The command is called directly instead of through a click, so Ended does not have to
            // pass through Qt's event delivery, which does not support exceptions.
            menu_->Command(command);
        } catch (const Ended& ended) {
            ended_ = ended.status;
        }
        return asked;
    }

    // Stays at -1 until the program end is reached. Answering does not reset it, so a second call
    // in the same test still sees the status of an earlier end.
    int ended_ = -1;
};

struct CountCase {
    int messages;
    int newEntries;
    int editedEntries;
    const char* question;
};

// googletest finds this overload by the argument's type and uses it to describe a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const CountCase& c, std::ostream* out)
{
    *out << c.messages << " messages, " << c.newEntries << " new and " << c.editedEntries << " edited entries";
}

class QuitQuestion : public EndingWithTypedText, public ::testing::WithParamInterface<CountCase> {};

TEST_P(QuitQuestion, CountsTheWindowsAndNoLeavesThemAsTheyWere)
{
    const CountCase& c = GetParam();
    std::vector<QPointer<ui::Dialog>> typedIn;
    for (int i = 0; i < c.messages; ++i) {
        MessageEntryDialog* entry = NewMessage();
        ASSERT_NE(entry, nullptr);
        Type(*entry, MessageEntryDialog::kIdText, "Call back");
        typedIn.emplace_back(entry);
    }
    for (int i = 0; i < c.newEntries; ++i) {
        auto* entry = ui::OpenDialog<PhoneEntryDialog>(app_.Store());
        Type(*entry, EntryFields::kIdCompany, "Acme");
        typedIn.emplace_back(entry);
    }
    for (int i = 0; i < c.editedEntries; ++i) {
        auto* edit = ui::OpenDialog<PhoneEditDialog>(app_.Store(), PhoneEditBuffer{0, "Ann", "555", "", 'A'});
        Type(*edit, EntryFields::kIdPhone, "-0100");
        typedIn.emplace_back(edit);
    }
    // Windows that hold nothing typed are not counted.
    NewMessage();
    ui::OpenDialog<PhoneEntryDialog>(app_.Store());

    // Both commands must ask the same question. The second pass also shows that No changed
    // nothing, because it has to count the same windows again.
    for (const int command : {int(MainMenuDialog::kIdQuit), int(ui::kIdCancel)}) {
        EXPECT_EQ(Answering(command, QMessageBox::No), c.question) << command;
        EXPECT_EQ(ended_, -1);
    }
    EXPECT_TRUE(menu_->isVisible());
    for (const QPointer<ui::Dialog>& dialog : typedIn) {
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->HoldsUnstoredText());
    }
    // The one extra window is the untouched one opened above: for the case of three messages, four
    // must still be open.
    EXPECT_EQ(test::OpenDialogsOf<MessageEntryDialog>().size(), static_cast<std::size_t>(c.messages + 1));
    EXPECT_EQ(fs::file_size("message.dat"), 0u);
    EXPECT_EQ(fs::file_size("phone.dat"), 0u);
}

// New and edited entries are added together, so {3, 1, 1} speaks of 3 messages and 2 entries. The
// question ends in "it" for a total of one and in "them" above that, even when each kind has just
// one, as in {1, 0, 1}. Entries alone are "saved"; once a message is among them, the word is
// "stored".
INSTANTIATE_TEST_SUITE_P(
    Counts, QuitQuestion,
    ::testing::Values(CountCase{1, 0, 0, "1 message has not been stored. Quit and discard it?"},
                      CountCase{2, 0, 0, "2 messages have not been stored. Quit and discard them?"},
                      CountCase{0, 1, 0, "1 phone book entry has not been saved. Quit and discard it?"},
                      CountCase{0, 1, 1, "2 phone book entries have not been saved. Quit and discard them?"},
                      CountCase{1, 0, 1, "1 message and 1 phone book entry have not been stored. Quit and discard them?"},
                      CountCase{3, 1, 1,
                                "3 messages and 2 phone book entries have not been stored. Quit and discard them?"}));

TEST_F(EndingWithTypedText, YesOnQuitClosesTheFilesAndEnds)
{
    MessageEntryDialog* entry = NewMessage();
    Type(*entry, MessageEntryDialog::kIdCallerName, "Jim");
    EXPECT_EQ(Answering(MainMenuDialog::kIdQuit, QMessageBox::Yes), "1 message has not been stored. Quit and discard it?");
    EXPECT_EQ(ended_, 0);
    // This can be checked because the thrown end leaves app_ alive: the files have to be closed
    // before the end is called, not by the process going away.
    EXPECT_FALSE(app_.Store().messageFile.IsOpen());
    EXPECT_EQ(fs::file_size("message.dat"), 0u);
}

TEST_F(EndingWithTypedText, EscapeAndCloseAskTooAndNoKeepsTheMenuOpen)
{
    MessageEntryDialog* entry = NewMessage();
    Type(*entry, MessageEntryDialog::kIdCallerName, "Jim");
    ASSERT_TRUE(test::ShowActive(menu_));
    // The plus sign turns each lambda into a plain function pointer. Two lambdas have different
    // types and could not share one braced list otherwise.
    for (auto close : {+[](QWidget* menu) { QTest::keyClick(menu, Qt::Key_Escape); },
                       +[](QWidget* menu) { menu->close(); }}) {
        bool asked = false;
        // Each pass gets its own answer, so a question missing from one way of closing cannot be
        // covered by the other.
        test::ModalAnswers answers;
        answers.Then([&asked](QWidget* window) {
            asked = true;
            qobject_cast<QMessageBox*>(window)->button(QMessageBox::No)->click();
        });
        close(menu_);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(menu_->isVisible());
        EXPECT_TRUE(entry->isVisible());
    }
}

struct NotTyped {
    const char* name;
    // A plain function pointer, so the lambdas given below cannot capture anything and get the
    // window as their argument.
    void (*change)(MessageEntryDialog&);
};

void PrintTo(const NotTyped& c, std::ostream* out)
{
    *out << c.name;
}

class EndingWithoutQuestion : public EndingWithTypedText, public ::testing::WithParamInterface<NotTyped> {};

TEST_P(EndingWithoutQuestion, EndsAtOnce)
{
    MessageEntryDialog* entry = NewMessage();
    ASSERT_NE(entry, nullptr);
    GetParam().change(*entry);
    // No is the telling answer here: if a question did come, its text would not be empty and
    // ended_ would stay at -1.
    EXPECT_EQ(Answering(MainMenuDialog::kIdQuit, QMessageBox::No), QString());
    EXPECT_EQ(ended_, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndingWithoutQuestion,
    ::testing::Values(NotTyped{"NothingTouched", [](MessageEntryDialog&) {}},
                      NotTyped{"TypedAndRubbedOut",
                               [](MessageEntryDialog& d) {
                                   // The field is empty again after the Backspace, so what counts
                                   // is the text it holds at the end, not that it was touched.
                                   Type(d, MessageEntryDialog::kIdCallerName, "J");
                                   QTest::keyClick(d.ControlWidget(MessageEntryDialog::kIdCallerName), Qt::Key_Backspace);
                               }},
                      NotTyped{"OnlyAnotherRecipientChosen",
                               [](MessageEntryDialog& d) {
                                   d.ControlWidget(MessageEntryDialog::kIdRecipients)->setFocus();
                                   QTest::keyClick(d.ControlWidget(MessageEntryDialog::kIdRecipients), Qt::Key_Down);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndingWithTypedText, AStoredMessageIsNotAskedAbout)
{
    MessageEntryDialog* entry = NewMessage();
    Type(*entry, MessageEntryDialog::kIdCallerName, "Jim");
    ui::OpenDialog<PhoneEntryDialog>(app_.Store());
    {
        // The block ends this helper's life before Answering starts its own timer, so only one of
        // them is there to answer the question about quitting.
        test::ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);  // nobody to take it for: the message stays typed
        test::Click(*entry, ui::kIdOk);
    }
    // The message was not taken, so it is still counted, while the untouched phone entry window
    // adds nothing to the question.
    EXPECT_EQ(Answering(ui::kIdCancel, QMessageBox::No), "1 message has not been stored. Quit and discard it?");
    EXPECT_EQ(ended_, -1);
}

TEST_F(EndingWithTypedText, ANewEntryIsNotAskedAboutOnceSaved)
{
    auto* entry = ui::OpenDialog<PhoneEntryDialog>(app_.Store());
    Type(*entry, EntryFields::kIdName, "Ann");
    Type(*entry, PhoneEntryDialog::kIdStoreUnder, "A");
    // Starts as true so that the test also fails if the box never appears and the handler below
    // never runs.
    bool askedWhileSaved = true;
    test::ModalAnswers answers;
    answers.Then([&](QWidget* saved) {
        // While "has been saved" waits, the entry is in phone.dat: ending loses nothing.
        askedWhileSaved = !Answering(MainMenuDialog::kIdQuit, QMessageBox::No).isEmpty();
        qobject_cast<QMessageBox*>(saved)->button(QMessageBox::Ok)->click();
    });
    test::Click(*entry, PhoneEntryDialog::kIdSave);
    EXPECT_FALSE(askedWhileSaved);
    EXPECT_EQ(ended_, 0);
    EXPECT_GT(fs::file_size("phone.dat"), 0u);
}

TEST_F(EndingWithTypedText, TheSystemsShutdownIsGrantedWithoutAQuestion)
{
    MessageEntryDialog* entry = NewMessage();
    Type(*entry, MessageEntryDialog::kIdCallerName, "Jim");
    // What the platform does when the system asks: the application's own session manager
    // carries the request.
    auto* session = qGuiApp->findChild<QSessionManager*>();
    ASSERT_NE(session, nullptr);
    emit qGuiApp->commitDataRequest(*session);
    // The request alone closes no window; it only lets the end that follows go ahead without
    // asking.
    EXPECT_FALSE(entry->isHidden());
    EXPECT_EQ(Answering(ui::kIdCancel, QMessageBox::No), QString());
    EXPECT_EQ(ended_, 0);
}


// A handler waiting in a prompt of another window must not resume once Quit has closed
// the files: here Add in the settings would write the new user to a closed user.dat
// (and stop with code 103) if it went on after the prompt.
TEST_F(MainMenu, NoHandlerRunsAfterQuit)
{
    EXPECT_EXIT(
        {
            auto* setup = ui::OpenDialog<SetupDialog>(app_.Store());
            ModalAnswers answers;
            answers.Then([this](QWidget* prompt) {
                qobject_cast<QLineEdit*>(qobject_cast<ui::Dialog*>(prompt)->ControlWidget(101))->setText("Zed");
                // The child has the real program end, so this call should not return. If it does,
                // OK is pressed and the Add handler goes on, and reaching the _Exit below gives 97
                // instead of the expected 0.
                menu_->Command(MainMenuDialog::kIdQuit);
                test::Click(*qobject_cast<ui::Dialog*>(prompt), ui::kIdOk);
            });
            setup->Command(SetupDialog::kIdAdd);
            std::_Exit(97);
        },
        ::testing::ExitedWithCode(0), "");
    // Read in the parent after the child has ended: a record written for Zed would have made the
    // file longer.
    EXPECT_EQ(fs::file_size("user.dat"), 0u);
}

}  // namespace
}  // namespace telvara
