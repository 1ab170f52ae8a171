#include "another_desk.h"
#include "case_name.h"
#include "dialog_driver.h"
#include "file_bytes.h"
#include "gnome_calls.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "phone_app.h"
#include "phone_book_dialog.h"
#include "phone_book_test_support.h"
#include "phone_desktop.h"
#include "pty_modem.h"
#include "reader_test_support.h"
#include "setup_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::Concat;
using test::ModalAnswers;
using test::ModalSeen;
using test::PhoneDesktop;
using test::TextField;

// Long enough for xdg-open to have run had it been started at all.
constexpr int kNothingComesMs = 1500;
const std::string kNoApp = "No phone app on this desktop takes tel: links.";
const std::string kChooseModem = "Or choose COM1 or COM2 as the Comm Port in Settings to dial through a modem.";

Bytes DialRecord(std::string_view port, std::string_view baudRate, std::string_view dialPrefix)
{
    return Concat({TextField(port, 5), TextField(baudRate, 6), TextField(dialPrefix, 16)});
}

bool Contains(const QString& text, const std::string& part)
{
    return text.toStdString().find(part) != std::string::npos;
}

void ExpectDialBox(const ModalSeen& seen)
{
    EXPECT_TRUE(seen.seen) << "no box came up";
    EXPECT_EQ(seen.caption.toStdString(), "Dial");
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_TRUE(seen.ownerModalOnly);
}

// Where the number comes from: the message on show in a reader, or a phone book line
// after Yes to its question.
enum class From { kReader, kPhoneBook };

// A data folder with dial.cfg, one message for Ann and one phone book entry carrying the
// number, and both serial ports pointing at no device.
class PhoneAppTest : public test::ReaderTest {
protected:
    PhoneAppTest()
    {
        for (const char* port : {"TELVARA_COM1", "TELVARA_COM2"}) {
            ::setenv(port, "/nonexistent/telvara-test-port", 1);
        }
    }
    ~PhoneAppTest() override
    {
        ::unsetenv("TELVARA_COM1");
        ::unsetenv("TELVARA_COM2");
    }

    void Start(const std::string& number, const Bytes& dial)
    {
        test::ExpectedMessage message = test::MessageFor("Ann", 2, "Jim Walters");
        message.phone = number;
        office_.emplace(test::ReadingOffice::Files{
            .users = {{"Ann"}}, .messages = {message}, .counter = test::CounterFile(2)});
        test::WriteFileBytes(office_->Path() / "phone.dat", test::Phone{'S', "Smith", "", number}.Record());
        test::WriteFileBytes(office_->Path() / "dial.cfg", dial);
    }

    // The dialog with the number, as the user has it in front of him.
    ui::Dialog* Open(From from)
    {
        if (from == From::kReader) {
            auto* reader =
                ui::OpenDialog<MessageReaderDialog>(office_->Store(), ReaderState{"Ann", 1, "", false});
            EXPECT_EQ(reader->MessageOnShow(), 2);
            return reader;
        }
        auto* book = ui::OpenDialog<PhoneBookDialog>(office_->Store());
        Click(*book, PhoneBookDialog::kIdLetterA + ('S' - 'A'));
        test::ClickLine(*book, PhoneBookDialog::kIdEntries, 0);
        return book;
    }

    // The phone book asks before it dials: Yes. Queued before the boxes of the dial itself.
    static void SayYesToTheQuestion(From from, ModalAnswers& answers)
    {
        if (from == From::kPhoneBook) {
            answers.PressInBox(QMessageBox::Yes);
        }
    }
    static void PressDial(ui::Dialog& dialog, From from)
    {
        Click(dialog, from == From::kReader ? MessageReaderDialog::kIdDial : PhoneBookDialog::kIdDial);
    }

    Bytes DialFile() const { return test::ReadFileBytes(office_->Path() / "dial.cfg"); }

    std::optional<test::ReadingOffice> office_;
};

// A number as stored, and the link the phone app must be given; an empty link means a
// box that refuses the number, whose text then holds `named`.
struct LinkCase {
    std::string name;
    std::string dialString;
    std::string number;
    std::string link;
    std::string named;
};

class LinkFor : public PhoneAppTest, public ::testing::WithParamInterface<std::tuple<From, LinkCase>> {};

