#pragma once

#include "line_speed.h"

#include <string>

#include <termios.h>

namespace telvara::test {

// A pseudo-terminal standing in for the modem: the dialer opens its serial end by name,
// and the test reads from the other end exactly the bytes that went down the line.
class PtyModem {
public:
    PtyModem();
    ~PtyModem();
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    // The device the dialer opens, such as /dev/pts/3.
    const std::string& Device() const { return device_; }
    // Every byte the line carried since the last call, without waiting for more.
    std::string Received();
    // The line's settings as they stand now.
    termios Settings() const;
    LineSpeeds Speeds() const;
    // The modem goes away: its end closes and the line hangs up.
    void Unplug();
    // The line stops sending, as under flow control, and starts again: what is written
    // meanwhile waits in the port.
    void HoldOutput();
    void ReleaseOutput();
    // Every program that had the port open has let it go. A real port is then closed, and
    // the system forgets the exclusive use its last holder asked for, even one that was
    // killed; this line stays open on the modem's side, so the modem has it forgotten.
    void AllHoldersGone();

private:
    int modem_ = -1;
    int line_ = -1;
    std::string device_;
};

}  // namespace telvara::test
