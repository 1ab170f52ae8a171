#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telvara {

// Why a number cannot become a telephone link.
enum class TelRefusal {
    kNoNumber,    // nothing to dial is left once blanks and separators are gone
    kNotAllowed,  // it holds a character a telephone number cannot hold
};

// A tel: link, or the reason there is none.
struct TelUri {
    std::string uri;
    std::optional<TelRefusal> refused;
};

// The tel: link (RFC 3966) for a number as stored or shown. Control bytes are left out,
// as on the way to a modem. Blanks and the separators - . ( ) are dropped. A leading +
// makes a global number of digits only; otherwise a local number of digits, * and #
// (written %23). Letters are refused: the link would allow A to F in a local number, but
// in an office's numbers they are words ("Fax"), not keys. A trailing extension marked x,
// ext or ext. becomes ;ext=. The dial string goes in front of a local number when it is
// made only of digits, * and # between blanks and separators (an outside-line 9); a modem
// command such as ATM1DT never does, nor does anything go in front of a global number.
TelUri BuildTelUri(std::string_view dialString, std::string_view number);

// The number as a box may name it: without the control bytes that never reach the link.
std::string WithoutControlBytes(std::string_view text);

}  // namespace telvara