TEST_P(LinkFor, ThePhoneAppIsGivenExactlyTheLinkOrTheNumberIsRefused)
{
    const auto& [from, c] = GetParam();
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp());
    const Bytes dial = DialRecord("Phon", "2400", c.dialString);
    Start(c.number, dial);
    ui::Dialog* dialog = Open(from);

    ModalAnswers answers;
    SayYesToTheQuestion(from, answers);
    if (!c.link.empty()) {
        PressDial(*dialog, from);
        EXPECT_EQ(desktop.LinksWaitedFor(), c.link + "\n");
        EXPECT_TRUE(answers.AllUsed());
    } else {
        const auto refused = answers.PressInBox(QMessageBox::Ok);
        PressDial(*dialog, from);
        ExpectDialBox(*refused);
        EXPECT_TRUE(Contains(refused->text, c.named)) << refused->text.toStdString();
        EXPECT_FALSE(desktop.XdgOpenRan(kNothingComesMs));
    }
    EXPECT_EQ(DialFile(), dial);
}

// The message and phone book fields hold 15 characters, or 16 when another program filled
// them to the last byte: the longest number a record can carry.
const LinkCase kLinkCases[] = {
    {"Spaces", "ATM1DT", "555 0134", "tel:5550134", ""},
    {"DashesDotsAndParentheses", "ATM1DT", "(555) 01.34-56", "tel:555013456", ""},
    {"LeadingPlusKeptAndNoOutsideLine", "9", "+44 20 7946 095", "tel:+44207946095", ""},
    {"Extension", "ATM1DT", "555-0134 x12", "tel:5550134;ext=12", ""},
    {"ExtensionSpelledExt", "ATM1DT", "5550134 ext.7", "tel:5550134;ext=7", ""},
    {"StarAndHash", "ATM1DT", "*67 555#", "tel:*67555%23", ""},
    {"OutsideLineDigitInFront", "9", "555 0134", "tel:95550134", ""},
    {"ModemCommandNotInFront", "ATDT", "5550134", "tel:5550134", ""},
    {"ControlBytesLeftOut", "ATM1DT", "555\r\n01\x1B" "34\x7F", "tel:5550134", ""},
    {"SixteenCharacters", "9", "1-800-555-0199 4", "tel:9180055501994", ""},
    {"Letters", "ATM1DT", "555-CALL", "", "\"555-CALL\""},
    {"EightBitBytes", "ATM1DT", "555\xE9" "0134", "", "\"555\xC3\xA9" "0134\""},
    {"PlusInside", "ATM1DT", "555+0134", "", "\"555+0134\""},
    {"Empty", "9", "", "", "There is no number to dial."},
    {"OnlySeparators", "ATM1DT", " - ", "", "There is no number to dial."},
};

INSTANTIATE_TEST_SUITE_P(Reader, LinkFor, ::testing::Combine(::testing::Values(From::kReader), ::testing::ValuesIn(kLinkCases)),
                         [](const auto& info) { return std::get<1>(info.param).name; });
INSTANTIATE_TEST_SUITE_P(PhoneBook, LinkFor,
                         ::testing::Combine(::testing::Values(From::kPhoneBook), ::testing::ValuesIn(kLinkCases)),
                         [](const auto& info) { return std::get<1>(info.param).name; });

class EitherDialog : public PhoneAppTest, public ::testing::WithParamInterface<From> {};

std::string FromName(const ::testing::TestParamInfo<From>& info)
{
    return info.param == From::kReader ? "Reader" : "PhoneBook";
}

// No app takes tel: links: the box says so and what to do, and nothing is handed on.
TEST_P(EitherDialog, WithoutAPhoneAppTheBoxSaysWhatToInstall)
{
    PhoneDesktop desktop;
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* dialog = Open(GetParam());

    ModalAnswers answers;
    SayYesToTheQuestion(GetParam(), answers);
    const auto box = answers.PressInBox(QMessageBox::Ok);
    PressDial(*dialog, GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 20000)) << "no box came";

    ExpectDialBox(*box);
    EXPECT_TRUE(Contains(box->text, kNoApp)) << box->text.toStdString();
    for (const char* named : {"GNOME Calls (package gnome-calls) with a modem or a VoIP", "KDE Connect",
                              "\n    xdg-mime default org.gnome.Calls.desktop x-scheme-handler/tel\n",
                              "Linphone takes tel: links but dials none of them.", kChooseModem.c_str()}) {
        EXPECT_TRUE(Contains(box->text, named)) << named;
    }
    EXPECT_FALSE(desktop.XdgOpenRan(kNothingComesMs));
}

