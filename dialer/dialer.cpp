#include "dialer.h"

#include "message_box.h"
#include "modem_dialer.h"
#include "phone_app.h"

namespace telvara {

Dialer::Dialer(DataStore& store, ui::Dialog& caller) : store_(store), caller_(caller) {}

// The settings are copied at once, under a hold that ends before anything waits: while the
// caller's own step waits for an answer, and while either route dials, another window or
// desk may use the shared buffer and the folder.
void Dialer::Dial(const std::function<std::optional<std::string>()>& numberStep)
{
    DialConfig settings;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            ui::TellFolderBusy(&caller_);
            return;
        }
        if (!ReadDialSettings(store_)) {
            // Setup has never been opened: dial with what it would write, and leave the file alone.
            store_.dial.SetDefaults();
        }
        settings = store_.dial;
    }

    const std::optional<std::string> number = numberStep();
    if (!number) {
        return;
    }

    // Only this one text chooses the phone app; any other goes to the modem, which names
    // what it cannot open.
    if (settings.Port() == kPhoneAppPort) {
        PhoneAppDialer(caller_).Dial(settings.DialPrefix(), *number);
    } else {
        ModemDialer(caller_).Dial(settings, *number);
    }
}

}  // namespace telvara
