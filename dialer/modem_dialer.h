#pragma once

#include "dialog.h"
#include "records.h"

#include <string>
#include <string_view>

namespace telvara {

// Has the modem on the configured serial port dial a number, shows "Dialing" while the
// call is set up, and hangs up when the user presses OK, with the settings the Dialer read.
class ModemDialer {
public:
    // The six bytes that have the modem hang up.
    static constexpr std::string_view kHangUpCommand = "ATH0\r\n";
    // Box texts and the steps named in their captions.
    static constexpr std::string_view kModemErrorText = "Modem not detected. Check Comm port settings.";
    static constexpr std::string_view kDialingText = "Dialing, Hit \"OK\" to hangup";

    // caller: the dialog whose window owns the boxes and which alone is blocked while the call is up.
    explicit ModemDialer(ui::Dialog& caller);
    // One call: the dial command, the Dialing box, the hang-up, in their order.
    void Dial(const DialConfig& settings, std::string_view number);

private:
    // Writes the command to the open port with the caller on hold; false, after the Write
    // box, when it could not be sent.
    bool Send(int id, std::string_view command);
    void ShowModemError(std::string_view step);

    ui::Dialog& caller_;
};

}  // namespace telvara