// The desktop cannot be asked: the box says why, and nothing is handed on.
TEST_P(EitherDialog, WithoutXdgMimeTheBoxSaysTheDesktopCouldNotTell)
{
    PhoneDesktop desktop({.xdgMime = false});
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* dialog = Open(GetParam());

    ModalAnswers answers;
    SayYesToTheQuestion(GetParam(), answers);
    const auto box = answers.PressInBox(QMessageBox::Ok);
    PressDial(*dialog, GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 20000)) << "no box came";

    ExpectDialBox(*box);
    EXPECT_TRUE(Contains(box->text, "xdg-mime (package xdg-utils) could not be run.")) << box->text.toStdString();
    EXPECT_TRUE(Contains(box->text, kChooseModem));
    EXPECT_FALSE(desktop.XdgOpenRan(kNothingComesMs));
}

// The desktop names an app but cannot hand the link on (no xdg-open): the open fails, and
// a box says so instead of nothing happening.
TEST_P(EitherDialog, AHandOverThatFailsGetsABox)
{
    PhoneDesktop desktop({.xdgOpen = false});
    ASSERT_TRUE(desktop.InstallPhoneApp());
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* dialog = Open(GetParam());

    ModalAnswers answers;
    SayYesToTheQuestion(GetParam(), answers);
    const auto box = answers.PressInBox(QMessageBox::Ok);
    PressDial(*dialog, GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 20000)) << "no box came";

    ExpectDialBox(*box);
    EXPECT_TRUE(Contains(box->text, "The desktop did not hand tel:5550134 to a phone app: xdg-open (package xdg-utils) "
                                    "could not be run."))
        << box->text.toStdString();
    EXPECT_TRUE(Contains(box->text, kChooseModem));
    EXPECT_EQ(desktop.LinksWaitedFor(kNothingComesMs), "");
}

// COM1 and COM2 still dial through the modem, byte for byte, with a phone app registered
// that is given nothing.
TEST_P(EitherDialog, ComOneAndComTwoStillDialTheModem)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp());
    for (const char* port : {"COM1", "COM2"}) {
        SCOPED_TRACE(port);
        test::PtyModem modem;
        ::setenv(("TELVARA_" + std::string(port)).c_str(), modem.Device().c_str(), 1);
        Start("555 0134", DialRecord(port, "9600", "ATM1DT"));
        ui::Dialog* dialog = Open(GetParam());

        ModalAnswers answers;
        SayYesToTheQuestion(GetParam(), answers);
        std::string beforeHangUp;
        const auto dialing = answers.Then([&](QWidget* window) {
            beforeHangUp = modem.Received();
            qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
        });
        PressDial(*dialog, GetParam());

        EXPECT_EQ(dialing->text.toStdString(), "Dialing, Hit \"OK\" to hangup");
        EXPECT_EQ(beforeHangUp, "ATM1DT555 0134\r\n");
        EXPECT_EQ(modem.Received(), "ATH0\r\n");
        ::setenv(("TELVARA_" + std::string(port)).c_str(), "/nonexistent/telvara-test-port", 1);
        test::CloseAllDialogs();
    }
    EXPECT_FALSE(desktop.XdgOpenRan(kNothingComesMs));
}

INSTANTIATE_TEST_SUITE_P(Table, EitherDialog, ::testing::Values(From::kReader, From::kPhoneBook), FromName);

// dial.cfg is read under the folder's hold: while another desk holds the folder, the
// Folder Busy box comes and nothing is handed on.
TEST_F(PhoneAppTest, ABusyFolderHandsNothingOn)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp());
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* reader = Open(From::kReader);
    {
        test::ExclusiveAtAnotherDesk other;
        ModalAnswers answers;
        const auto busy = answers.PressInBox(QMessageBox::Ok);
        Click(*reader, MessageReaderDialog::kIdDial);
        EXPECT_EQ(busy->caption.toStdString(), "Folder Busy");
    }
    EXPECT_FALSE(desktop.XdgOpenRan(kNothingComesMs));
}

