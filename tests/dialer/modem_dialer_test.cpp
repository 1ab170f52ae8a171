#include "dialer_test_support.h"

#include "dialog_driver.h"
#include "io_error.h"
#include "modal_answer.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace telvara::test {
namespace {

const QString kModemError = "Modem not detected. Check Comm port settings.";
const QString kDialing = "Dialing, Hit \"OK\" to hangup";
const std::string kHangUp = "ATH0\r\n";

// What the line had carried, and how it was set, at the moment each message box showed,
// before the box ran a single event: what a box's wait sends would come too late.
class LineAtEachBox : public QObject {
public:
    explicit LineAtEachBox(PtyModem& modem) : modem_(modem) { QCoreApplication::instance()->installEventFilter(this); }
    ~LineAtEachBox() override { QCoreApplication::instance()->removeEventFilter(this); }

    struct Seen {
        std::string received;
        termios settings{};
        LineSpeeds speeds;
    };
    std::vector<Seen> boxes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
            boxes.push_back({modem_.Received(), modem_.Settings(), modem_.Speeds()});
        }
        return false;
    }

private:
    PtyModem& modem_;
};

void ExpectBox(const ModalSeen& seen, const QString& text, const QString& caption)
{
    EXPECT_TRUE(seen.seen) << caption.toStdString() << " box never came up";
    EXPECT_EQ(seen.text.toStdString(), text.toStdString());
    EXPECT_EQ(seen.caption.toStdString(), caption.toStdString());
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(seen.ownerModalOnly);
}

// Raw bytes out, 8 data bits, no parity, one stop bit, no flow control.
void ExpectLineFor(const LineAtEachBox::Seen& during, unsigned speed)
{
    EXPECT_EQ(during.speeds.output, speed);
    EXPECT_EQ(during.speeds.input, speed);
    EXPECT_EQ(during.settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(during.settings.c_cflag & PARENB, 0u);
    EXPECT_EQ(during.settings.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(during.settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(during.settings.c_oflag & OPOST, 0u) << "output is processed, not raw";
}

// Each speed on each port: the dial command in one piece before the Dialing box shows,
// the line set as asked while it is up, and the hang-up once OK is pressed.
struct LineCase {
    std::string name;
    std::string port;
    std::string baudRate;
    unsigned speed;
};

class DialLine : public DialerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DialLine, SendsTheDialCommandThenTheHangUpAtTheStoredSpeed)
{
    const LineCase& c = GetParam();
    PointPortAt(c.port, modem_.Device());
    const Bytes dial = DialRecord(c.port, c.baudRate, "ATDT");
    Start(dial);
    CallerDialog caller(store_, "555-1234");
    caller.show();

    LineAtEachBox line(modem_);
    ModalAnswers answers;
    auto dialing = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);

    ExpectBox(*dialing, kDialing, "Dial");
    ASSERT_EQ(line.boxes.size(), 1u);
    EXPECT_EQ(line.boxes[0].received, "ATDT555-1234\r\n");
    ExpectLineFor(line.boxes[0], c.speed);
    EXPECT_EQ(modem_.Received(), kHangUp);
    EXPECT_EQ(DialFile(), dial);
}

INSTANTIATE_TEST_SUITE_P(Table, DialLine,
                         ::testing::Values(LineCase{"Com1At2400", "COM1", "2400", 2400},
                                           LineCase{"Com1At9600", "COM1", "9600", 9600},
                                           LineCase{"Com1At14400", "COM1", "14400", 14400},
                                           LineCase{"Com1At19200", "COM1", "19200", 19200},
                                           LineCase{"Com2At2400", "COM2", "2400", 2400},
                                           LineCase{"Com2At9600", "COM2", "9600", 9600},
                                           LineCase{"Com2At14400", "COM2", "14400", 14400},
                                           LineCase{"Com2At19200", "COM2", "19200", 19200}),
                         CaseName());

// The number goes out as it stands, between the prefix and CR LF.
struct NumberCase {
    std::string name;
    std::string prefix;
    std::string number;
};

// A call from a caller dialog with the prefix in dial.cfg, hung up at the Dialing box.
class DialCommandTest : public DialerTest {
protected:
    // What the line had received when the Dialing box came up; the hang-up must follow.
    std::string DialCommandFor(const std::string& prefix, const std::string& number)
    {
        PointPortAt("COM1", modem_.Device());
        Start(DialRecord("COM1", "9600", prefix));
        CallerDialog caller(store_, number);
        caller.show();

        LineAtEachBox line(modem_);
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);
        Click(caller, CallerDialog::kIdDial);

        EXPECT_EQ(modem_.Received(), kHangUp);
        EXPECT_EQ(line.boxes.size(), 1u);
        return line.boxes.empty() ? std::string() : line.boxes[0].received;
    }
};

