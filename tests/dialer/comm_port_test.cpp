/*
 * Tests the port layer from name to line: which device a port name gives, how a settings text
 * fills a DCB, and what open, write and close do on a pseudo-terminal. The first two are tables
 * run through one parameterised test each; the last uses a fixture that points COM1 at the
 * pseudo-terminal. TELVARA_COM1 and TELVARA_COM2 are state of the whole process, so whatever a
 * test sets has to be unset again before the next one runs. An id from OpenComm is valid only
 * until CloseComm, and the tests check both sides of that limit.
 */
#include "comm_port.h"

#include "dialer_test_support.h"

#include <QProcess>

#include <filesystem>

namespace telvara::test {
namespace {

using comm::DCB;

// Which device each port name stands for, with and without the environment's say.
struct DeviceCase {
    std::string name;
    std::string port;
    const char* com1;  // nullptr: TELVARA_COM1 unset
    const char* com2;
    // nullopt: the name stands for no device, whatever the variables say.
    std::optional<std::string> device;
};

class PortDevice : public ::testing::TestWithParam<DeviceCase> {
protected:
    ~PortDevice() override
    {
        ::unsetenv("TELVARA_COM1");
        ::unsetenv("TELVARA_COM2");
    }
};

TEST_P(PortDevice, IsTheSerialPortOrWhatTheEnvironmentNames)
{
    const DeviceCase& c = GetParam();
    // Both variables are put into a known state, so values inherited from the shell cannot change
    // a result. Setting them to different devices shows a mix-up: COM2 must then give
    // /dev/ttyACM0, not COM1's /dev/ttyUSB0.
    for (auto [variable, value] : {std::pair{"TELVARA_COM1", c.com1}, std::pair{"TELVARA_COM2", c.com2}}) {
        // Unset and empty are separate cases: "" is really set, and COM1 must still give
        // /dev/ttyS0.
        if (value != nullptr) {
            ::setenv(variable, value, 1);
        } else {
            ::unsetenv(variable);
        }
    }
    EXPECT_EQ(comm::DeviceOfPort(c.port), c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortDevice,
    ::testing::Values(DeviceCase{"Com1", "COM1", nullptr, nullptr, "/dev/ttyS0"},
                      DeviceCase{"Com2", "COM2", nullptr, nullptr, "/dev/ttyS1"},
                      DeviceCase{"Com1FromTheEnvironment", "COM1", "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyUSB0"},
                      DeviceCase{"Com2FromTheEnvironment", "COM2", "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyACM0"},
                      DeviceCase{"EmptyVariableKeepsTheSerialPort", "COM1", "", nullptr, "/dev/ttyS0"},
                      DeviceCase{"OtherPortName", "COM3", "/dev/ttyUSB0", "/dev/ttyACM0", std::nullopt},
                      DeviceCase{"LowerCase", "com1", "/dev/ttyUSB0", nullptr, std::nullopt},
                      DeviceCase{"Empty", "", "/dev/ttyUSB0", nullptr, std::nullopt},
                      DeviceCase{"APath", "/dev/ttyS0", nullptr, nullptr, std::nullopt},
                      DeviceCase{"TrailingBlank", "COM1 ", nullptr, nullptr, std::nullopt}),
    CaseName());

// What a settings text gives the state; one that cannot be read leaves speed 0 and the Id.
struct SettingsCase {
    std::string name;
    std::string text;
    bool read;
    std::int32_t baudRate;
    char parity;
    int dataBits;
    // One and a half is held as 15, while 1 and 2 stand for themselves.
    int stopBits;
};

class SettingsText : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsText, FillsTheState)
{
    const SettingsCase& c = GetParam();
    // No field starts at zero, so a failed read has to clear them: "COM1:fast,n,8,1" must turn
    // 1200, 'e', 7, 2 into zeros and keep Id 7.
    DCB state{.Id = 7, .baudRate = 1200, .parity = 'e', .dataBits = 7, .stopBits = 2};
    // Only the return value tells failure from success, since "COM1:0,n,8,1" is read and gives
    // speed 0 too.
    EXPECT_EQ(comm::BuildCommDCB(c.text, state) == 0, c.read);
    EXPECT_EQ(state.Id, 7);
    EXPECT_EQ(state.baudRate, c.baudRate);
    EXPECT_EQ(state.parity, c.parity);
    EXPECT_EQ(state.dataBits, c.dataBits);
    EXPECT_EQ(state.stopBits, c.stopBits);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsText,
                         ::testing::Values(SettingsCase{"Com1At2400", "COM1:2400,n,8,1", true, 2400, 'n', 8, 1},
                                           SettingsCase{"Com2At19200", "COM2:19200,n,8,1", true, 19200, 'n', 8, 1},
                                           SettingsCase{"WithoutName", "14400,n,8,1", true, 14400, 'n', 8, 1},
                                           SettingsCase{"EvenSevenTwo", "COM1:9600,e,7,2", true, 9600, 'e', 7, 2},
                                           SettingsCase{"OneAndAHalfStop", "COM1:9600,n,5,1.5", true, 9600, 'n', 5, 15},
                                           SettingsCase{"ZeroSpeedIsRead", "COM1:0,n,8,1", true, 0, 'n', 8, 1},
                                           SettingsCase{"EmptySpeed", "COM1:,n,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"WordSpeed", "COM1:fast,n,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"SpeedTooLarge", "COM1:99999999999,n,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"UnknownParity", "COM1:2400,x,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"NineDataBits", "COM1:2400,n,9,1", false, 0, 0, 0, 0},
                                           SettingsCase{"ThreeStopBits", "COM1:2400,n,8,3", false, 0, 0, 0, 0},
                                           SettingsCase{"FieldMissing", "COM1:2400,n,8", false, 0, 0, 0, 0},
                                           SettingsCase{"FieldTooMany", "COM1:2400,n,8,1,x", false, 0, 0, 0, 0},
                                           SettingsCase{"Empty", "", false, 0, 0, 0, 0}),
                         CaseName());

class CommPort : public ::testing::Test {
protected:
    // Members are built before this body runs, so the modem's device path already exists here.
    CommPort() { ::setenv("TELVARA_COM1", modem_.Device().c_str(), 1); }
    ~CommPort() override { ::unsetenv("TELVARA_COM1"); }

