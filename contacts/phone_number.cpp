#include "phone_number.h"

#include <optional>

namespace telvara::contacts {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What only lays a number out; the dialer leaves these out of what it dials.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')' ||
           c == static_cast<char>(0xA0);
}

// What a number dials besides its digits: tone keys, and a modem's pause and wait.
bool IsDialKey(char c)
{
    return c == '*' || c == '#' || c == ',' || c == ';';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Lower(tail[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// A number taken apart: the main part as written, and the extension's digits.
struct Parts {
    std::string_view main;
    std::string extension;
};

// The extension at the end, after x, ext, ext. or extension (any case), with blanks or a
// colon between the word and its digits.
std::optional<Parts> SplitExtension(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && IsSeparator(text[end - 1])) {
        --end;
    }
    std::size_t digits = end;
    while (digits > 0 && IsDigit(text[digits - 1])) {
        --digits;
    }
    if (digits == end) {
        return std::nullopt;
    }
    std::size_t word = digits;
    while (word > 0 && (text[word - 1] == ' ' || text[word - 1] == ':' || text[word - 1] == '.')) {
        --word;
    }
    const std::string_view before = text.substr(0, word);
    for (const std::string_view marker : {"extension", "ext.", "ext", "x"}) {
        // "ext." loses its point to the blanks above; look for it as "ext" then.
        if (EndsWithIgnoringCase(before, marker)) {
            return Parts{text.substr(0, word - marker.size()), std::string(text.substr(digits, end - digits))};
        }
    }
    return std::nullopt;
}

// Whether the main part is a number: an optional "+" first, then digits, dial keys and
// separators, with one digit at least.
bool IsNumber(std::string_view main)
{
    std::size_t at = 0;
    while (at < main.size() && IsSeparator(main[at]) && main[at] != '(') {
        ++at;
    }
    if (at < main.size() && main[at] == '+') {
        ++at;
    }
    bool digit = false;
    for (; at < main.size(); ++at) {
        const char c = main[at];
        if (IsDigit(c)) {
            digit = true;
        } else if (!IsSeparator(c) && !IsDialKey(c)) {
            return false;
        }
    }
    return digit;
}

// "+44 (0)20 7946 0958" is "+44 20 7946 0958": the trunk zero in brackets after a country
// code of one to three digits.
std::string WithoutTrunkZero(std::string_view text, bool& dropped)
{
    dropped = false;
    const std::size_t bracket = text.find("(0)");
    if (bracket == std::string_view::npos) {
        return std::string(text);
    }
    std::size_t at = 0;
    while (at < bracket && text[at] == ' ') {
        ++at;
    }
    if (at == bracket || text[at] != '+') {
        return std::string(text);
    }
    ++at;
    std::size_t digits = 0;
    while (at < bracket && IsDigit(text[at])) {
        ++at;
        ++digits;
    }
    if (digits < 1 || digits > 3) {
        return std::string(text);
    }
    while (at < bracket && (text[at] == ' ' || text[at] == '-')) {
        ++at;
    }
    if (at != bracket) {
        return std::string(text);
    }
    std::string_view left = text.substr(0, bracket);
    std::string_view right = text.substr(bracket + 3);
    if (!left.empty() && IsSeparator(left.back())) {
        while (!right.empty() && (right.front() == ' ' || right.front() == '-')) {
            right.remove_prefix(1);
        }
    }
    dropped = true;
    return std::string(left) + std::string(right);
}

std::string WithoutSeparators(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if (!IsSeparator(c)) {
            kept += c;
        }
    }
    return kept;
}

std::string_view WithoutTrailingSeparators(std::string_view text)
{
    while (!text.empty() && IsSeparator(text.back()) && text.back() != ')') {
        text.remove_suffix(1);
    }
    return text;
}

// The forms a number may take, shortest last: as written; its extension as "x210" with
// the blanks before it gone; every separator gone.
struct Forms {
    std::string given;
    std::optional<std::string> extensionTight;
    std::optional<std::string> tight;  // none for a text that is no number
};

Forms FormsOf(std::string_view number, bool& trunkZeroDropped)
{
    Forms forms;
    forms.given = WithoutTrunkZero(number, trunkZeroDropped);
    const std::string_view given = forms.given;
    if (const std::optional<Parts> parts = SplitExtension(given); parts && IsNumber(parts->main)) {
        forms.extensionTight = std::string(WithoutTrailingSeparators(parts->main)) + "x" + parts->extension;
        forms.tight = WithoutSeparators(parts->main) + "x" + parts->extension;
    } else if (IsNumber(given)) {
        forms.tight = WithoutSeparators(given);
    }
    return forms;
}

}  // namespace

FittedNumber FitPhoneNumber(std::string_view number, std::size_t most)
{
    FittedNumber fitted;
    const Forms forms = FormsOf(number, fitted.trunkZeroDropped);
    if (forms.given.size() <= most) {
        fitted.number = forms.given;
        return fitted;
    }
    for (const std::optional<std::string>* form : {&forms.extensionTight, &forms.tight}) {
        if (*form && (*form)->size() <= most) {
            fitted.outcome = FittedNumber::Outcome::Compacted;
            fitted.number = **form;
            return fitted;
        }
    }
    fitted.outcome = FittedNumber::Outcome::TooLong;
    return fitted;
}

std::string TooLongReason(std::string_view number, std::size_t most)
{
    bool dropped = false;
    const Forms forms = FormsOf(number, dropped);
    std::string reason = std::string(number) + " does not fit the " + std::to_string(most) +
                         " characters of a phone number";
    if (forms.tight) {
        reason += ", even as " + *forms.tight + " (" + std::to_string(forms.tight->size()) + " characters)";
    } else {
        reason += " (it is " + std::to_string(forms.given.size()) + " characters long)";
    }
    return reason + ".";
}

std::string TooLongPhoneText(std::string_view typed, std::size_t most)
{
    return "This phone number is too long to be stored:\n\n" + TooLongReason(typed, most) +
           "\n\nNothing has been stored. Shorten the number (an extension can be written as x and its digits), "
           "then try again.";
}

}  // namespace telvara::contacts