class DialNumber : public DialCommandTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(DialNumber, IsSentUnchangedAfterThePrefix)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(DialCommandFor(c.prefix, c.number), c.prefix + c.number + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialNumber,
    ::testing::Values(NumberCase{"SpacesAndPunctuation", "ATDT", "(555) 123-4567, x12#*"},
                      NumberCase{"Empty", "ATM1DT", ""},
                      NumberCase{"NineteenCharacters", "ATDT", "9,1-800-555-0199 42"},
                      NumberCase{"EightBitCharacters", "ATDT", "555\xE9\x80\xFF" "1"},
                      NumberCase{"FifteenCharacterPrefix", "AT&F1E0V1X4M1DT", "5551234"}),
    CaseName());

// Control bytes that another program stored in the number or the prefix would be further
// commands to the modem: they are left out, and every other byte goes as it stands.
struct ControlCase {
    std::string name;
    std::string prefix;
    std::string number;
    std::string sent;
};

class ControlBytes : public DialCommandTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlBytes, AreLeftOutOfTheDialCommand)
{
    const ControlCase& c = GetParam();
    EXPECT_EQ(DialCommandFor(c.prefix, c.number), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlBytes,
    ::testing::Values(ControlCase{"AutoAnswerAfterCarriageReturnAndLineFeed", "ATDT", "5\r\nATS0=1", "ATDT5ATS0=1\r\n"},
                      ControlCase{"EscapeAndDeleteInTheNumber", "ATDT", "\x1B" "555\x7F" "1", "ATDT5551\r\n"},
                      ControlCase{"FirstAndLastControlBytes", "ATDT", "\x01" "5\x1F" "5\t", "ATDT55\r\n"},
                      ControlCase{"BlankTildeAndEightBitKept", "ATDT", " ~\x80\xA0\xFF", "ATDT ~\x80\xA0\xFF\r\n"},
                      ControlCase{"InThePrefix", "AT\r\nDT\x1B", "5551234", "ATDT5551234\r\n"},
                      ControlCase{"NothingButControlBytes", "\r\n", "\r\n\x03", "\r\n"}),
    CaseName());

// A port that stands for no device, or for one that cannot be opened: the Open box, and
// nothing reaches any line. Both names point at the modem unless the case says otherwise,
// so a port text wrongly taken for COM1 or COM2 would show on it.
struct AbsentCase {
    std::string name;
    std::string port;
    std::string com1Device;  // empty: the modem
};

class AbsentPort : public DialerTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(AbsentPort, ShowsTheOpenBoxAndSendsNothing)
{
    const AbsentCase& c = GetParam();
    PointPortAt("COM1", c.com1Device.empty() ? modem_.Device() : c.com1Device);
    PointPortAt("COM2", modem_.Device());
    Start(DialRecord(c.port, "2400", "ATDT"));
    CallerDialog caller(store_, "5551234");
    caller.show();

    ModalAnswers answers;
    auto open = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);

