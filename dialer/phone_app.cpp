/*
 * Turns a number into a tel: link and hands it to the desktop's phone app, or tells the user in a
 * box why no link can be made. The link is built and checked before the desktop is asked anything.
 * Which app takes it is known only once the desktop has answered, so TelLinkForApp travels with
 * the link as a callback and adapts it at that point.
 */
#include "phone_app.h"

#include "message_box.h"
#include "tel_uri.h"

namespace telvara {
namespace {

constexpr std::string_view kCaption = "Dial";

// Named in every box that sends the user elsewhere.
constexpr std::string_view kWhatToDo =
    "Install a phone app that dials tel: links: GNOME Calls (package gnome-calls) with a modem or a VoIP "
    "(SIP) account, or KDE Connect (package kdeconnect) with a paired mobile phone. Linphone takes tel: "
    "links but dials none of them.\n\n"
    "Make the app the default, for GNOME Calls with:\n"
    "    xdg-mime default org.gnome.Calls.desktop x-scheme-handler/tel\n\n"
    "Or choose COM1 or COM2 as the Comm Port in Settings to dial through a modem.";

// Apps that refuse a link with ;ext= but dial a comma as a pause, by .desktop file name.
constexpr std::string_view kPauseForExtension[] = {
    "org.gnome.Calls.desktop",
};

constexpr std::string_view kExtension = ";ext=";

std::string RefusedText(std::string_view number, TelRefusal why)
{
    if (why == TelRefusal::kNoNumber) {
        return "There is no number to dial.";
    }
    return "The phone app cannot dial \"" + std::string(number) +
           "\".\n\nA number may hold digits, a + at its start, * and #, blanks and - . ( ) between them, "
           "and an extension after x or ext.";
}

}  // namespace

std::string TelLinkForApp(std::string_view app, std::string_view uri)
{
    // A link from BuildTelUri holds this marker at most once, near its end, so what follows it is
    // just the extension's digits. Without the marker the link stays unchanged, whatever the app.
    const std::size_t at = uri.find(kExtension);
    if (at == std::string_view::npos) {
        return std::string(uri);
    }
    for (const std::string_view pausing : kPauseForExtension) {
        if (app == pausing) {
            // For GNOME Calls, tel:5550100;ext=12 becomes tel:5550100,12.
            return std::string(uri.substr(0, at)) + "," + std::string(uri.substr(at + kExtension.size()));
        }
    }
    return std::string(uri);
}

PhoneAppDialer::PhoneAppDialer(ui::Dialog& caller) : caller_(caller) {}

void PhoneAppDialer::Dial(std::string_view dialString, std::string_view number)
{
    const TelUri link = BuildTelUri(dialString, number);
    if (link.refused) {
        // The box quotes the number as BuildTelUri judged it, after the control bytes were
        // dropped.
        ui::ShowMessageBox(&caller_, RefusedText(WithoutControlBytes(number), *link.refused), kCaption,
                           ui::MessageBoxStyle::Ok);
        return;
    }
    // The link holds its own copies of these strings, because the hand-over goes on after this
    // call has returned.
    OpenWithSchemeHandler(caller_, SchemeLink{.kind = std::string(kLinkKind),
                                              .uri = link.uri,
                                              .caption = std::string(kCaption),
                                              .appName = "phone app",
                                              .linkName = "tel: links",
                                              .whatToDo = std::string(kWhatToDo),
                                              .forApp = TelLinkForApp});
}

}  // namespace telvara
