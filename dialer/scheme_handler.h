#pragma once

#include "dialog.h"

#include <functional>
#include <string>
#include <string_view>

namespace telvara {

// A link for the desktop's app of its scheme (tel:, mailto:), and the words of the boxes.
struct SchemeLink {
    std::string kind;       // as xdg-mime names it: "x-scheme-handler/tel"
    std::string uri;        // the link as built: printable ASCII only
    std::string caption;    // of every box
    std::string appName;    // what the app is called in the boxes: "phone app"
    std::string linkName;   // what the links are called: "tel: links"
    std::string whatToDo;   // the paragraph that ends every box that sends the user elsewhere
    // Called with the app's .desktop file name, as xdg-mime gives it, before the link is
    // handed on: the link that app is given. Without it, the link as built.
    std::function<std::string(std::string_view app, std::string_view uri)> forApp;
};

// The programs asked, and how long each is waited for.
inline constexpr const char* kSchemeQueryProgram = "xdg-mime";
inline constexpr const char* kSchemeOpenProgram = "xdg-open";
// xdg-mime's answer: a desktop that does not answer in this time gets a box.
inline constexpr int kSchemeQueryTimeoutMs = 10000;
// xdg-open's status. Outside a desktop environment xdg-open runs the app itself and ends
// with it, so one still running after this time has started the app: the hand-over stands,
// and the status it ends with later is the app's own affair.
inline constexpr int kSchemeOpenWaitMs = 10000;

// Hands a link to the app the desktop uses for its kind and tells the user when that
// fails: asks xdg-mime which app takes the kind (a box when none does or the desktop
// cannot tell), runs xdg-open on the link and waits for its status (a box when the app
// cannot be started). Returns at once: both programs run beside the window, which stays
// usable. Closing the caller while xdg-mime is asked ends the hand-over; once xdg-open
// runs, the app's start goes on without it.
void OpenWithSchemeHandler(ui::Dialog& caller, SchemeLink link);

}  // namespace telvara