    ExpectBox(*open, kModemError, "Open");
    EXPECT_EQ(modem_.Received(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, AbsentPort,
                         ::testing::Values(AbsentCase{"MissingDevice", "COM1", "/dev/telvara-no-such-device"},
                                           AbsentCase{"NotASerialLine", "COM1", "/dev/null"},
                                           AbsentCase{"UnknownPortName", "COM3", ""},
                                           AbsentCase{"LowerCasePortName", "com1", ""},
                                           AbsentCase{"EmptyPortName", "", ""},
                                           AbsentCase{"PortNamePrefix", "COM", ""}),
                         CaseName());

// A second dial from another window while the first call is up: that window gets the Open
// box and sends nothing, and the first call goes on undisturbed.
TEST_F(DialerTest, ASecondDialWhileACallIsUpGetsTheOpenBox)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog first(store_, "111");
    CallerDialog second(store_, "222");
    first.show();
    second.show();

    ModalAnswers answers;
    std::string firstCommand;
    std::string duringSecond;
    QWidget* openOwner = nullptr;
    auto dialing = answers.Then([&](QWidget* window) {
        firstCommand = modem_.Received();
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(window);
        // The second dial runs from the first box's own wait, as a user's click would.
        QTimer::singleShot(0, [&, box] {
            QTest::mouseClick(second.windowHandle(), Qt::LeftButton, {},
                              second.ControlWidget(CallerDialog::kIdDial)->geometry().center());
            duringSecond = modem_.Received();
            ASSERT_FALSE(box.isNull());
            box->button(QMessageBox::Ok)->click();
        });
    });
    auto open = answers.Then([&](QWidget* window) {
        openOwner = window->parentWidget();
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    Click(first, CallerDialog::kIdDial);

    ExpectBox(*dialing, kDialing, "Dial");
    ExpectBox(*open, kModemError, "Open");
    EXPECT_EQ(openOwner, &second);
    EXPECT_EQ(firstCommand, "ATDT111\r\n");
    EXPECT_EQ(duringSecond, "");
    EXPECT_EQ(modem_.Received(), kHangUp);
}

// Another program holding the port (through the port's lock file, which holds even for
// root, and the system's exclusive open) gives the Open box; once that program has gone,
// even killed and so leaving its lock file behind, dialling works.
TEST_F(DialerTest, APortHeldByAnotherProgramGetsTheOpenBoxUntilItGoes)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog caller(store_, "5551234");
    caller.show();

    QProcess holder;
    holder.start(QString::fromLocal8Bit(PORT_HOLDER), {QString::fromStdString(modem_.Device())});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "open");
    {
        ModalAnswers answers;
        auto open = answers.PressInBox(QMessageBox::Ok);
        Click(caller, CallerDialog::kIdDial);
        ExpectBox(*open, kModemError, "Open");
        EXPECT_EQ(modem_.Received(), "");
    }

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    modem_.AllHoldersGone();
    {
        LineAtEachBox line(modem_);
        ModalAnswers answers;
        auto dialing = answers.PressInBox(QMessageBox::Ok);
        Click(caller, CallerDialog::kIdDial);
        ExpectBox(*dialing, kDialing, "Dial");
        ASSERT_EQ(line.boxes.size(), 1u);
        EXPECT_EQ(line.boxes[0].received, "ATDT5551234\r\n");
        EXPECT_EQ(modem_.Received(), kHangUp);
    }
}

// A speed the line refuses: the Set Comm State box, and the call still goes through on a
// raw line, dial command and hang-up alike.
struct RefusedCase {
    std::string name;
    std::string baudRate;
};

class RefusedState : public DialerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedState, ShowsItsBoxAndStillSendsBothCommands)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", GetParam().baudRate, "ATDT"));
    CallerDialog caller(store_, "5551234");
    caller.show();

    LineAtEachBox line(modem_);
    ModalAnswers answers;
    auto refused = answers.PressInBox(QMessageBox::Ok);
    auto dialing = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);

    ExpectBox(*refused, kModemError, "Set Comm State");
    ExpectBox(*dialing, kDialing, "Dial");
    // Nothing is sent before the state is applied; the dial command then goes out raw.
    ASSERT_EQ(line.boxes.size(), 2u);
    EXPECT_EQ(line.boxes[0].received, "");
    EXPECT_EQ(line.boxes[1].received, "ATDT5551234\r\n");
    EXPECT_EQ(line.boxes[1].settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(modem_.Received(), kHangUp);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedState,
                         ::testing::Values(RefusedCase{"Zero", "0"}, RefusedCase{"Empty", ""},
                                           RefusedCase{"NotANumber", "fast"}, RefusedCase{"Negative", "-2400"}),
                         CaseName());

