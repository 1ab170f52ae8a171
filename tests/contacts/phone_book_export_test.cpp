// The vCard export in the shape address books take: names split as they split them, a UID
// that stays with the entry, numbers with a type, no control characters where readers
// would stumble on them.
#include "contacts_test_support.h"
#include "person_name.h"
#include "phone_book_export.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace telvara {
namespace {

using contacts::PersonName;
using test::Entry;

// One row of the name table. The split lists family, given, middle, prefix and suffix, the order
// of a vCard's N, and the short name becomes part of the test's own name, so it must be unique and
// hold only letters, digits and underscores.
struct NameCase {
    const char* name;
    std::string full;
    PersonName split;
};

class SplitName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SplitName, AsAddressBooksSplitIt)
{
    EXPECT_EQ(contacts::SplitPersonName(GetParam().full), GetParam().split);
}

// A comma is read two ways here: "Smith, Ann Marie" puts the family name first, while "Ann Smith,
// Jr." only sets off a suffix. A single word counts as the given name, and a bracketed kind of
// number goes into the suffix.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitName,
    ::testing::Values(NameCase{"given_family", "\xC3\x89mile Zola", {"Zola", "\xC3\x89mile", "", "", ""}},
                      NameCase{"family_first_with_comma", "Smith, Ann Marie", {"Smith", "Ann", "Marie", "", ""}},
                      NameCase{"one_word", "Bob", {"", "Bob", "", "", ""}},
                      NameCase{"particle", "Ludwig van Beethoven", {"van Beethoven", "Ludwig", "", "", ""}},
                      NameCase{"prefix_middle_suffix", "Dr. John Ronald Reuel Tolkien Jr.",
                               {"Tolkien", "John", "Ronald Reuel", "Dr.", "Jr."}},
                      NameCase{"kind_of_number", "Ann Smith (mobile 2)", {"Smith", "Ann", "", "", "(mobile 2)"}},
                      NameCase{"comma_before_suffix", "Ann Smith, Jr.", {"Smith", "Ann", "", "", "Jr."}},
                      NameCase{"extra_blanks", "  Ann   Smith ", {"Smith", "Ann", "", "", ""}},
                      NameCase{"empty", "", {"", "", "", "", ""}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Copies each hand-laid entry over a record's raw bytes, so the tests control the exact bytes, odd
// ones included. The copy takes its length from the entry, which must therefore never be longer
// than a record.
std::vector<PhoneRecord> Records(const std::vector<Entry>& entries)
{
    std::vector<PhoneRecord> records;
    for (const Entry& entry : entries) {
        PhoneRecord record;
        const test::Bytes bytes = entry.Record();
        std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
        records.push_back(record);
    }
    return records;
}

// Splits at CR LF only, so a bare CR stays inside its line where a test can find it. Folded lines
// are not joined, and an empty start matches every line.
std::vector<std::string> LinesStarting(const std::string& file, const std::string& start)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        const std::string line = file.substr(at, end - at);
        if (line.starts_with(start)) {
            lines.push_back(line);
        }
        at = end + 2;
    }
    return lines;
}

// The tests rely on this order: entries 0 and 4 are identical, entry 1 is the mobile number, entry
// 3 is named exactly like its company, and entry 5 is the one changed later.
const std::vector<Entry> kBook = {
    {'S', "Ann Smith", "Acme", "555-0101"},
    {'S', "Ann Smith (mobile)", "Acme", "555-0102"},
    {'S', "Ann Smith (home fax)", "", "555-0103"},
    {'A', "Acme Plumbing", "Acme Plumbing", "555-0104"},
    {'S', "Ann Smith", "Acme", "555-0101"},  // the same entry twice
    {'B', "Bob Lee", "", "555-0105"},
};