    TempFolder folder_;
    PtyModem modem_;
};

// This program's own list refuses a second open of a device it holds, under any name for
// it; running as root, the system's exclusive open would not.
TEST_F(CommPort, ADeviceOpenHereIsNotOpenedAgainUnderAnyName)
{
    const int id = comm::OpenComm("COM1", 1024, 1024);
    ASSERT_GE(id, 0);
    EXPECT_EQ(comm::OpenComm("COM1", 1024, 1024), comm::kInUse);
    // The link gives the same device a different path, so comparing path texts would not be enough
    // to refuse it.
    std::filesystem::create_symlink(modem_.Device(), folder_.Path() / "modem");
    ::setenv("TELVARA_COM2", (folder_.Path() / "modem").c_str(), 1);
    EXPECT_EQ(comm::OpenComm("COM2", 1024, 1024), comm::kInUse);
    ::unsetenv("TELVARA_COM2");

    EXPECT_EQ(comm::CloseComm(id), 0);
    // Opening again shows that the close took the device off the list.
    const int again = comm::OpenComm("COM1", 1024, 1024);
    EXPECT_GE(again, 0);
    EXPECT_EQ(comm::CloseComm(again), 0);
}

TEST_F(CommPort, APortNotOpenRefusesEveryCall)
{
    // Opening and closing first gives an id that was once valid, not an invented number.
    const int id = comm::OpenComm("COM1", 1024, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(comm::CloseComm(id), 0);
    EXPECT_EQ(comm::CloseComm(id), comm::kNotOpen);
    EXPECT_EQ(comm::WriteComm(id, "AT\r\n"), comm::kNotOpen);
    DCB state;
    ASSERT_EQ(comm::BuildCommDCB("COM1:2400,n,8,1", state), 0);
    // BuildCommDCB leaves Id alone, so the port has to be filled in by hand before SetCommState.
    state.Id = static_cast<std::uint8_t>(id);
    EXPECT_EQ(comm::SetCommState(state), comm::kNotOpen);
    EXPECT_EQ(modem_.Received(), "");
}

TEST_F(CommPort, AWriteIsOnTheLineWhenItReturns)
{
    const int id = comm::OpenComm("COM1", 1024, 1024);
    ASSERT_GE(id, 0);
    // The count covers the whole text: 4 for ATDT, 7 digits, and CR LF make 13.
    EXPECT_EQ(comm::WriteComm(id, "ATDT5551234\r\n"), 13);
    // Looked at before CloseComm, so the close cannot be what pushed the bytes out.
    EXPECT_EQ(modem_.Received(), "ATDT5551234\r\n");
    EXPECT_EQ(comm::CloseComm(id), 0);
}

// Another program holds the device through the port's lock file: refused, even for root.
TEST_F(CommPort, ADeviceHeldByAnotherProgramIsRefused)
{
    QProcess holder;
    holder.start(QString::fromLocal8Bit(PORT_HOLDER), {QString::fromStdString(modem_.Device())});
    // The holder reports once it has the port; trying earlier could win the race and open it.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "open");
    // Not kInUse, which is the answer for a device this program itself holds.
    EXPECT_EQ(comm::OpenComm("COM1", 1024, 1024), comm::kOpenFailed);
    // End of input lets the holder finish; the port is tried again only after it has exited.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));

    const int id = comm::OpenComm("COM1", 1024, 1024);
    EXPECT_GE(id, 0);
    EXPECT_EQ(comm::CloseComm(id), 0);
}

}  // namespace
}  // namespace telvara::test