// A write the line fails: the Write box with the system's reason takes the place of what
// would have come next, and the call ends there. Gone before the dial command, the modem
// is never reported as dialling; gone during the call, the hang-up is what fails.
struct FailedWriteCase {
    std::string name;
    std::string baudRate;      // "0": the Set Comm State box comes first, and the modem goes there
    bool goneBeforeDialing;
};

class FailedWrite : public DialerTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrite, ShowsTheWriteBoxWithTheSystemsReasonAndEndsTheCall)
{
    const FailedWriteCase& c = GetParam();
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", c.baudRate, "ATDT"));
    CallerDialog caller(store_, "5551234");
    caller.show();

    ModalAnswers answers;
    const auto unplugAndPressOk = [this](QWidget* window) {
        modem_.Unplug();
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    };
    auto before = answers.Then(unplugAndPressOk);
    auto write = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);

    if (c.goneBeforeDialing) {
        ExpectBox(*before, kModemError, "Set Comm State");
    } else {
        ExpectBox(*before, kDialing, "Dial");
    }
    ExpectBox(*write, QString::fromLocal8Bit(std::strerror(EIO)), "Write");
    EXPECT_TRUE(caller.isEnabled());
    EXPECT_TRUE(answers.AllUsed());
}

INSTANTIATE_TEST_SUITE_P(Table, FailedWrite,
                         ::testing::Values(FailedWriteCase{"TheDialCommand", "0", true},
                                           FailedWriteCase{"TheHangUp", "2400", false}),
                         CaseName());

// A window with a button of its own, to show that it answers while a call waits.
class OtherWindow : public ui::Dialog {
public:
    OtherWindow() : ui::Dialog("test_caller")
    {
        OnCommand(CallerDialog::kIdDial, [this] { ++presses; });
    }
    int presses = 0;
};

void PressWithTheMouse(ui::Dialog& dialog, int id)
{
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, dialog.ControlWidget(id)->geometry().center());
}