// The UID is the same on every export of an entry, in either version, and no two cards of
// one export share one, not even two identical entries.
TEST(PhoneBookVCards, EachCardHasAStableUniqueUid)
{
    const std::vector<PhoneRecord> entries = Records(kBook);
    const std::vector<std::string> four = LinesStarting(PhoneBookVCards(entries, VCardVersion::V4), "UID:");
    const std::vector<std::string> three = LinesStarting(PhoneBookVCards(entries, VCardVersion::V3), "UID:");
    // Stops the test here if a card is missing, since the checks below index into these lines.
    ASSERT_EQ(four.size(), kBook.size());
    EXPECT_EQ(four, three);
    EXPECT_EQ(std::set<std::string>(four.begin(), four.end()).size(), kBook.size());
    // The 5 and the [89ab] are the version and variant digits of a name-based UUID, one computed
    // from content rather than drawn at random.
    const std::regex uuid5("UID:urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const std::string& line : four) {
        EXPECT_TRUE(std::regex_match(line, uuid5)) << line;
    }
    // Another entry before them changes nothing of theirs.
    std::vector<Entry> more = kBook;
    // Shifts every entry by one place, so a UID that depended on the position in the book would
    // change; the first UID, Zoe's, is skipped in the comparison.
    more.insert(more.begin(), {'Z', "Zoe", "", "1"});
    const std::vector<std::string> after = LinesStarting(PhoneBookVCards(Records(more), VCardVersion::V4), "UID:");
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()), four);
    // A changed entry is another card.
    std::vector<Entry> changed = kBook;
    changed[5].phone = "555-0106";
    EXPECT_NE(LinesStarting(PhoneBookVCards(Records(changed), VCardVersion::V4), "UID:")[5], four[5]);
}

TEST(PhoneBookVCards, NamesAreSplitAndNumbersTyped)
{
    const std::string four = PhoneBookVCards(Records(kBook), VCardVersion::V4);
    // The kind in brackets lands in the suffix, the last part of N. Acme Plumbing has the same
    // name and company, so its N stays empty instead of being split like a person's.
    EXPECT_EQ(LinesStarting(four, "N:"),
              (std::vector<std::string>{"N:Smith;Ann;;;", "N:Smith;Ann;;;(mobile)", "N:Smith;Ann;;;(home fax)", "N:;;;;",
                                        "N:Smith;Ann;;;", "N:Lee;Bob;;;"}));
    // The type follows the kind in the name: "(mobile)" gives cell, "(home fax)" gives home,fax,
    // and a name without a kind gives work,voice, even for Bob Lee, who has no company.
    EXPECT_EQ(LinesStarting(four, "TEL"),
              (std::vector<std::string>{"TEL;TYPE=work,voice:555-0101", "TEL;TYPE=cell:555-0102",
                                        "TEL;TYPE=home,fax:555-0103", "TEL;TYPE=work,voice:555-0104",
                                        "TEL;TYPE=work,voice:555-0101", "TEL;TYPE=work,voice:555-0105"}));
    const std::string three = PhoneBookVCards(Records(kBook), VCardVersion::V3);
    EXPECT_EQ(LinesStarting(three, "TEL")[1], "TEL;TYPE=CELL:555-0102");
    EXPECT_EQ(LinesStarting(three, "FN:")[0], "FN:Ann Smith");
    EXPECT_EQ(four.find("VALUE=text"), std::string::npos);
}

// Control characters never reach the standard properties (a bare CR, an escape, a C1
// character from the bytes Windows-1252 leaves undefined); only the line ends are CR LF.
TEST(PhoneBookVCards, NoControlCharactersInTheCards)
{
    // Bytes 1 to 0x1F, 31 in all, which fit the 36-byte name field.
    std::string controls;
    for (int b = 1; b < 0x20; ++b) {
        controls += static_cast<char>(b);
    }
    // The literal is broken after \x81 because the c of "cme" is a hex digit and would be read as
    // part of the escape. The second entry's name and company have no printable character at all.
    const std::vector<Entry> odd = {{'C', "Ann\rSmith\x1B[31m", "A\x81" "cme\x7F", "555\r0101\x0C"},
                                    {'D', controls, "\x8D\x8F\x90\x9D", "\t1"}};
    for (const VCardVersion version : {VCardVersion::V4, VCardVersion::V3}) {
        const std::string file = PhoneBookVCards(Records(odd), version);
        for (const std::string& line : LinesStarting(file, "")) {
            // These lines are not standard properties, so the rule does not cover them.
            if (line.starts_with("X-TELVARA-EXACT-")) {
                continue;
            }
            for (std::size_t i = 0; i < line.size(); ++i) {
                const auto b = static_cast<unsigned char>(line[i]);
                EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " in " << line;
                // In UTF-8 the C1 characters, U+0080 to U+009F, are 0xC2 followed by 0x80 to 0x9F:
                // U+0081 is C2 81. From C2 A0 on, the characters are ordinary ones.
                EXPECT_FALSE(b == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0)
                    << "a C1 character in " << line;
            }
        }
        // The CR and the escape byte vanish with no blank in their place, while the printable
        // "[31m" stays. This also shows that the card was written, as the loop above would pass on
        // an empty file.
        EXPECT_NE(file.find("FN:AnnSmith[31m\r\n"), std::string::npos) << file;
        EXPECT_NE(file.find("TEL;TYPE="), std::string::npos);
    }
}

}  // namespace
}  // namespace telvara
