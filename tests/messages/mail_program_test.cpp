// Send by E-mail into a real mail program: Thunderbird, where it is installed, on a private
// Xvfb with a profile of the test's own (one account on a server that is never asked, no
// network): its compose window must come up with the subject, and the draft it saves must
// hold the body whole. Skipped, with the reason, where Thunderbird, Xvfb or xdotool is missing.

#include "dialog_driver.h"
#include "forward_test_support.h"
#include "mail_desktop.h"
#include "mail_link.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace telvara {
namespace {

// Written as user.js into the test's profile. The POP3 account names this machine and has its
// login and mail checks turned off, while compose_html false makes the composer write plain text,
// the form in which the draft's body is compared.
constexpr const char* kProfile = R"(user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server2");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.server.server1.type", "pop3");
user_pref("mail.server.server1.hostname", "127.0.0.1");
user_pref("mail.server.server1.port", 9);
user_pref("mail.server.server1.userName", "desk");
user_pref("mail.server.server1.name", "Desk");
user_pref("mail.server.server1.login_at_startup", false);
user_pref("mail.server.server1.check_new_mail", false);
user_pref("mail.server.server1.download_on_biff", false);
user_pref("mail.server.server2.type", "none");
user_pref("mail.server.server2.hostname", "Local Folders");
user_pref("mail.server.server2.userName", "nobody");
user_pref("mail.server.server2.name", "Local Folders");
user_pref("mail.identity.id1.fullName", "Telvara Test");
user_pref("mail.identity.id1.useremail", "desk@example.invalid");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.identity.id1.compose_html", false);
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("mailnews.start_page.enabled", false);
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.rights.version", 1);
user_pref("app.update.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("network.dns.disabled", true);
)";

// Blocks until the program ends or 20 seconds pass. Neither the exit code nor standard error is
// looked at, so a run that prints nothing gives an empty string, which the window search takes as
// "not there yet".
std::string Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return process.readAllStandardOutput().trimmed().toStdString();
}

// A format=flowed text as written: soft line breaks (a blank before CR LF) joined, and the
// blank that stuffs a line taken away.
std::string Unflowed(const std::string& text)
{
    // For example " Call \r\n#2 & ask\r\n" comes back as "Call #2 & ask\r\n": the stuffing blank
    // goes, the first break is soft and the second is kept.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        // Done before the look at the line's end, so a line holding only a stuffed blank becomes
        // empty and keeps its break. Just one blank is taken: "  x" was written as " x".
        if (line.starts_with(' ')) {
            line.erase(0, 1);
        }
        out += line;
        // The blank before a soft break belongs to the text and stays in it. A last line without
        // CR LF gets none added.
        if (!line.ends_with(' ') && end != std::string::npos) {
            out += "\r\n";
        }
    }
    return out;
}

