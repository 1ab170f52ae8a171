/*
 * Plays the modem at one end of a pseudo-terminal while the code under test opens the other end by
 * its device path. The object also keeps its own descriptor on that serial end, through which it
 * reads the settings and controls the line.
 */
#include "pty_modem.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace telvara::test {

PtyModem::PtyModem()
{
    char name[PATH_MAX] = {};
    if (::openpty(&modem_, &line_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    // Non-blocking reads let Received return once nothing more is waiting, instead of hanging.
    device_ = name;
    ::fcntl(modem_, F_SETFL, ::fcntl(modem_, F_GETFL) | O_NONBLOCK);
}

PtyModem::~PtyModem()
{
    Unplug();
    ::close(line_);
}

// Takes the bytes away as it reads, so a second call gives only what came since; after Unplug it
// gives an empty string.
std::string PtyModem::Received()
{
    std::string bytes;
    char chunk[256];
    for (;;) {
        const ssize_t n = modem_ < 0 ? 0 : ::read(modem_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// Read on the serial end this object keeps open, which shares the dialer's line.
termios PtyModem::Settings() const
{
    termios line {};
    if (::tcgetattr(line_, &line) != 0) {
        throw std::runtime_error("cannot read the line's settings");
    }
    return line;
}

LineSpeeds PtyModem::Speeds() const
{
    return ReadLineSpeeds(line_);
}

void PtyModem::HoldOutput()
{
    if (::tcflow(line_, TCOOFF) != 0) {
        throw std::runtime_error("cannot stop the line's output");
    }
}

void PtyModem::ReleaseOutput()
{
    if (::tcflow(line_, TCOON) != 0) {
        throw std::runtime_error("cannot start the line's output");
    }
}

void PtyModem::AllHoldersGone()
{
    // Exclusive use lasts until the last descriptor closes, and line_ stays open, so it has to be
    // ended by hand before another open can succeed.
    if (::ioctl(line_, TIOCNXCL) != 0) {
        throw std::runtime_error("cannot end the line's exclusive use");
    }
}

void PtyModem::Unplug()
{
    if (modem_ >= 0) {
        ::close(modem_);
        // Marks the end as closed, so the destructor's own call does not close it twice.
        modem_ = -1;
    }
}

}  // namespace telvara::test
