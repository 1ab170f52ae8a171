// Numbers fitted into the 15 characters of a phone field: what is kept as typed, what
// loses its separators, and what is refused, for numbers as people write them in a dozen
// countries.
#include "phone_number.h"

#include <gtest/gtest.h>

#include <string>

namespace telvara::contacts {
namespace {

using Outcome = FittedNumber::Outcome;

// One row of the table below: a number as typed and everything FitPhoneNumber must report for it.
// The rows are built by position, so a new field belongs at the end with a default, or every row
// has to change.
struct NumberCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string typed;
    Outcome outcome;
    // The row for empty input also stores nothing but expects AsGiven, so only the outcome tells
    // it from a refusal.
    std::string stored;  // empty when refused
    // True where a "(0)" right after the country code is left out. In "020 (0)7946 0958 1" no such
    // code comes first, so the zero stays, only its brackets go, and this is false.
    bool trunkZeroDropped = false;
};

class FitNumber : public ::testing::TestWithParam<NumberCase> {};

// The checks are all EXPECTs, so a failing row shows each value that differs, not just the first.
TEST_P(FitNumber, KeepsTheNumberItDials)
{
    const NumberCase& c = GetParam();
    const FittedNumber fitted = FitPhoneNumber(c.typed);
    EXPECT_EQ(fitted.outcome, c.outcome);
    // For a refused number this also demands an empty result, never a cut-off number.
    EXPECT_EQ(fitted.number, c.stored);
    EXPECT_EQ(fitted.trunkZeroDropped, c.trunkZeroDropped);
    EXPECT_LE(fitted.number.size(), kPhoneFieldMost);
}

// AsGiven can still differ from the typed text: "+44(0)1632 960983" has 17 characters, and
// dropping "(0)" leaves 14, which fit with the blank kept. "+44 20 7946 0958" has 16, so it is
// compacted to 13. Fitting once the separators are gone is not enough: "1-800-FLOWERS-NOW" would
// come to 14 and "0049 +30 1234 5678" to 15, yet letters or an inner plus mean they are refused.
INSTANTIATE_TEST_SUITE_P(
    Countries, FitNumber,
    ::testing::Values(
        NumberCase{"uk_fits_without_blanks", "+44 20 7946 0958", Outcome::Compacted, "+442079460958"},
        NumberCase{"uk_trunk_zero", "+44 (0)20 7946 0958", Outcome::Compacted, "+442079460958", true},
        NumberCase{"uk_trunk_zero_no_blank", "+44(0)1632 960983", Outcome::AsGiven, "+441632 960983", true},
        NumberCase{"us_brackets", "+1 (212) 555-0105", Outcome::Compacted, "+12125550105"},
        NumberCase{"us_local_as_typed", "(212) 555-0105", Outcome::AsGiven, "(212) 555-0105"},
        NumberCase{"us_extension_too_long", "+1 (800) 555-0199 ext. 12345", Outcome::TooLong, ""},
        NumberCase{"spain_extension_one_too_many", "+34 91 123 45 67 ext. 210", Outcome::TooLong, ""},
        NumberCase{"spain_local_extension", "91 123 45 67 ext. 210", Outcome::Compacted, "911234567x210"},
        NumberCase{"germany_fits", "+49 30 12345678", Outcome::AsGiven, "+49 30 12345678"},
        NumberCase{"germany_trunk_zero", "+49 (0)30 1234 5678", Outcome::Compacted, "+493012345678", true},
        NumberCase{"germany_slash", "030 / 1234 - 5678", Outcome::Compacted, "03012345678"},
        NumberCase{"france_pairs", "+33 1 23 45 67 89", Outcome::Compacted, "+33123456789"},
        NumberCase{"france_dots", "01.23.45.67.89", Outcome::AsGiven, "01.23.45.67.89"},
        NumberCase{"italy_keeps_its_zero", "+39 06 1234 5678", Outcome::Compacted, "+390612345678"},
        NumberCase{"netherlands_trunk_zero_fits", "+31 (0)20 123 4567", Outcome::AsGiven, "+31 20 123 4567", true},
        NumberCase{"switzerland", "+41 44 668 18 00", Outcome::Compacted, "+41446681800"},
        NumberCase{"japan_fits", "+81 3-1234-5678", Outcome::AsGiven, "+81 3-1234-5678"},
        NumberCase{"australia_fits", "+61 2 9876 5432", Outcome::AsGiven, "+61 2 9876 5432"},
        NumberCase{"china", "+86 10 1234 5678", Outcome::Compacted, "+861012345678"},
        NumberCase{"india_fits", "+91 98765 43210", Outcome::AsGiven, "+91 98765 43210"},
        NumberCase{"brazil_mobile", "+55 11 91234-5678", Outcome::Compacted, "+5511912345678"},
        NumberCase{"brazil_too_long", "+55 (11) 91234-5678 x 9", Outcome::TooLong, ""},
        NumberCase{"local_extension_word", "555-0134 ext. 12", Outcome::Compacted, "555-0134x12"},
        NumberCase{"local_extension_spelt_out", "555-0134 extension 12", Outcome::Compacted, "555-0134x12"},
        NumberCase{"extension_after_brackets", "(212) 555-01 x4", Outcome::AsGiven, "(212) 555-01 x4"},
        NumberCase{"extension_needs_all_blanks_gone", "+1 212 555 0105 x7", Outcome::Compacted, "+12125550105x7"},
        NumberCase{"tone_keys_kept", "*31# 0800 123 456", Outcome::Compacted, "*31#0800123456"},
        NumberCase{"text_that_fits", "see message", Outcome::AsGiven, "see message"},
        NumberCase{"text_too_long", "ask at the front desk", Outcome::TooLong, ""},
        NumberCase{"letters_in_a_number_too_long", "1-800-FLOWERS-NOW", Outcome::TooLong, ""},
        NumberCase{"plus_inside_is_no_number", "0049 +30 1234 5678", Outcome::TooLong, ""},
        NumberCase{"zero_not_after_a_country_code", "020 (0)7946 0958 1", Outcome::Compacted, "0200794609581"},
        NumberCase{"empty", "", Outcome::AsGiven, ""},
        NumberCase{"exactly_fifteen", "123456789012345", Outcome::AsGiven, "123456789012345"},
        NumberCase{"sixteen_digits", "1234567890123456", Outcome::TooLong, ""}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The reason names the number as typed and the shortest form it could take.
TEST(TooLongReason, NamesTheNumberAndItsShortestForm)
{
    // The extension is shortened to "x" before counting: a plus, 11 digits and "x210" make 16, one
    // too many.
    EXPECT_EQ(TooLongReason("+34 91 123 45 67 ext. 210"),
              "+34 91 123 45 67 ext. 210 does not fit the 15 characters of a phone number, even as "
              "+34911234567x210 (16 characters).");
    // Plain words have no compact form to offer, so the message gives the length of the text as
    // typed.
    EXPECT_EQ(TooLongReason("ask at the front desk"),
              "ask at the front desk does not fit the 15 characters of a phone number (it is 21 characters long).");
}

}  // namespace
}  // namespace telvara::contacts
