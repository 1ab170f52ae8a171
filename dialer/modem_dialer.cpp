#include "modem_dialer.h"

#include "comm_port.h"
#include "message_box.h"
#include "tel_uri.h"

#include <QEvent>
#include <QPointer>

namespace telvara {
namespace {

// Receive and transmit queue sizes the port is opened with.
constexpr int kQueueSize = 1024;

// While a write waits for its bytes to leave the port, the calling dialog takes no input
// and refuses to close, so that no second command of its own starts and the dialog is not
// deleted under the wait; every other window keeps working.
class CallerOnHold : public QObject {
public:
    explicit CallerOnHold(ui::Dialog& caller) : caller_(&caller), wasEnabled_(caller.isEnabled())
    {
        caller.installEventFilter(this);
        caller.setEnabled(false);
    }
    ~CallerOnHold() override
    {
        if (caller_) {
            caller_->removeEventFilter(this);
            caller_->setEnabled(wasEnabled_);
        }
    }
    CallerOnHold(const CallerOnHold&) = delete;
    CallerOnHold& operator=(const CallerOnHold&) = delete;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QPointer<ui::Dialog> caller_;
    bool wasEnabled_;
};

}  // namespace

ModemDialer::ModemDialer(ui::Dialog& caller) : caller_(caller) {}

void ModemDialer::Dial(const DialConfig& settings, std::string_view number)
{
    const std::string port = settings.Port();
    const std::string lineSettings = port + ":" + settings.BaudRate() + ",n,8,1";
    // Control bytes in a stored number or prefix would be further commands to the modem.
    const std::string dialCommand = WithoutControlBytes(settings.DialPrefix()) + WithoutControlBytes(number) + "\r\n";

    const int id = comm::OpenComm(port, kQueueSize, kQueueSize);
    if (id < 0) {
        ShowModemError("Open");
        return;
    }

    comm::DCB state;
    comm::BuildCommDCB(lineSettings, state);
    state.Id = static_cast<std::uint8_t>(id);
    if (comm::SetCommState(state) < 0) {
        ShowModemError("Set Comm State");
    }

    // After a failed write the call ends there: its box has told the user, and closing a
    // line that failed would only fail again.
    if (!Send(id, dialCommand)) {
        comm::CloseComm(id);
        return;
    }

    ui::ShowMessageBox(&caller_, kDialingText, "Dial", ui::MessageBoxStyle::Ok);

    if (!Send(id, kHangUpCommand)) {
        comm::CloseComm(id);
        return;
    }

    if (comm::CloseComm(id) < 0) {
        ShowModemError("Close");
    }
}

bool ModemDialer::Send(int id, std::string_view command)
{
    const QPointer<ui::Dialog> caller(&caller_);
    int written = 0;
    {
        const CallerOnHold onHold(caller_);
        written = comm::WriteComm(id, command);
    }
    // Held as it was, the caller cannot have closed; should it be gone all the same, there
    // is no window left to own a box, and the call ends.
    if (caller.isNull()) {
        return false;
    }
    if (written < 0) {
        ui::ShowMessageBox(&caller_, comm::WriteFailure(), "Write", ui::MessageBoxStyle::Ok);
        return false;
    }
    return true;
}

void ModemDialer::ShowModemError(std::string_view step)
{
    ui::ShowMessageBox(&caller_, kModemErrorText, step, ui::MessageBoxStyle::Ok);
}

}  // namespace telvara
