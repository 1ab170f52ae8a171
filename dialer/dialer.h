#pragma once

#include "data_store.h"
#include "dialog.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace telvara {

// What dial.cfg's Port holds when Settings chose the desktop's phone app: the first four
// characters of that item's text, which select it again when Settings opens.
inline constexpr std::string_view kPhoneAppPort = "Phon";

// Every Dial button's way in: reads the settings from dial.cfg, takes the number from the
// caller, and dials it the way Settings chose, through the phone app or the modem.
class Dialer {
public:
    // caller: the dialog whose window owns the boxes.
    Dialer(DataStore& store, ui::Dialog& caller);
    // numberStep is the caller's own step: it returns the number to dial, or std::nullopt
    // when the call ends there (nothing opened, nothing sent, nothing handed on).
    void Dial(const std::function<std::optional<std::string>()>& numberStep);

private:
    DataStore& store_;
    ui::Dialog& caller_;
};

}  // namespace telvara
