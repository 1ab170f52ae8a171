// Export, then import into an empty folder: phone.dat's live entries come back byte for
// byte, letters included, whatever bytes their fields hold.
#include "contacts_test_support.h"
#include "phone_book_export.h"
#include "phone_book_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::ContactsOffice;
using test::Entry;
using test::PhoneBytes;

// Entries whose fields between them hold every byte from 1 to 255, in every field, and
// the bytes that files of text treat specially: separators, quotes, escapes, line ends,
// outer blanks, formula marks, the five bytes Windows-1252 leaves undefined.
std::vector<Entry> OddEntries()
{
    std::vector<Entry> entries;
    for (int first = 1; first < 256; first += 15) {
        std::string name, company, phone;
        for (int b = first; b < first + 15 && b < 256; ++b) {
            name += static_cast<char>(b);
            company += static_cast<char>(256 - b);
            phone += static_cast<char>(b);
        }
        entries.push_back({static_cast<char>('A' + entries.size() % 26), name, company, phone});
    }
    const std::vector<Entry> shapes = {
        {'Q', "", "", ""},
        {'W', " Ann Smith ", " Acme ", " 555 "},
        {'E', "=HYPERLINK(\"x\")", "+SUM(A1)", "-1"},
        {'R', "'quoted", "@home", "\t1"},
        {'T', "\r\n", "\n", "\r"},
        {'Y', "a\\n, b; c\\; d\\", "x,y;z", "1,2;3"},
        {'U', "\x81\x8D\x8F\x90\x9D", "\x80\x9F", "\xA0\xFF"},
        {'I', "BEGIN:VCARD", "END:VCARD", "tel:+1"},
        {'O', "A name of exactly thirty-five chars", "A company of thirty-five characters", "123456789012345"},
        {'P', "\"\"\"", "\"", "\"1\""},
        {'Z', "\xC3\xA9 is two bytes, \xE9 one", "\xEF\xBB\xBF", "ends with ="},
    };
    entries.insert(entries.end(), shapes.begin(), shapes.end());
    return entries;
}

// What phone.dat holds around them: deleted entries, and one under a letter no button
// lists, none of which is exported.
Bytes FolderWith(const std::vector<Entry>& live)
{
    std::vector<Entry> all = {{'*', " ", "Gone Inc", "555-0000"}};
    for (std::size_t i = 0; i < live.size(); ++i) {
        all.push_back(live[i]);
        if (i % 7 == 3) {
            all.push_back({'*', " ", "deleted", "1"});
        }
    }
    all.push_back({' ', "Filed under a blank", "", "2"});
    return PhoneBytes(all);
}

std::string Exported(const std::vector<Entry>& live, const std::string& format)
{
    ContactsOffice office(FolderWith(live));
    const auto hold = office.Store().Shared();
    const std::vector<PhoneRecord> entries = LivePhoneEntries(office.Store());
    EXPECT_EQ(entries.size(), live.size());
    if (format == "csv") {
        return PhoneBookCsv(entries);
    }
    return PhoneBookVCards(entries, format == "3.0" ? VCardVersion::V3 : VCardVersion::V4);
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, GivesTheLiveEntriesBackByteForByte)
{
    const std::vector<Entry> live = OddEntries();
    const std::string file = Exported(live, GetParam());

    ContactsOffice empty;
    const ContactFile read = ReadContactFile(file);
    ASSERT_EQ(read.kind, GetParam() == "csv" ? ContactFile::Kind::Csv : ContactFile::Kind::VCard);
    const EntryPlan plan = PlanEntries(read);
    EXPECT_TRUE(plan.refused.empty()) << plan.refused.front().line << ": " << plan.refused.front().reason;
    const ImportOutcome outcome = ImportEntries(empty.Store(), plan);
    EXPECT_EQ(outcome.alreadyThere, 0);
    EXPECT_EQ(empty.Phones(), PhoneBytes(live));

    // And once more: nothing is added the second time.
    EXPECT_TRUE(ImportEntries(empty.Store(), PlanEntries(ReadContactFile(file))).added.empty());
    EXPECT_EQ(empty.Phones(), PhoneBytes(live));
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::Values("4.0", "3.0", "csv"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "csv" ? std::string("csv") : "vcard_" + info.param.substr(0, 1);
                         });

// The export's own shape: folded at 75 bytes, never inside a character, CR LF ends.
TEST(PhoneBookVCards, LinesAreFoldedAndEnded)
{
    const std::vector<Entry> live = {{'S', "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"
                                           "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9",
                                      "Acme; Sales", "555-0100,,12"}};
    const std::string file = Exported(live, "4.0");
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        if (end < file.size() - 2 && file[end + 2] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(file[end + 3]) & 0xC0, 0x80u) << "a fold inside a character";
        }
        start = end + 2;
    }
    EXPECT_NE(file.find("ORG:Acme\\; Sales\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("TEL;TYPE=work,voice:555-0100,,12\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("X-TELVARA-LETTER:S\r\n"), std::string::npos) << file;
}

TEST(PhoneBookCsv, GuardsFormulasAndQuotesAsTheMessageExportDoes)
{
    const std::string csv = Exported({{'A', "=cmd|' /C calc'!A0", "Smith, Jones", "+1 555"}}, "csv");
    EXPECT_EQ(csv, "Name,Company,Phone,Letter\r\n'=cmd|' /C calc'!A0,\"Smith, Jones\",'+1 555,A\r\n");
}

}  // namespace
}  // namespace telvara