// While the dial command waits in the port for the line to take it, every other window
// answers at once; the calling window takes no input and does not close, and once the
// line takes the bytes the call goes on as ever.
TEST_F(DialerTest, OtherWindowsWorkWhileTheDialCommandWaitsToLeave)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    QPointer<CallerDialog> caller = ui::OpenDialog<CallerDialog>(store_, "5551234");
    OtherWindow other;
    other.show();
    modem_.HoldOutput();

    bool callerEnabledWhileWaiting = true;
    bool callerShownAfterClose = false;
    std::string sentWhileWaiting = "not looked at";
    QTimer::singleShot(200, [&] {
        callerEnabledWhileWaiting = caller->isEnabled();
        PressWithTheMouse(other, CallerDialog::kIdDial);
        PressWithTheMouse(*caller, CallerDialog::kIdDial);
        caller->close();
        callerShownAfterClose = !caller.isNull() && caller->isVisible();
        sentWhileWaiting = modem_.Received();
        modem_.ReleaseOutput();
    });
    LineAtEachBox line(modem_);
    ModalAnswers answers;
    int pressesBeforeDialing = -1;
    auto dialing = answers.Then([&](QWidget* window) {
        pressesBeforeDialing = other.presses;
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    Click(*caller, CallerDialog::kIdDial);

    ExpectBox(*dialing, kDialing, "Dial");
    EXPECT_EQ(pressesBeforeDialing, 1);
    EXPECT_FALSE(callerEnabledWhileWaiting);
    EXPECT_TRUE(callerShownAfterClose);
    EXPECT_EQ(sentWhileWaiting, "");
    ASSERT_EQ(line.boxes.size(), 1u);
    EXPECT_EQ(line.boxes[0].received, "ATDT5551234\r\n");
    EXPECT_EQ(modem_.Received(), kHangUp);
    ASSERT_FALSE(caller.isNull());
    EXPECT_TRUE(caller->isEnabled());
    caller->close();
    Settle();
    EXPECT_TRUE(caller.isNull());
}

// A second dial from another window while the first call's dial command waits: that
// window gets the Open box, and the first call goes on once the line takes its bytes.
TEST_F(DialerTest, ASecondDialWhileTheDialCommandWaitsGetsTheOpenBox)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog first(store_, "111");
    CallerDialog second(store_, "222");
    first.show();
    second.show();
    modem_.HoldOutput();

    QTimer::singleShot(200, [&] {
        PressWithTheMouse(second, CallerDialog::kIdDial);
        modem_.ReleaseOutput();
    });
    LineAtEachBox line(modem_);
    ModalAnswers answers;
    QWidget* openOwner = nullptr;
    auto open = answers.Then([&](QWidget* window) {
        openOwner = window->parentWidget();
        qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    auto dialing = answers.PressInBox(QMessageBox::Ok);
    Click(first, CallerDialog::kIdDial);

    ExpectBox(*open, kModemError, "Open");
    EXPECT_EQ(openOwner, &second);
    ExpectBox(*dialing, kDialing, "Dial");
    ASSERT_EQ(line.boxes.size(), 2u);
    EXPECT_EQ(line.boxes[1].received, "ATDT111\r\n");
    EXPECT_EQ(modem_.Received(), kHangUp);
    EXPECT_TRUE(first.isEnabled());
    EXPECT_TRUE(second.isEnabled());
}

// A line that never takes the dial command: after the time-out the Write box, no Dialing
// box, and nothing of the command reaches the line afterwards; the port is free again.
TEST_F(DialerTest, ADialCommandTheLineNeverTakesGivesTheWriteBoxAfterTheTimeOut)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog caller(store_, "5551234");
    caller.show();
    modem_.HoldOutput();

    ModalAnswers answers;
    auto write = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);

    ExpectBox(*write, QString::fromStdString(DescribeFailure(ETIMEDOUT)), "Write");
    EXPECT_TRUE(caller.isEnabled());
    modem_.ReleaseOutput();
    Settle();
    EXPECT_EQ(modem_.Received(), "");

    LineAtEachBox line(modem_);
    auto dialing = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);
    ExpectBox(*dialing, kDialing, "Dial");
    ASSERT_EQ(line.boxes.size(), 1u);
    EXPECT_EQ(line.boxes[0].received, "ATDT5551234\r\n");
    EXPECT_EQ(modem_.Received(), kHangUp);
}

// Before Setup was ever opened dial.cfg holds no whole record: the call uses the settings
// Setup would write, and leaves the file as it is.
struct NoSettingsCase {
    std::string name;
    Bytes dial;
};

class NoSettings : public DialerTest, public ::testing::WithParamInterface<NoSettingsCase> {};

TEST_P(NoSettings, DialsWithTheDefaultsAndWritesNothing)
{
    PointPortAt("COM1", modem_.Device());
    Start(GetParam().dial);
    CallerDialog caller(store_, "5551234");
    caller.show();

    LineAtEachBox line(modem_);
    ModalAnswers answers;
    auto dialing = answers.PressInBox(QMessageBox::Ok);
    Click(caller, CallerDialog::kIdDial);

    ExpectBox(*dialing, kDialing, "Dial");
    ASSERT_EQ(line.boxes.size(), 1u);
    EXPECT_EQ(line.boxes[0].received, "ATM1DT5551234\r\n");
    ExpectLineFor(line.boxes[0], 2400);
    EXPECT_EQ(modem_.Received(), kHangUp);
    EXPECT_EQ(DialFile(), GetParam().dial);
}

