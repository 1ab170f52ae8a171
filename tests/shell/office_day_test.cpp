#include "dialog_driver.h"
#include "file_bytes.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "message_entry_dialog.h"
#include "modal_answer.h"
#include "setup_dialog.h"
#include "temp_folder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace telvara {
namespace {

using test::Bytes;
using test::Concat;
using test::Int16Field;
using test::ReadFileBytes;
using test::TextField;

// The one dialog of the class on the screen, or none.
template <class D>
D* TheOpenDialog()
{
    const std::vector<D*> open = test::OpenDialogsOf<D>();
    return open.empty() ? nullptr : open.front();
}

void Activate(QWidget* window)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Keys go where the focus is, as they do for a person at the keyboard.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void Type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// The prompt comes up modal: type the name where its focus is and confirm with Enter.
void AnswerPromptByKeyboard(test::ModalAnswers& answers, const QString& name)
{
    answers.Then([name](QWidget* prompt) {
        ASSERT_TRUE(QTest::qWaitFor([prompt] { return prompt->focusWidget() != nullptr; }));
        QWidget* field = prompt->focusWidget();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    });
}

// A first day at the office, keyboard only: two users set up, one message taken.
TEST(OfficeDay, SetUpTwoUsersAndTakeAMessageWithTheKeyboardOnly)
{
    test::TempFolder folder;
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());
    Activate(app.MainWindow());

    Press(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return TheOpenDialog<SetupDialog>() != nullptr; }));
    SetupDialog* setup = TheOpenDialog<SetupDialog>();
    for (const QString name : {"Ann", "Bob"}) {
        // The window system here gives the focus back to nobody when a prompt closes.
        Activate(setup);
        test::ModalAnswers answers;
        AnswerPromptByKeyboard(answers, name);
        Press(Qt::Key_A, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&answers] { return answers.AllUsed(); }));
    }
    Activate(setup);
    Press(Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return TheOpenDialog<SetupDialog>() == nullptr; }));

    Activate(app.MainWindow());
    Press(Qt::Key_Return);
    MessageEntryDialog* entry = TheOpenDialog<MessageEntryDialog>();
    ASSERT_NE(entry, nullptr);
    Activate(entry);
    Press(Qt::Key_Tab);  // from the recipient list, with Ann selected, to the caller's name
    Type("Jim Walters");
    Press(Qt::Key_Tab);
    Type("555-0134");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);  // Returning Your Call
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);  // URGENT!
    Press(Qt::Key_Tab);
    Type("Call about the order.");
    Press(Qt::Key_Return);
    Type("Before five.");
    Press(Qt::Key_Tab);
    Type("Sue");
    const std::string time = test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdTime)->text().toStdString();
    const std::string date = test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdDate)->text().toStdString();
    Press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return TheOpenDialog<MessageEntryDialog>() == nullptr; }));

    EXPECT_EQ(ReadFileBytes("user.dat"), Concat({TextField("Ann", 36), Int16Field(1), TextField("Bob", 36), Int16Field(1)}));
    EXPECT_EQ(ReadFileBytes("dial.cfg"), Concat({TextField("COM1", 5), TextField("2400", 6), TextField("ATM1DT", 16)}));
    EXPECT_EQ(ReadFileBytes("msgid.dat"), (Bytes{0x02, 0x00}));
    const Bytes message = ReadFileBytes("message.dat");
    ASSERT_EQ(message.size(), 416u);
    const Bytes expectedStart = Concat({TextField("Ann", 36), TextField("Jim Walters", 36), TextField("555-0134", 16),
                                        TextField("Call about the order.\r\nBefore five.", 256), TextField("Sue", 36),
                                        Int16Field(1), Int16Field(0), Int16Field(0), Int16Field(1), Int16Field(0)});
    EXPECT_EQ(Bytes(message.begin(), message.begin() + 390), expectedStart);
    EXPECT_EQ(Bytes(message.begin() + 390, message.begin() + 412), Concat({TextField(time, 11), TextField(date, 11)}));
    EXPECT_EQ(Bytes(message.begin() + 412, message.end()), Concat({Int16Field(0), Int16Field(2)}));
}

}  // namespace
}  // namespace telvara
