#include "comm_port.h"

#include "io_error.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <sys/ioctl.h>
#include <termios.h>

namespace telvara::comm {
namespace {

// Port ids fit the state's one-byte Id.
constexpr int kMaxPorts = 256;
// Bytes that have not left the port in this time count as not sent.
constexpr int kWriteTimeoutMs = 5000;
// How often the system's own output queue is looked at while bytes wait in it.
constexpr int kQueuePollMs = 10;

struct OpenPort {
    std::unique_ptr<QSerialPort> serial;
    std::string device;  // the device's real path, links resolved
};

// The ports this program holds open, by id.
std::map<int, OpenPort>& OpenPorts()
{
    static std::map<int, OpenPort> ports;
    return ports;
}

QSerialPort* SerialOf(int id)
{
    const auto found = OpenPorts().find(id);
    return found == OpenPorts().end() ? nullptr : found->second.serial.get();
}

bool HeldHere(const std::string& device)
{
    for (const auto& [id, open] : OpenPorts()) {
        if (open.device == device) {
            return true;
        }
    }
    return false;
}

int FreeId()
{
    for (int id = 0; id < kMaxPorts; ++id) {
        if (!OpenPorts().contains(id)) {
            return id;
        }
    }
    return -1;
}

template <class Number>
bool ReadNumber(std::string_view text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
        parts.push_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    parts.push_back(text);
    return parts;
}

std::optional<QSerialPort::Parity> ParityOf(char letter)
{
    switch (letter) {
    case 'n': return QSerialPort::NoParity;
    case 'o': return QSerialPort::OddParity;
    case 'e': return QSerialPort::EvenParity;
    case 'm': return QSerialPort::MarkParity;
    case 's': return QSerialPort::SpaceParity;
    default: return std::nullopt;
    }
}

std::optional<QSerialPort::DataBits> DataBitsOf(int bits)
{
    switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    case 8: return QSerialPort::Data8;
    default: return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> StopBitsOf(int bits)
{
    switch (bits) {
    case 1: return QSerialPort::OneStop;
    case 15: return QSerialPort::OneAndHalfStop;
    case 2: return QSerialPort::TwoStop;
    default: return std::nullopt;
    }
}

std::string& LastWriteFailure()
{
    static std::string reason;
    return reason;
}

int WriteFailed(std::string reason)
{
    LastWriteFailure() = std::move(reason);
    return kLineFailed;
}

// Whether the system still holds bytes for the line, or cannot tell.
bool SystemQueueHoldsBytes(const QSerialPort& serial)
{
    int queued = 0;
    return ::ioctl(static_cast<int>(serial.handle()), TIOCOUTQ, &queued) != 0 || queued > 0;
}

bool LeftThePort(const QSerialPort& serial)
{
    return serial.bytesToWrite() == 0 && !SystemQueueHoldsBytes(serial);
}

// Runs the event loop until what was written has left the port, the line fails, or the
// time-out ends the wait. Empty when the bytes went out; otherwise the reason.
std::optional<std::string> WaitUntilSent(QSerialPort& serial)
{
    QEventLoop loop;
    const auto quitWhenDone = [&] {
        if (serial.error() != QSerialPort::NoError || LeftThePort(serial)) {
            loop.quit();
        }
    };
    QObject::connect(&serial, &QSerialPort::bytesWritten, &loop, quitWhenDone);
    QObject::connect(&serial, &QSerialPort::errorOccurred, &loop, quitWhenDone);
    // The system's queue tells no one when it empties: it is looked at now and then.
    QTimer queue;
    QObject::connect(&queue, &QTimer::timeout, &loop, quitWhenDone);
    queue.start(kQueuePollMs);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(kWriteTimeoutMs);
    if (serial.error() == QSerialPort::NoError && !LeftThePort(serial)) {
        loop.exec();
    }
    // Judged by the port as it stands: a nested window's wait may have kept this loop
    // running past the moment that ended it.
    if (serial.error() != QSerialPort::NoError) {
        return serial.errorString().toStdString();
    }
    if (!LeftThePort(serial)) {
        return DescribeFailure(ETIMEDOUT);
    }
    return std::nullopt;
}

bool Drained(int descriptor)
{
    int result;
    do {
        result = ::tcdrain(descriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

std::optional<std::string> DeviceOfPort(std::string_view port)
{
    struct Known {
        std::string_view port;
        const char* variable;
        const char* device;
    };
    static constexpr Known kKnown[] = {
        {"COM1", "TELVARA_COM1", "/dev/ttyS0"},
        {"COM2", "TELVARA_COM2", "/dev/ttyS1"},
    };
    for (const Known& known : kKnown) {
        if (port == known.port) {
            const char* chosen = std::getenv(known.variable);
            return std::string(chosen != nullptr && *chosen != '\0' ? chosen : known.device);
        }
    }
    return std::nullopt;
}

// The transmit queue is the system's own: a write returns once the system has taken it.
int OpenComm(std::string_view port, int receiveQueue, int /*transmitQueue*/)
{
    const std::optional<std::string> device = DeviceOfPort(port);
    if (!device) {
        return kNoDevice;
    }
    std::error_code absent;
    const std::string path = std::filesystem::canonical(*device, absent).string();
    if (absent) {
        return kNoDevice;
    }
    // The system's exclusive open does not hold off a process running as root, so this
    // program keeps its own list rather than count on the lock file alone.
    if (HeldHere(path)) {
        return kInUse;
    }
    const int id = FreeId();
    if (id < 0) {
        return kInUse;
    }
    // Opening takes the port's lock file, which keeps out other programs that honour it,
    // and sets the line to raw bytes.
    auto serial = std::make_unique<QSerialPort>(QString::fromStdString(path));
    serial->setReadBufferSize(receiveQueue);
    if (!serial->open(QIODevice::ReadWrite)) {
        return kOpenFailed;
    }
    OpenPorts().emplace(id, OpenPort{std::move(serial), path});
    return id;
}

int BuildCommDCB(std::string_view settings, DCB& dcb)
{
    dcb = DCB{.Id = dcb.Id};
    if (const std::size_t colon = settings.find(':'); colon != std::string_view::npos) {
        settings.remove_prefix(colon + 1);
    }
    const std::vector<std::string_view> parts = SplitAtCommas(settings);
    if (parts.size() != 4) {
        return kUnreadable;
    }
    std::int32_t speed = 0;
    int dataBits = 0;
    int stopBits = 15;  // stays so for "1.5", one and a half
    if (!ReadNumber(parts[0], speed) || parts[1].size() != 1 || !ParityOf(parts[1][0]) ||
        !ReadNumber(parts[2], dataBits) || !DataBitsOf(dataBits) ||
        (parts[3] != "1.5" && !ReadNumber(parts[3], stopBits)) || !StopBitsOf(stopBits)) {
        return kUnreadable;
    }
    dcb.baudRate = speed;
    dcb.parity = parts[1][0];
    dcb.dataBits = dataBits;
    dcb.stopBits = stopBits;
    return 0;
}

int SetCommState(const DCB& dcb)
{
    QSerialPort* serial = SerialOf(dcb.Id);
    if (serial == nullptr) {
        return kNotOpen;
    }
    const auto parity = ParityOf(dcb.parity);
    const auto dataBits = DataBitsOf(dcb.dataBits);
    const auto stopBits = StopBitsOf(dcb.stopBits);
    // The speed goes first: the port itself refuses one it cannot set, 0 among them.
    const bool applied = serial->setBaudRate(dcb.baudRate) && parity && dataBits && stopBits &&
                         serial->setParity(*parity) && serial->setDataBits(*dataBits) &&
                         serial->setStopBits(*stopBits) && serial->setFlowControl(QSerialPort::NoFlowControl);
    return applied ? 0 : kRefused;
}

int WriteComm(int id, std::string_view bytes)
{
    QSerialPort* serial = SerialOf(id);
    if (serial == nullptr) {
        LastWriteFailure() = "The port is not open.";
        return kNotOpen;
    }
    // Only a failure of this write counts, not a state the line refused before it.
    serial->clearError();
    const auto count = static_cast<qint64>(bytes.size());
    if (serial->write(bytes.data(), count) != count) {
        return WriteFailed(serial->errorString().toStdString());
    }
    if (const std::optional<std::string> failure = WaitUntilSent(*serial)) {
        return WriteFailed(*failure);
    }
    return static_cast<int>(count);
}

std::string WriteFailure()
{
    return LastWriteFailure();
}

int CloseComm(int id)
{
    const auto found = OpenPorts().find(id);
    if (found == OpenPorts().end()) {
        return kNotOpen;
    }
    QSerialPort& serial = *found->second.serial;
    // Closing puts the line's earlier settings back at once, so what is queued must have
    // left first, at the speed it was written for; a write returns only once it has, so
    // the drain does not wait here. A line that has gone away fails it.
    const bool sent = LeftThePort(serial) && Drained(static_cast<int>(serial.handle()));
    if (!sent) {
        ::tcflush(static_cast<int>(serial.handle()), TCOFLUSH);
    }
    serial.close();
    OpenPorts().erase(found);
    return sent ? 0 : kLineFailed;
}

}  // namespace telvara::comm
