#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The serial port as the dialer uses it: open a port by its name, apply a line state built
// from a settings text, write, close. Results follow the dialer's rules: a port id of 0 or
// more, or a negative value; 0 or a negative value from applying the state and closing.
// Every port is opened for raw bytes: nothing is added to or translated in what is written.
namespace telvara::comm {

// The negative results, one per reason, so that a failure can be told apart when traced.
inline constexpr int kNoDevice = -1;    // the port name stands for no device, or it is absent
inline constexpr int kInUse = -2;       // this program holds the device open already
inline constexpr int kOpenFailed = -3;  // the system or the port's lock refused the open
inline constexpr int kNotOpen = -4;     // no open port has the id
inline constexpr int kRefused = -5;     // the line refused the state
inline constexpr int kLineFailed = -6;  // the bytes could not be sent
inline constexpr int kUnreadable = -7;  // the settings text is not one

// The device a port name stands for: "COM1" is /dev/ttyS0 and "COM2" /dev/ttyS1 unless
// the environment variable TELVARA_COM1 or TELVARA_COM2 names another device. Any other
// name stands for no device, so that a stored setting can never name a path.
std::optional<std::string> DeviceOfPort(std::string_view port);

// The line state a settings text such as "COM1:2400,n,8,1" asks for.
struct DCB {
    std::uint8_t Id = 0;        // the open port the state is for
    std::int32_t baudRate = 0;  // 0 until a settings text has been read
    char parity = 0;            // 'n', 'o', 'e', 'm' or 's'
    int dataBits = 0;           // 5 to 8
    int stopBits = 0;           // 1, 2, or 15 for one and a half
};

// Opens the device of the port name for reading and writing with queues of the given
// sizes. Negative when the name stands for no device, the device is absent or cannot be
// opened, or the port is already open, in this program or in another one.
int OpenComm(std::string_view port, int receiveQueue, int transmitQueue);

// Fills the state from a settings text ("name:speed,parity,data bits,stop bits", the name
// part optional). 0 when read; negative when the text is not one, and the state is then
// left with speed 0, which no port accepts. Id is not touched.
int BuildCommDCB(std::string_view settings, DCB& dcb);

// Applies the state to the port of its Id. 0 when applied; negative when the port is not
// open or the line refuses any part of the state.
int SetCommState(const DCB& dcb);

// Writes the bytes to the port and returns once they have left it: the count written, or
// negative when the port is not open, the line failed, or the bytes had not left within
// the time-out. While it waits the event loop runs, so every other window keeps working:
// the caller keeps its own window from taking input meanwhile.
int WriteComm(int id, std::string_view bytes);

// The system's description of why the last WriteComm that failed did so.
std::string WriteFailure();

// Closes the port, and discards what could not be sent. 0 when the port was open and
// everything written had gone out; negative when it was not open or the line failed.
int CloseComm(int id);

}  // namespace telvara::comm