// While the desktop is asked, the window goes on working and the folder is free for other
// desks; the link follows the answer.
TEST_F(PhoneAppTest, NothingWaitsOrHoldsTheFolderWhileTheDesktopIsAsked)
{
    PhoneDesktop desktop({.queryDelaySeconds = 2});
    ASSERT_TRUE(desktop.InstallPhoneApp());
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    auto* reader = static_cast<MessageReaderDialog*>(Open(From::kReader));

    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_FALSE(desktop.XdgOpenRan(0)) << "the Dial button waited for the desktop's answer";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(reader->isEnabled());
    {
        test::ExclusiveAtAnotherDesk other;
    }
    EXPECT_EQ(desktop.LinksWaitedFor(), "tel:5550134\n");
    test::ExclusiveAtAnotherDesk afterwards;
}

// A desktop that does not answer is not waited for past the time-out: a box says so, and
// nothing is handed on.
TEST_F(PhoneAppTest, ADesktopThatDoesNotAnswerGetsABoxAfterTheTimeOut)
{
    PhoneDesktop desktop({.queryDelaySeconds = 60});
    ASSERT_TRUE(desktop.InstallPhoneApp());
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* reader = Open(From::kReader);

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    Click(*reader, MessageReaderDialog::kIdDial);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 3 * PhoneAppDialer::kQueryTimeoutMs)) << "no box came";

    ExpectDialBox(*box);
    EXPECT_TRUE(Contains(box->text, "xdg-mime did not answer in time.")) << box->text.toStdString();
    EXPECT_TRUE(Contains(box->text, kChooseModem));
    EXPECT_FALSE(desktop.XdgOpenRan(kNothingComesMs));
}

// A reader closed while the desktop is asked ends the question: no box, nothing handed on.
TEST_F(PhoneAppTest, ClosingTheWindowWhileTheDesktopIsAskedEndsTheCall)
{
    PhoneDesktop desktop({.queryDelaySeconds = 2});
    ASSERT_TRUE(desktop.InstallPhoneApp());
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* reader = Open(From::kReader);

    test::EveryBoxAnswered boxes;
    Click(*reader, MessageReaderDialog::kIdDial);
    reader->CloseWindow(ui::kIdCancel);
    test::Settle();

    EXPECT_FALSE(desktop.XdgOpenRan(4000));
    EXPECT_TRUE(boxes.seen.empty());
}

// The item chosen in Settings is what Dial goes by: Phone app, OK, and the next Dial in an
// open reader goes to the phone app; COM1 again, and it goes to the modem.
TEST_F(PhoneAppTest, SettingsChoosesTheRouteForTheNextDial)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp());
    Start("555 0134", DialRecord("COM1", "2400", "9"));
    ui::Dialog* reader = Open(From::kReader);

    auto* setup = ui::OpenDialog<SetupDialog>(office_->Store());
    auto* ports = test::ControlOf<QComboBox>(*setup, SetupDialog::kIdPort);
    ports->setCurrentIndex(ports->findText("Phone app"));
    Click(*setup, SetupDialog::kIdOk);
    EXPECT_EQ(DialFile(), DialRecord("Phon", "2400", "9"));

    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_EQ(desktop.LinksWaitedFor(), "tel:95550134\n");
}

// A registered app whose program cannot be started, or that fails at once: xdg-open's
// status says so, and the box names the app and what to do instead.
struct BrokenApp {
    std::string name;
    PhoneDesktop::PhoneApp app;
};

class BrokenPhoneApp : public PhoneAppTest, public ::testing::WithParamInterface<BrokenApp> {};

TEST_P(BrokenPhoneApp, GetsABoxThatNamesIt)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp(GetParam().app));
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* reader = Open(From::kReader);

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 20000));

    ExpectDialBox(*box);
    EXPECT_TRUE(Contains(box->text, "The phone app telvara-test-phone.desktop could not be started for tel:5550134 "
                                    "(xdg-open ended with status 4)."))
        << box->text.toStdString();
    EXPECT_TRUE(Contains(box->text, kChooseModem));
    EXPECT_TRUE(desktop.XdgOpenRan(0));
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenPhoneApp,
                         ::testing::Values(BrokenApp{"ProgramMissing", {.programMissing = true}},
                                           BrokenApp{"ProgramFailsAtOnce", {.exitCode = 1}}),
                         [](const auto& info) { return info.param.name; });

