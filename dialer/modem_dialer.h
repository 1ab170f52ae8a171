#pragma once

#include "data_store.h"
#include "dialog.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace telvara {

// Has the modem on the configured serial port dial a number, shows "Dialing" while the
// call is set up, and hangs up when the user presses OK. Reads dial.cfg afresh each call.
class ModemDialer {
public:
    // The six bytes that have the modem hang up.
    static constexpr std::string_view kHangUpCommand = "ATH0\r\n";
    // Box texts and the steps named in their captions.
    static constexpr std::string_view kModemErrorText = "Modem not detected. Check Comm port settings.";
    static constexpr std::string_view kDialingText = "Dialing, Hit \"OK\" to hangup";

    // caller: the dialog whose window owns the boxes and which alone is blocked while the call is up.
    ModemDialer(DataStore& store, ui::Dialog& caller);
    // One call, steps 1 to 9 in their order. numberStep is the caller's own step: it returns the
    // number to dial, or std::nullopt when the call ends there (nothing opened, nothing sent).
    void Dial(const std::function<std::optional<std::string>()>& numberStep);

private:
    // Reads the settings from dial.cfg into the shared buffer; the defaults when it holds none.
    DialConfig ReadSettings();
    // Writes the command to the open port with the caller on hold; false, after the Write
    // box, when it could not be sent.
    bool Send(int id, std::string_view command);
    void ShowModemError(std::string_view step);

    DataStore& store_;
    ui::Dialog& caller_;
};

}  // namespace telvara
