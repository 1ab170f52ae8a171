#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvara::test {

// The real GNOME Calls, running as its own daemon on a private session bus that this object
// starts (no service files, so nothing else can be started on it) with its dummy origin,
// which places every call it is asked for and needs neither modem nor account. While it
// lives, the bus is this process's session bus, so that the `gnome-calls tel:...` that
// xdg-open runs hands the link to this daemon. Needs an X display.
class GnomeCalls {
public:
    GnomeCalls();
    ~GnomeCalls();
    GnomeCalls(const GnomeCalls&) = delete;
    GnomeCalls& operator=(const GnomeCalls&) = delete;

    // Why it could not be started; nothing when it runs and owns its name on the bus.
    const std::optional<std::string>& Problem() const { return problem_; }

    // The number of the first call it placed (its Id on the bus), once there is one within
    // the wait; nothing when no call came.
    std::optional<std::string> FirstCallWaitedFor(int waitMs) const;

private:
    QTemporaryDir folder_;
    QProcess bus_;
    QProcess calls_;
    QString address_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;  // the environment as it was
    std::optional<std::string> problem_;
};

}  // namespace telvara::test
