#pragma once

#include "dialog.h"
#include "records.h"

#include <optional>
#include <string>
#include <string_view>

namespace telvara {

// A mailto: link (RFC 6068) from UTF-8 texts: the address as the link's path, the subject
// and body as its two header fields. Every byte of the three but the unreserved ones
// (letters, digits, - . _ ~) and the address's @ is percent-encoded, so a text holding
// line breaks, &, ?, #, %, +, blanks or letters beyond ASCII reaches the mail program
// whole; the link itself is ASCII. An empty address leaves the path empty, and the mail
// program asks for one. Line breaks of the body are CR LF, as the RFC wants them: a lone
// CR or LF becomes the pair.
std::string MailtoLink(std::string_view address, std::string_view subject, std::string_view body);

// "Phone message from CALLER", or "Phone message" for a message without a caller's name,
// as UTF-8. A header is one line: control characters of a stored name become blanks here.
std::string MailSubjectFor(const MessageRecord& message);

// The message as a mail's text, UTF-8, lines ending in CR LF: whom it is for, the caller,
// the number, the ticked boxes, the text as stored, who took it and when.
std::string MailBodyFor(const MessageRecord& message);

// Whether a typed address can stand in a link's path: one @ with something on each side,
// and no blank, comma, semicolon, angle bracket, quote or control character.
bool IsMailAddress(std::string_view address);

// The address this desk keeps for a user (Windows-1252 name) in its own settings, never in
// the data folder; empty when none is kept.
std::string KeptMailAddress(std::string_view user);
// Keeps the address for the user; an empty one forgets it.
void KeepMailAddress(std::string_view user, std::string_view address);

// Hands a mailto: link to the desktop's mail program: the program is found with xdg-mime
// (query default x-scheme-handler/mailto), started with xdg-open, and its status waited for
// without stopping the window. A box over the caller names what to install when no mail
// program takes the links, and says so when it could not be started.
class MailSender {
public:
    static constexpr const char* kQueryProgram = "xdg-mime";
    static constexpr const char* kOpenProgram = "xdg-open";
    static constexpr std::string_view kLinkKind = "x-scheme-handler/mailto";
    // The desktop's answer is not waited for longer than this.
    static constexpr int kQueryTimeoutMs = 10000;
    // xdg-open may stay while the mail program it started runs: still running after this,
    // the program is taken as started.
    static constexpr int kStartWaitMs = 5000;

    explicit MailSender(ui::Dialog& caller);
    // Returns at once; the rest runs when the desktop has answered, the caller usable.
    void Send(const std::string& link);

private:
    ui::Dialog& caller_;
};

}  // namespace telvara
