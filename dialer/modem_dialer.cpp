#include "modem_dialer.h"

#include "comm_port.h"
#include "io_error.h"
#include "message_box.h"

namespace telvara {
namespace {

// Receive and transmit queue sizes the port is opened with.
constexpr int kQueueSize = 1024;

}  // namespace

ModemDialer::ModemDialer(DataStore& store, ui::Dialog& caller) : store_(store), caller_(caller) {}

// The settings are copied at once, under a hold that ends before anything waits: while the
// caller's own step waits for an answer, another window may use the shared buffer.
void ModemDialer::Dial(const std::function<std::optional<std::string>()>& numberStep)
{
    DialConfig settings;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            ui::TellFolderBusy(&caller_);
            return;
        }
        settings = ReadSettings();
    }
    const std::string port = settings.Port();
    const std::string lineSettings = port + ":" + settings.BaudRate() + ",n,8,1";

    const std::optional<std::string> number = numberStep();
    if (!number) {
        return;
    }

    const std::string dialCommand = settings.DialPrefix() + *number + "\r\n";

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

    comm::WriteComm(id, dialCommand);

    ui::ShowMessageBox(&caller_, kDialingText, "Dial", ui::MessageBoxStyle::Ok);

    comm::WriteComm(id, kHangUpCommand);

    if (comm::CloseComm(id) < 0) {
        ShowModemError("Close");
    }
}

DialConfig ModemDialer::ReadSettings()
{
    RecordFile& dial = store_.dialFile;
    dial.Open();
    IoCheck();
    const std::int32_t records = dial.Size();
    IoCheck();
    if (records == 0) {
        // Setup has never been opened: dial with what it would write, and leave the file alone.
        store_.dial.SetDefaults();
    } else {
        dial.Read(store_.dial);
        IoCheck();
    }
    return store_.dial;
}

void ModemDialer::ShowModemError(std::string_view step)
{
    ui::ShowMessageBox(&caller_, kModemErrorText, step, ui::MessageBoxStyle::Ok);
}

}  // namespace telvara