// Outside a desktop environment xdg-open runs the app and ends with it: an app still
// running when the wait for the opener ends has the link, the window is usable all the
// while, and the status the app ends with later brings no box.
TEST_F(PhoneAppTest, AnAppThatStaysRunningHasTheLinkAndNoBoxComes)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp({.runSeconds = kSchemeOpenWaitMs / 1000 + 2, .exitCode = 1}));
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    auto* reader = static_cast<MessageReaderDialog*>(Open(From::kReader));

    test::EveryBoxAnswered boxes;
    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_EQ(desktop.LinksWaitedFor(), "tel:5550134\n");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(reader->isEnabled());
    // Past the wait, and past the app's end.
    QTest::qWait(kSchemeOpenWaitMs + 4000);
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// A reader closed while xdg-open still runs leaves the app to its start: it has the link,
// and the failure it ends with brings no box to a window that is gone.
TEST_F(PhoneAppTest, ClosingTheWindowWhileTheAppStartsLeavesItAlone)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp({.runSeconds = 2, .exitCode = 1}));
    Start("555 0134", DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* reader = Open(From::kReader);

    test::EveryBoxAnswered boxes;
    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_EQ(desktop.LinksWaitedFor(), "tel:5550134\n");
    reader->CloseWindow(ui::kIdCancel);
    QTest::qWait(4000);
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// The app GNOME Calls registers as: its links carry the extension after a pause, which it
// dials, in place of the ;ext= it refuses. Any other app is given ;ext= (the link table above).
struct AppLinkCase {
    std::string name;
    std::string number;
    std::string link;
};

class GnomeCallsLink : public PhoneAppTest, public ::testing::WithParamInterface<AppLinkCase> {};

TEST_P(GnomeCallsLink, TheExtensionComesAfterAPause)
{
    PhoneDesktop desktop;
    ASSERT_TRUE(desktop.InstallPhoneApp({.desktopFile = "org.gnome.Calls.desktop"}));
    Start(GetParam().number, DialRecord("Phon", "2400", "9"));
    ui::Dialog* reader = Open(From::kReader);

    test::EveryBoxAnswered boxes;
    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_EQ(desktop.LinksWaitedFor(), GetParam().link + "\n");
    test::Settle();
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

const AppLinkCase kGnomeCallsLinks[] = {
    {"Extension", "555-0134 x12", "tel:95550134,12"},
    {"ExtSpelledOut", "555 0134 ext.7", "tel:95550134,7"},
    {"Global", "+44 20 7946 x7", "tel:+44207946,7"},
    {"NoExtension", "555 0134", "tel:95550134"},
};

INSTANTIATE_TEST_SUITE_P(Table, GnomeCallsLink, ::testing::ValuesIn(kGnomeCallsLinks),
                         [](const auto& info) { return info.param.name; });

// The real GNOME Calls, with its dummy origin, as the desktop's app for tel: links: the
// number it dials is the one the reader shows, the extension after a pause.
class RealGnomeCalls : public PhoneAppTest, public ::testing::WithParamInterface<AppLinkCase> {};

TEST_P(RealGnomeCalls, DialsTheNumber)
{
    test::GnomeCalls calls;
    if (calls.Problem()) {
        GTEST_SKIP() << "GNOME Calls cannot run here: " << *calls.Problem();
    }
    PhoneDesktop desktop;
    if (const std::optional<std::string> why = desktop.InstallGnomeCalls()) {
        GTEST_SKIP() << *why;
    }
    Start(GetParam().number, DialRecord("Phon", "2400", "ATM1DT"));
    ui::Dialog* reader = Open(From::kReader);

    test::EveryBoxAnswered boxes;
    Click(*reader, MessageReaderDialog::kIdDial);
    EXPECT_EQ(calls.FirstCallWaitedFor(30000), GetParam().link);
    EXPECT_TRUE(desktop.XdgOpenRan(0));
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// What GNOME Calls shows as the call's number.
const AppLinkCase kRealGnomeCalls[] = {
    {"Local", "555 0134", "5550134"},
    {"Extension", "555-0134 x12", "5550134,12"},
    {"Global", "+44 20 7946 095", "+44207946095"},
    {"GlobalWithExtension", "+44 20 7946 x7", "+44207946,7"},
};

INSTANTIATE_TEST_SUITE_P(Table, RealGnomeCalls, ::testing::ValuesIn(kRealGnomeCalls),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace telvara
