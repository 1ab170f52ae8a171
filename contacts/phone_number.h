#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Fitting a phone number into a fixed-width field without changing the number it dials.
namespace telvara::contacts {

// The characters a phone field holds: the message's and the phone book's Phone are 16
// bytes with their terminator.
inline constexpr std::size_t kPhoneFieldMost = 15;

struct FittedNumber {
    enum class Outcome {
        AsGiven,    // fits as it stands (or with its "(0)" dropped)
        Compacted,  // fits once its blanks, dashes, dots, slashes and brackets are left out
        TooLong,    // does not fit even so: nothing is stored
    };
    Outcome outcome = Outcome::AsGiven;
    std::string number;  // what to store; empty when too long
    bool trunkZeroDropped = false;

    bool Fits() const { return outcome != Outcome::TooLong; }
};

// A number, typed or imported, as it is to be stored in a field of `most` characters.
// A "(0)" after a country code ("+44 (0)20 ...") is dropped, since it is never dialled
// from abroad. A number that is longer than the field keeps its digits: its separators go
// first (an extension written "ext. 210" becomes "x210", the blanks before it dropped
// first), and when even that is too long it is refused, never cut into another number.
// A text that is not a number at all (it holds letters other than an extension's) is
// kept as it is when it fits, and refused when it does not.
FittedNumber FitPhoneNumber(std::string_view number, std::size_t most = kPhoneFieldMost);

// Why a number was refused, for a message box or an import's summary:
// "+34 91 123 45 67 ext. 210 does not fit the 15 characters of a phone number, even as
// +34911234567x210 (16 characters)."
std::string TooLongReason(std::string_view number, std::size_t most = kPhoneFieldMost);

// The text of the box that refuses a typed number: the reason, and what to do.
std::string TooLongPhoneText(std::string_view typed, std::size_t most = kPhoneFieldMost);

}  // namespace telvara::contacts
