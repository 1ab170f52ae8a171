#pragma once

#include "dialog.h"
#include "scheme_handler.h"

#include <string>
#include <string_view>

namespace telvara {

// Dials through the desktop's phone app: the number becomes a tel: link, the desktop is
// asked which app takes such links, and the link is handed to it. The app owns the call
// from there; there is nothing to hang up here.
class PhoneAppDialer {
public:
    static constexpr std::string_view kLinkKind = "x-scheme-handler/tel";
    // An answer that takes longer is not waited for: a box says the desktop did not answer.
    static constexpr int kQueryTimeoutMs = kSchemeQueryTimeoutMs;

    // caller: the dialog whose window owns the boxes.
    explicit PhoneAppDialer(ui::Dialog& caller);
    // Refuses a number no link can carry with a box; otherwise asks the desktop and
    // returns at once: the rest runs when the desktop has answered, with the caller usable.
    void Dial(std::string_view dialString, std::string_view number);

private:
    ui::Dialog& caller_;
};

// The link a phone app is given for the link as built, app being the app's .desktop file
// name: an app known to refuse ;ext= but to dial a pause gets the extension as digits after
// a pause (a comma); every other app the link as built.
std::string TelLinkForApp(std::string_view app, std::string_view uri);

}  // namespace telvara
