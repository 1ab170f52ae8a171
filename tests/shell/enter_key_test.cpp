/*
 * Presses Return in controls of four dialogs, opened over a real data store in a temporary folder,
 * and checks that this changes and closes nothing. The fixture opens the files and gives a control
 * the focus before sending it the key. Each test shows and activates its dialog first, because a
 * control gets the application's focus only in an active window. The results are read from the
 * screen and, for the phone entries, from phone.dat.
 */
#include "data_store.h"
#include "dialog_driver.h"
#include "file_bytes.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "phone_book_dialog.h"
#include "phone_edit_dialog.h"
#include "phone_entry_dialog.h"
#include "temp_folder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

// Enter on the real dialogs whose templates have no default button: where Qt would press
// a button the user never chose.
namespace telvara {
namespace {

class EnterWithoutDefault : public ::testing::Test {
protected:
    void SetUp() override { store_.OpenAll(); }
    void TearDown() override { test::CloseAllDialogs(); }

    // The store has one phone record object for its writes, so the company is set to empty too:
    // text left there by an earlier use would be written again.
    void AddPhone(char letter, const char* name, const char* phone)
    {
        store_.phone.SetSortLetter(letter);
        store_.phone.SetName(name);
        store_.phone.SetCompany("");
        store_.phone.SetPhone(phone);
        store_.phoneFile.Write(store_.phone);
    }
    void AddMessage(const char* caller, std::int16_t id)
    {
        MessageRecord& message = store_.message;
        message.SetForUser("Ann");
        message.SetCallerName(caller);
        message.SetMessageId(id);
        store_.messageFile.Write(message);
    }
    // A failed assertion here leaves only this helper, not the calling test. The focus check stops
    // a key that never reached the focused control from passing as harmless.
    static void PressEnterIn(QWidget* control)
    {
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Return);
        test::Settle();
    }

    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // store and outlives it.
    test::TempFolder folder_;
    DataStore store_;
    // A box that Enter should not have brought up is answered and noted, not waited for.
    test::EveryBoxAnswered boxes_;
};

TEST_F(EnterWithoutDefault, InThePhoneBookListKeepsTheListShown)
{
    AddPhone('B', "Brown, Ted", "555-0140");
    AddPhone('S', "Smith, Anna", "555-0161");
    auto* book = ui::OpenDialog<PhoneBookDialog>(store_);
    ASSERT_TRUE(test::ShowActive(book));
    // The letter buttons have consecutive ids, which makes S kIdLetterA + 18. Only Smith is filed
    // under it, hence the one line expected below.
    test::Click(*book, PhoneBookDialog::kIdLetterA + ('S' - 'A'));
    const QStringList shown = test::Lines(*book, PhoneBookDialog::kIdEntries);
    ASSERT_EQ(shown.size(), 1);
    PressEnterIn(book->ControlWidget(PhoneBookDialog::kIdEntries));
    EXPECT_EQ(test::Lines(*book, PhoneBookDialog::kIdEntries), shown);
    EXPECT_TRUE(book->isVisible());
}

TEST_F(EnterWithoutDefault, InTheReaderLeavesTheMessageOnShow)
{
    AddMessage("First caller", 2);
    AddMessage("Second caller", 3);
    store_.user.SetName("Ann");
    store_.user.SetLastReadId(1);
    store_.userFile.Write(store_.user);
    auto* reader = ui::OpenDialog<MessageReaderDialog>(store_, ReaderState{"Ann", 1, "", false});
    ASSERT_TRUE(test::ShowActive(reader));
    // Going on to the second message first means that a jump back to the first one would show.
    reader->Command(MessageReaderDialog::kIdNext);
    auto* caller = test::ControlOf<QLabel>(*reader, MessageReaderDialog::kIdCallerName);
    ASSERT_EQ(caller->text(), "Second caller");
    PressEnterIn(reader->ControlWidget(MessageReaderDialog::kIdTime));
    EXPECT_EQ(caller->text(), "Second caller");
    EXPECT_TRUE(reader->isVisible());
    EXPECT_TRUE(boxes_.seen.empty());
}

TEST_F(EnterWithoutDefault, InANewEntrysFieldsSavesNothingAndKeepsTheDialog)
{
    // A QPointer turns null when its dialog is deleted, so a closed dialog fails the check below
    // instead of leaving a dangling pointer.
    QPointer<PhoneEntryDialog> entry = ui::OpenDialog<PhoneEntryDialog>(store_);
    ASSERT_TRUE(test::ShowActive(entry));
    entry->Command(PhoneEntryDialog::kIdLetterA + ('W' - 'A'));
    for (const int id : {EntryFields::kIdName, EntryFields::kIdPhone, EntryFields::kIdCompany,
                         PhoneEntryDialog::kIdStoreUnder}) {
        test::ControlOf<QLineEdit>(*entry, id)->setText("typed");
        PressEnterIn(entry->ControlWidget(id));
        ASSERT_FALSE(entry.isNull()) << id;
        EXPECT_TRUE(entry->isVisible()) << id;
    }
    EXPECT_EQ(std::filesystem::file_size("phone.dat"), 0u);
    EXPECT_TRUE(boxes_.seen.empty());
}

TEST_F(EnterWithoutDefault, InAnEditedEntrysFieldsRewritesNothing)
{
    AddPhone('S', "Smith, Anna", "555-0161");
    const test::Bytes before = test::ReadFileBytes("phone.dat");
    QPointer<PhoneEditDialog> edit =
        ui::OpenDialog<PhoneEditDialog>(store_, PhoneEditBuffer{0, "Smith, Anna", "555-0161", "", 'S'});
    ASSERT_TRUE(test::ShowActive(edit));
    for (const int id : {EntryFields::kIdName, EntryFields::kIdPhone, EntryFields::kIdCompany}) {
        // With new text in the field, a save set off by Enter would change the bytes compared at
        // the end.
        test::ControlOf<QLineEdit>(*edit, id)->setText("changed");
        PressEnterIn(edit->ControlWidget(id));
        ASSERT_FALSE(edit.isNull()) << id;
        EXPECT_TRUE(edit->isVisible()) << id;
    }
    EXPECT_EQ(test::ReadFileBytes("phone.dat"), before);
}

}  // namespace
}  // namespace telvara
