#pragma once

#include "dialog.h"

#include <string>
#include <string_view>

namespace telvara {

// Dials through the desktop's phone app: the number becomes a tel: link, the desktop is
// asked which app takes such links, and the link is handed to it. The app owns the call
// from there; there is nothing to hang up here.
class PhoneAppDialer {
public:
    // The program that tells which app takes a kind of link, and what it is asked.
    static constexpr const char* kQueryProgram = "xdg-mime";
    static constexpr std::string_view kLinkKind = "x-scheme-handler/tel";
    // An answer that takes longer is not waited for: a box says the desktop did not answer.
    static constexpr int kQueryTimeoutMs = 10000;

    // caller: the dialog whose window owns the boxes.
    explicit PhoneAppDialer(ui::Dialog& caller);
    // Refuses a number no link can carry with a box; otherwise asks the desktop and
    // returns at once: the rest runs when the desktop has answered, with the caller usable.
    void Dial(std::string_view dialString, std::string_view number);

private:
    ui::Dialog& caller_;
};

}  // namespace telvara
