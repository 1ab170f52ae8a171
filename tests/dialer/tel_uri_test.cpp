/*
 * Checks BuildTelUri against a table of dial strings and numbers, each row giving the exact link
 * or the refusal expected. One parameterised test body runs once per row. The rows share no state,
 * so they can run alone or in any order, and a new rule needs only a new row.
 */
#include "case_name.h"
#include "tel_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace telvara {
namespace {

// A dial string and a number, and the link they make; no link means a refusal for the reason.
struct UriCase {
    std::string name;
    // Goes in front of a local number only: "9" with "555 0134" gives tel:95550134, while a number
    // starting with a plus ignores it. One holding letters, a comma or an eight-bit byte is left
    // out without a refusal.
    std::string dialString;
    // Blanks, separators and control bytes are dropped, but an eight-bit byte refuses the whole
    // number.
    std::string number;
    // Empty in each refused row; a hash is expected as %23.
    std::string uri;
    std::optional<TelRefusal> refused;
};

class TelUriFor : public ::testing::TestWithParam<UriCase> {};

TEST_P(TelUriFor, IsTheLinkOrTheRefusal)
{
    const UriCase& c = GetParam();
    const TelUri built = BuildTelUri(c.dialString, c.number);
    // Both results are compared in every row, so a refusal that still carries a link fails, as
    // does a link with a refusal set.
    EXPECT_EQ(built.uri, c.uri);
    EXPECT_EQ(built.refused, c.refused);
}

constexpr auto kNotAllowed = TelRefusal::kNotAllowed;
// Expected when no digits remain, even with a dial string of "9"; "x12" is kNotAllowed instead,
// since its extension has no number before it.
constexpr auto kNoNumber = TelRefusal::kNoNumber;

// Some literals are split after a hex escape because the escape would otherwise take in the hex
// digits that follow: "\x18" "12" is one control byte and then 12. Separators also go inside an
// extension, so "555-0134 ext. 1-2" ends in ;ext=12.
INSTANTIATE_TEST_SUITE_P(
    Table, TelUriFor,
    ::testing::Values(
        UriCase{"DigitsOnly", "", "5550134", "tel:5550134", {}},
        UriCase{"SpacesDropped", "", " 555 0134 ", "tel:5550134", {}},
        UriCase{"DashesDotsParenthesesDropped", "", "(555) 01.34-5", "tel:55501345", {}},
        UriCase{"GlobalKeepsItsPlus", "", "+1 (555) 010-0199", "tel:+15550100199", {}},
        UriCase{"GlobalAfterBlanks", "", "  +44 20 7946 0958", "tel:+442079460958", {}},
        UriCase{"GlobalTakesNoOutsideLine", "9", "+44 20 7946 0958", "tel:+442079460958", {}},
        UriCase{"PlusAloneIsNoNumber", "", "+", "", kNoNumber},
        UriCase{"PlusNotFirst", "", "555+0134", "", kNotAllowed},
        UriCase{"SecondPlus", "", "+1+555", "", kNotAllowed},
        UriCase{"StarAndHashInALocalNumber", "", "*67#5", "tel:*67%235", {}},
        UriCase{"HashInAGlobalNumber", "", "+1555#", "", kNotAllowed},
        UriCase{"ExtensionAfterX", "", "555-0134 x12", "tel:5550134;ext=12", {}},
        UriCase{"ExtensionAfterCapitalX", "", "5550134X12", "tel:5550134;ext=12", {}},
        UriCase{"ExtensionAfterExtAndPoint", "", "555-0134 ext. 1-2", "tel:5550134;ext=12", {}},
        UriCase{"ExtensionAfterExt", "", "+1 555 0134 Ext 9", "tel:+15550134;ext=9", {}},
        UriCase{"ExtensionWithoutDigits", "", "555-0134 x", "", kNotAllowed},
        UriCase{"ExtensionWithLetters", "", "555-0134 x12a", "", kNotAllowed},
        UriCase{"ExtensionWithoutANumber", "", "x12", "", kNotAllowed},
        UriCase{"Letters", "", "555-CALL", "", kNotAllowed},
        UriCase{"HexLetters", "", "Fax 555", "", kNotAllowed},
        UriCase{"CommaPause", "", "555,0134", "", kNotAllowed},
        UriCase{"ControlBytesLeftOut", "", "\x01" "555\r\n01\t34\x1B\x7F", "tel:5550134", {}},
        UriCase{"ControlByteBetweenDigits", "", "555\x18" "12", "tel:55512", {}},
        UriCase{"EightBitBytes", "", "555\xE9" "0134", "", kNotAllowed},
        UriCase{"NonBreakingSpace", "", "555\xA0" "0134", "", kNotAllowed},
        UriCase{"Empty", "", "", "", kNoNumber},
        UriCase{"OnlyBlanksAndSeparators", "9", " -().", "", kNoNumber},
        UriCase{"OnlyControlBytes", "9", "\r\n", "", kNoNumber},
        UriCase{"NineteenCharacters", "", "+1 (800) 555-0199 4", "tel:+180055501994", {}},
        UriCase{"NineteenCharactersLocal", "9", "1-800-555-0199 4 56", "tel:91800555019945" "6", {}},
        UriCase{"OutsideLineDigit", "9", "555 0134", "tel:95550134", {}},
        UriCase{"OutsideLineWithSeparators", " 9-0 ", "5550134", "tel:905550134", {}},
        UriCase{"StarCodeInFront", "*67", "5550134", "tel:*675550134", {}},
        UriCase{"ModemCommandNotInFront", "ATM1DT", "5550134", "tel:5550134", {}},
        UriCase{"ModemCommandOfHexLettersNotInFront", "ADB", "5550134", "tel:5550134", {}},
        UriCase{"PauseInTheDialStringNotInFront", "9,", "5550134", "tel:5550134", {}},
        UriCase{"ControlBytesInTheDialStringLeftOut", "\r9\n", "5550134", "tel:95550134", {}},
        UriCase{"EightBitDialStringNotInFront", "9\xE9", "5550134", "tel:5550134", {}}),
    test::CaseName());

}  // namespace
}  // namespace telvara