std::string FileText(const QString& file)
{
    // A file that can't be opened reads as an empty string, which the draft search passes over.
    std::ifstream in(file.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first draft the profile holds, once one has been saved within the wait.
std::optional<std::string> DraftWaitedFor(const QString& profile, int waitMs)
{
    // Set by the polling lambda. Still empty after the wait, it tells the caller that the time ran
    // out, so the result of qWaitFor isn't needed.
    std::optional<std::string> draft;
    (void)QTest::qWaitFor(
        [&] {
            // Built anew at each poll, so that folders and files made since the last one are
            // found. The filter takes the whole name, which leaves out an index beside it such as
            // Drafts.msf.
            QDirIterator files(profile + QStringLiteral("/Mail"), {QStringLiteral("Drafts")}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const std::string text = FileText(files.next());
                // A file just created, or whose headers aren't ended yet, doesn't count; the
                // caller relies on the blank line being there.
                if (text.find("\r\n\r\n") != std::string::npos && text.find("Subject:") != std::string::npos) {
                    draft = text;
                    return true;
                }
            }
            return false;
        },
        waitMs);
    return draft;
}

class SendByMailToThunderbird : public test::ReaderTest {};

TEST_F(SendByMailToThunderbird, OpensItsComposeWindowWithTheWholeMessage)
{
    const QString thunderbird = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (thunderbird.isEmpty() || xvfb.isEmpty() || xdotool.isEmpty()) {
        GTEST_SKIP() << "Thunderbird (package thunderbird), Xvfb (xvfb) and xdotool (xdotool) are needed to see "
                        "the link arrive in a real compose window; missing here: "
                     << (thunderbird.isEmpty() ? "thunderbird " : "") << (xvfb.isEmpty() ? "Xvfb " : "")
                     << (xdotool.isEmpty() ? "xdotool" : "");
    }
    // The e after \xE9 is written \x65 because a hex escape takes in every hex digit that follows
    // it.
    test::ExpectedMessage m = test::MessageFor("Ann", 4, "Ren\xE9\x65 & Co #1");
    // Percent, question mark, hash, ampersand, plus and the line break would each change a link's
    // meaning if left unescaped.
    m.text = "50% off? Call #2 & ask\r\nfor J\xFCrgen \x80 5+5 = 10";
    m.pleaseCall = 1;
    test::ReadingOffice office({.users = {{"Ann", 1}}, .messages = {m}, .counter = test::CounterFile(4)});
    const MessageRecord message = test::RecordOf(m);

    // With -displayfd 1 the server picks a free display itself and writes its number to standard
    // output, so no number can clash with a display already running.
    QProcess display;
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24")});
    ASSERT_TRUE(display.waitForReadyRead(20000)) << "Xvfb did not start";
    const QString number = QString::fromLatin1(display.readLine().trimmed());
    ASSERT_FALSE(number.isEmpty());

    QTemporaryDir home;
    const QString profile = home.path() + QStringLiteral("/profile");
    QDir().mkpath(profile);
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before Thunderbird starts.
    std::ofstream(profile.toStdString() + "/user.js") << kProfile;
    const char* homeWas = std::getenv("HOME");
    // Copied, because the setenv of HOME below may invalidate the pointer from getenv.
    const std::string savedHome = homeWas != nullptr ? homeWas : "";
    std::optional<std::string> draft;
    std::string title;
    {
        test::MailDesktop desktop;
        ASSERT_TRUE(desktop.InstallMailProgramRunning(thunderbird.toStdString() + " -profile " + profile.toStdString() +
                                                      " %u"));
        ::setenv("DISPLAY", (QStringLiteral(":") + number).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);

        // DISPLAY and HOME are already set here, since processes started from now on inherit them.
        MessageReaderDialog* reader = test::OpenReaderOn(office.Store(), "Ann", 1, test::FixedClock(test::kOpening));
        test::ModalAnswers answers;
        // Prepared before the press, which brings up the modal prompt.
        answers.TypeInPrompt(QStringLiteral("ann@example.com"));
        test::PressIn(*reader, MessageReaderDialog::kIdSendByMail);
        ASSERT_TRUE(answers.AllUsed());

        std::string window;
        (void)QTest::qWaitFor(
            [&] {
                window = Output(xdotool, {"search", "--name", "^Write: "});
                return !window.empty();
            },
            120000);
        ASSERT_FALSE(window.empty()) << "no compose window came up";
        // The search prints one window id per line; the first is used.
        window = window.substr(0, window.find('\n'));
        // The window comes up as "Write: (no subject)" and takes the link's subject once the
        // composer has read it.
        (void)QTest::qWaitFor(
            [&] {
                title = Output(xdotool, {"getwindowname", QString::fromStdString(window)});
                return title != "Write: (no subject)";
            },
            30000);
        const std::string pid = Output(xdotool, {"getwindowpid", QString::fromStdString(window)});
        // Saved as a draft, the composer's text lands in the profile's Drafts folder.
        for (int tries = 0; tries < 6 && !draft; ++tries) {
            // The composer may not take keys at once, so the save is tried up to six times, each
            // with a 2 second pause and up to 5 seconds of looking for the draft.
            QTest::qWait(2000);
            Output(xdotool, {"key", "--window", QString::fromStdString(window), "ctrl+s"});
            draft = DraftWaitedFor(profile, 5000);
        }
        // stoi throws on an empty string.
        if (!pid.empty()) {
            ::kill(std::stoi(pid), SIGTERM);
        }
        // Leaves Thunderbird time to close before its display is killed and its home directory
        // removed.
        QTest::qWait(2000);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    display.kill();
    display.waitForFinished(5000);

    // Checked after the display is down, since a failing ASSERT returns from the test at once.
    EXPECT_EQ(title, "Write: " + MailSubjectFor(message) + " - Thunderbird");
    ASSERT_TRUE(draft.has_value()) << "the compose window saved no draft";
    // The line breaks on both sides make this the whole header line, with no other recipient.
    EXPECT_NE(draft->find("\r\nTo: ann@example.com\r\n"), std::string::npos) << *draft;
    // The first blank line ends the headers; the 4 steps over its CR LF CR LF.
    const std::string body = Unflowed(draft->substr(draft->find("\r\n\r\n") + 4));
    // Only the start is compared, as the draft text is the whole Drafts file and may go on after
    // the body.
    EXPECT_TRUE(body.starts_with(MailBodyFor(message))) << body;
}

}  // namespace
}  // namespace telvara