INSTANTIATE_TEST_SUITE_P(Table, NoSettings,
                         ::testing::Values(NoSettingsCase{"EmptyFile", {}},
                                           NoSettingsCase{"PartOfARecord", Bytes(10, 'x')}),
                         CaseName());

TEST_F(DialerTest, EachCallReadsTheSettingsAfresh)
{
    PointPortAt("COM2", modem_.Device());
    Start(DialRecord("COM2", "2400", "ATDT"));
    CallerDialog caller(store_, "5551234");
    caller.show();
    for (const char* prefix : {"ATDT", "ATDP"}) {
        WriteFileBytes(folder_.Path() / "dial.cfg", DialRecord("COM2", "2400", prefix));
        LineAtEachBox line(modem_);
        ModalAnswers answers;
        answers.PressInBox(QMessageBox::Ok);
        Click(caller, CallerDialog::kIdDial);
        ASSERT_EQ(line.boxes.size(), 1u);
        EXPECT_EQ(line.boxes[0].received, std::string(prefix) + "5551234\r\n");
        EXPECT_EQ(modem_.Received(), kHangUp);
    }
}

// The shared settings buffer may be used by another window while the caller's step waits
// for an answer: the call goes on with the settings it read.
TEST_F(DialerTest, TheCallKeepsTheSettingsItReadWhileTheCallersStepWaits)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog caller(store_, "");
    caller.show();

    LineAtEachBox line(modem_);
    ModalAnswers answers;
    answers.PressInBox(QMessageBox::Ok);
    Dialer(store_, caller).Dial([this] {
        store_.dial.SetPort("COM2");
        store_.dial.SetBaudRate("9600");
        store_.dial.SetDialPrefix("ATDP");
        return std::optional<std::string>("5551234");
    });

    ASSERT_EQ(line.boxes.size(), 1u);
    EXPECT_EQ(line.boxes[0].received, "ATDT5551234\r\n");
    EXPECT_EQ(line.boxes[0].speeds.output, 2400u);
    EXPECT_EQ(modem_.Received(), kHangUp);
}

// The caller's own step ends the call: no port is opened, nothing is sent, no box shows.
TEST_F(DialerTest, ACallEndedByTheCallersStepOpensNothing)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog caller(store_, "");
    bool asked = false;
    Dialer(store_, caller).Dial([&] {
        asked = true;
        return std::optional<std::string>();
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(modem_.Received(), "");
    // The port was left closed: the next call opens it.
    ModalAnswers answers;
    auto dialing = answers.PressInBox(QMessageBox::Ok);
    Dialer(store_, caller).Dial([] { return std::optional<std::string>("1"); });
    ExpectBox(*dialing, kDialing, "Dial");
}

// Reading dial.cfg follows the failure policy: a failed Open, Size or Read stops the
// program with its code before anything is sent or asked.
class SettingsReadFailure : public DialerTest, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsReadFailure, StopsTheProgramBeforeAnythingIsSent)
{
    PointPortAt("COM1", modem_.Device());
    Start(DialRecord("COM1", "2400", "ATDT"));
    CallerDialog caller(store_, "");
    bool asked = false;
    fault::FailOperation(GetParam(), EIO);
    try {
        Dialer(store_, caller).Dial([&] {
            asked = true;
            return std::optional<std::string>("1");
        });
        ADD_FAILURE() << "no stop";
    } catch (const Stopped& stop) {
        EXPECT_EQ(stop.code, EIO);
        EXPECT_EQ(stop.fileName, "dial.cfg");
    }
    EXPECT_FALSE(asked);
    EXPECT_EQ(modem_.Received(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsReadFailure, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Operation" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace telvara::test
