#include "dialog_driver.h"
#include "file_bytes.h"
#include "io_error.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "message_entry_dialog.h"
#include "modal_answer.h"
#include "phone_book_dialog.h"
#include "setup_dialog.h"
#include "temp_folder.h"
#include "user_pick_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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
        GTEST_FLAG_SET(death_test_style, "fast");
        ASSERT_TRUE(app_.Start());
        menu_ = app_.MainWindow();
    }
    void TearDown() override
    {
        test::CloseAllDialogs();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    test::TempFolder folder_;
    MessageApp app_{QStringLiteral("mess")};
    MainMenuDialog* menu_ = nullptr;
};

TEST_F(MainMenu, HasItsButtonsCaptionIconAndMinimizeBox)
{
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
    EXPECT_EQ(menu_->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(MainMenu, EnterOpensOneNewMessageEntryWindowPerPress)
{
    QApplication::setActiveWindow(menu_);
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
    EXPECT_EXIT(test::Click(*menu_, MainMenuDialog::kIdQuit), ::testing::ExitedWithCode(0), "");
    for (const char* name : {"user.dat", "message.dat", "dial.cfg", "phone.dat"}) {
        EXPECT_EQ(fs::file_size(name), 0u) << name;
    }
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
    EXPECT_EXIT(menu_->close(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(QTest::keyClick(menu_, Qt::Key_Escape), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainMenu, QuitWithAnUnsavedMessageStoresNothing)
{
    test::Click(*menu_, MainMenuDialog::kIdEnterMessage);
    const auto entries = test::OpenDialogsOf<MessageEntryDialog>();
    ASSERT_EQ(entries.size(), 1u);
    test::ControlOf<QLineEdit>(*entries[0], MessageEntryDialog::kIdCallerName)->setText("Jim");

    EXPECT_EXIT(test::Click(*menu_, MainMenuDialog::kIdQuit), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::file_size("message.dat"), 0u);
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
                menu_->Command(MainMenuDialog::kIdQuit);
                test::Click(*qobject_cast<ui::Dialog*>(prompt), ui::kIdOk);
            });
            setup->Command(SetupDialog::kIdAdd);
            std::_Exit(97);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::file_size("user.dat"), 0u);
}

}  // namespace
}  // namespace telvara
