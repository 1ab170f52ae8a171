// Send by E-mail from a real reader: the prompt for the address, the link as the desktop's
// mail program gets it (a stand-in made the default through xdg-mime on a desktop of the
// test's own), and the boxes when there is no mail program or it cannot be started.

#include "dialog_driver.h"
#include "forward_test_support.h"
#include "mail_desktop.h"
#include "mail_link.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace telvara {
namespace {

using test::ModalAnswers;

class SendByMail : public test::ReaderTest {
protected:
    SendByMail()
        : office_({.users = {{"Ann", 1}, {"Ben", 1}}, .messages = {Odd()}, .counter = test::CounterFile(4)})
    {
    }
    // The address is kept in the settings, not in the office's files, so it would otherwise be
    // offered to the next test that sends as Ann.
    ~SendByMail() override { KeepMailAddress("Ann", ""); }

    // The texts are Windows-1252 bytes and hold the marks that have a meaning inside a link: %, ?,
    // #, & and +. The e after \xE9 is written as \x65 because a plain e is a hex digit and would
    // be read as part of the escape.
    static test::ExpectedMessage Odd()
    {
        test::ExpectedMessage m = test::MessageFor("Ann", 4, "Ren\xE9\x65 & Co");
        m.text = "50% off? Call #2 & ask\r\nfor J\xFCrgen \x80 5+5";
        m.returnedCall = 1;
        return m;
    }
    // The same bytes as the message in the office, as a record, so that the expected links are
    // built from what the reader shows.
    MessageRecord Shown() const
    {
        MessageRecord record;
        const test::Bytes bytes = Odd().Record();
        std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
        return record;
    }
    MessageReaderDialog* Reader()
    {
        return test::OpenReaderOn(office_.Store(), "Ann", 1, test::FixedClock(test::kOpening));
    }

    test::ReadingOffice office_;
};

TEST_F(SendByMail, HandsTheWholeMessageToTheMailProgramAndKeepsTheAddress)
{
    test::MailDesktop desktop;
    ASSERT_TRUE(desktop.InstallMailProgram());
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    // Answers are queued before the button is pressed, because the prompt is modal and has to be
    // answered while the press is still being handled.
    const auto prompt = answers.TypeInPrompt(QStringLiteral("ann@example.com"));
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_TRUE(prompt->text.startsWith(QStringLiteral("Send to which e-mail address?")));
    const std::string link = MailtoLink("ann@example.com", MailSubjectFor(Shown()), MailBodyFor(Shown()));
    // Comparing the whole file also shows that the program was given exactly one link.
    EXPECT_EQ(desktop.LinksWaitedFor(), link + "\n");
    // A literal check that does not lean on MailtoLink for the subject: the byte E9 becomes C3 A9
    // in UTF-8 and so %C3%A9, the caller's & becomes %26, and the bare & at the end is the
    // separator before the body.
    EXPECT_NE(link.find("subject=Phone%20message%20from%20Ren%C3%A9e%20%26%20Co&"), std::string::npos) << link;
    EXPECT_EQ(KeptMailAddress("Ann"), "ann@example.com");

    // The next time the prompt offers the address kept for the user.
    QString offered;
    // Control 101 is the prompt's edit line. Its text is read before the cancel closes the prompt,
    // and cancelling keeps a second link from being sent.
    answers.Then([&](QWidget* window) {
        auto* edit = qobject_cast<QLineEdit*>(qobject_cast<ui::Dialog*>(window)->ControlWidget(101));
        offered = edit->text();
        qobject_cast<ui::Dialog*>(window)->Command(ui::kIdCancel);
    });
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(offered, QStringLiteral("ann@example.com"));
}

// An empty address is no error: the link starts with "mailto:?" and the mail program is left to
// ask for the receiver.
TEST_F(SendByMail, AnAddressLeftEmptyLeavesItToTheMailProgram)
{
    test::MailDesktop desktop;
    ASSERT_TRUE(desktop.InstallMailProgram());
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    answers.TypeInPrompt(QString());
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(desktop.LinksWaitedFor(), MailtoLink("", MailSubjectFor(Shown()), MailBodyFor(Shown())) + "\n");
}

TEST_F(SendByMail, AWrongAddressIsRefusedAndAskedForAgain)
{
    test::MailDesktop desktop;
    ASSERT_TRUE(desktop.InstallMailProgram());
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    // Three windows in a row: the prompt with the wrong address, the box refusing it, and the
    // prompt again, which is cancelled.
    answers.TypeInPrompt(QStringLiteral("ann at example.com"));
    const auto refused = answers.PressInBox(QMessageBox::Ok);
    answers.CancelPrompt();
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(refused->text,
              QStringLiteral("\"ann at example.com\" is not an e-mail address such as ann@example.com."));
    // Nothing should arrive, so this always waits its full time; half a second keeps the test
    // short.
    EXPECT_EQ(desktop.LinksWaitedFor(500), "");
    EXPECT_EQ(KeptMailAddress("Ann"), "");
}

TEST_F(SendByMail, WithoutAMailProgramABoxNamesWhatToInstall)
{
    test::MailDesktop desktop;
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    answers.TypeInPrompt(QString());
    const auto box = answers.PressInBox(QMessageBox::Ok);
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    // The box may come only after the press has returned, so the test waits with the event loop
    // running instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.AllUsed(); }, 20000));
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("No mail program on this desktop takes mailto: links.")))
        << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("Thunderbird (package thunderbird)")));
    EXPECT_TRUE(box->text.contains(QStringLiteral("Evolution (package evolution)")));
    EXPECT_EQ(box->caption, QStringLiteral("Send by E-mail"));
}

TEST_F(SendByMail, AMailProgramThatCannotStartIsToldInABox)
{
    test::MailDesktop desktop;
    // Installing succeeds although the program does not exist, since xdg-mime registers the entry
    // and does not start it. The failure shows only when the link is opened.
    ASSERT_TRUE(desktop.InstallMailProgram(true));
    MessageReaderDialog* reader = Reader();
    ModalAnswers answers;
    answers.TypeInPrompt(QString());
    const auto box = answers.PressInBox(QMessageBox::Ok);
    test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.AllUsed(); }, 20000));
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("The mail program telvara-test-mail.desktop could not be started")))
        << box->text.toStdString();
}

}  // namespace
}  // namespace telvara
