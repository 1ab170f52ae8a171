#include "tel_uri.h"

#include <cctype>

namespace telvara {
namespace {

bool IsControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Blanks are not separators to the link, but people type them as such.
bool IsSeparator(char c)
{
    return c == '-' || c == '.' || c == '(' || c == ')' || c == ' ';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The digits of a text made only of digits and separators; nothing when it holds anything else.
std::optional<std::string> DigitsOnly(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (IsDigit(c)) {
            digits.push_back(c);
        } else if (!IsSeparator(c)) {
            return std::nullopt;
        }
    }
    return digits;
}

// A local number's digits as the link writes them: # is the start of a fragment in a URI.
std::optional<std::string> LocalDigits(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (IsDigit(c) || c == '*') {
            digits.push_back(c);
        } else if (c == '#') {
            digits += "%23";
        } else if (!IsSeparator(c)) {
            return std::nullopt;
        }
    }
    return digits;
}

struct Split {
    std::string_view number;
    std::optional<std::string_view> extension;
};

// The extension after the last x or ext (any case), an ext. taking its point with it.
Split SplitExtension(std::string_view text)
{
    std::string lower;
    for (const char c : text) {
        lower.push_back(Lower(c));
    }
    std::size_t at = lower.rfind("ext");
    std::size_t length = 3;
    if (at == std::string::npos) {
        at = lower.rfind('x');
        length = 1;
    }
    if (at == std::string::npos) {
        return {text, std::nullopt};
    }
    std::string_view extension = text.substr(at + length);
    if (length == 3 && !extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    return {text.substr(0, at), extension};
}

TelUri Refused(TelRefusal why)
{
    return TelUri{{}, why};
}

}  // namespace

std::string WithoutControlBytes(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if (!IsControlByte(c)) {
            kept.push_back(c);
        }
    }
    return kept;
}

TelUri BuildTelUri(std::string_view dialString, std::string_view number)
{
    const std::string kept = WithoutControlBytes(number);
    const Split split = SplitExtension(kept);

    std::string_view main = split.number;
    while (!main.empty() && main.front() == ' ') {
        main.remove_prefix(1);
    }
    const bool global = !main.empty() && main.front() == '+';
    if (global) {
        main.remove_prefix(1);
    }

    const std::optional<std::string> digits = global ? DigitsOnly(main) : LocalDigits(main);
    if (!digits) {
        return Refused(TelRefusal::kNotAllowed);
    }
    std::optional<std::string> extension;
    if (split.extension) {
        extension = DigitsOnly(*split.extension);
        if (!extension || extension->empty()) {
            return Refused(TelRefusal::kNotAllowed);
        }
    }
    if (digits->empty()) {
        return extension ? Refused(TelRefusal::kNotAllowed) : Refused(TelRefusal::kNoNumber);
    }

    std::string uri = "tel:";
    if (global) {
        // A global number is complete: an outside-line digit in front would change it.
        uri += '+';
    } else if (const std::optional<std::string> prefix = LocalDigits(WithoutControlBytes(dialString))) {
        uri += *prefix;
    }
    uri += *digits;
    if (extension) {
        uri += ";ext=" + *extension;
    }
    return TelUri{uri, std::nullopt};
}

}  // namespace telvara
