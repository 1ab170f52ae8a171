// The vCard and CSV readers on the shapes that phones, mail programs and spreadsheets write.
#include "contacts_csv.h"
#include "vcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara::contacts {
namespace {

std::string TextOf(const ContactText& text)
{
    return text.charset.empty() ? text.bytes : text.bytes + " [" + text.charset + "]";
}

// A contact in one line: what the phone book is made from.
std::string Shown(const Contact& contact)
{
    std::string shown = "line " + std::to_string(contact.line) + ": " + TextOf(contact.name);
    if (!contact.familyName.bytes.empty()) {
        shown += " | family " + TextOf(contact.familyName);
    }
    if (!contact.company.bytes.empty()) {
        shown += " | org " + TextOf(contact.company);
    }
    for (const ContactNumber& number : contact.numbers) {
        shown += " | tel " + TextOf(number.number);
        if (!number.label.empty()) {
            shown += " (" + number.label + ")";
        }
        if (number.preferred) {
            shown += " pref";
        }
    }
    if (contact.letter) {
        shown += std::string(" | letter ") + *contact.letter;
    }
    return shown;
}

std::vector<std::string> ShownAll(const ParsedContacts& parsed)
{
    std::vector<std::string> all;
    for (const Contact& contact : parsed.contacts) {
        all.push_back(Shown(contact));
    }
    for (const ContactProblem& problem : parsed.problems) {
        all.push_back("problem at line " + std::to_string(problem.line) + ": " + problem.what);
    }
    return all;
}

struct Shape {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
};

class VCardShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(VCardShapes, ReadAsThePhoneWroteThem)
{
    ASSERT_TRUE(LooksLikeVCard(GetParam().bytes));
    EXPECT_EQ(ShownAll(ReadVCards(GetParam().bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Phones, VCardShapes,
    ::testing::Values(
        // An older phone's 2.1: quoted-printable in Latin-1 with a soft line break, bare
        // type parameters, a photo in base64 on lines of its own.
        Shape{"v21_quoted_printable_charset",
              "BEGIN:VCARD\r\nVERSION:2.1\r\n"
              "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen;;Dr.;\r\n"
              "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Dr. J=FCrgen M=FCller, Gesch=E4fts=\r\n"
              "f=FChrer\r\n"
              "ORG;CHARSET=ISO-8859-1:B=E4ckerei\r\n"
              "TEL;CELL;PREF:+49 170 1234567\r\n"
              "TEL;WORK;VOICE:+49 30 1234\r\n"
              "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n"
              "  2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPDQzMv\r\n"
              "\r\n"
              "END:VCARD\r\n",
              {"line 1: Dr. J\xFCrgen M\xFCller, Gesch\xE4\x66t\x73" "f\xFChrer [ISO-8859-1] | family M\xFCller [ISO-8859-1] | "
               "org B=E4ckerei [ISO-8859-1] | tel +49 170 1234567 (mobile) pref | tel +49 30 1234 (work)"}},
        // A mail program's 3.0: folded lines, escaped commas, several typed numbers, a group.
        Shape{"v30_folded_several_tel_types",
              "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;Marie;;\nFN:Ann Marie Sm\n ith\n"
              "ORG:Smith\\, Jones & Co;Accounts\nitem1.TEL;TYPE=CELL:555-0101\n"
              "TEL;TYPE=WORK,VOICE;TYPE=PREF:555-0100\nTEL;TYPE=\"home,fax\":555-0102\n"
              "NOTE:Met at the fair\\, 2019\n\tand again\nEND:VCARD\n",
              {"line 1: Ann Marie Smith | family Smith | org Smith, Jones & Co, Accounts | tel 555-0101 (mobile) | "
               "tel 555-0100 (work) pref | tel 555-0102 (home fax)"}},
        // 4.0 with numbers as tel: URIs, and a card without FN named from N.
        Shape{"v40_uri_numbers",
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob Lee\r\nN:Lee;Bob;;;\r\n"
              "TEL;VALUE=uri;TYPE=\"voice,work\";PREF=1:tel:+1-555-0100;ext=7\r\n"
              "TEL;VALUE=uri;TYPE=cell:tel:+1-555-0199\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Castro;Carla;;Ms.;\r\nTEL;VALUE=text:0800 123\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nN:Doe;Jane,J.;;;PhD\r\nTEL:tel:%2B1\r\nEND:VCARD\r\n",
              {"line 1: Bob Lee | family Lee | tel +1-555-0100 x7 (work) pref | tel +1-555-0199 (mobile)",
               "line 8: Ms. Carla Castro | family Castro | tel 0800 123",
               "line 13: Jane J. Doe PhD | family Doe | tel +1"}},
        // UTF-8 with a byte-order mark, and our own export's letter.
        Shape{"utf8_with_letter",
              "\xEF\xBB\xBF" "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Zo\xC3\xAB \\; \\\\ \\n end\r\n"
              "TEL;VALUE=text: 12 \r\nX-TELVARA-LETTER:Q\r\nEND:VCARD\r\n",
              {"line 1: Zo\xC3\xAB ; \\ \n end | tel  12  | letter Q"}},
        // What cannot be read is named by its line; the rest is read all the same.
        Shape{"unreadable_lines_and_a_card_cut_off",
              "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nthis line has no colon\nTEL:1\nEND:VCARD\n"
              "NOTE:stray\nBEGIN:VCARD\nVERSION:3.0\nFN:Cut Off\nTEL:2\n",
              {"line 1: Ann | tel 1", "problem at line 4: an unreadable line",
               "problem at line 7: a line outside any card",
               "problem at line 8: the card has no END:VCARD; it was not taken"}},
        // An agent's card inside a 2.1 card is not a contact of its own.
        Shape{"nested_agent_card",
              "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\nFN:Assistant\nTEL:9\n"
              "END:VCARD\nTEL:1\nEND:VCARD\n",
              {"line 1: Boss | tel 1"}}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

class CsvShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(CsvShapes, ReadAsTheProgramWroteThem)
{
    const CsvContacts csv = ReadContactsCsv(GetParam().bytes);
    ASSERT_TRUE(csv.usable) << csv.header;
    EXPECT_EQ(ShownAll(csv.parsed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    AddressBooks, CsvShapes,
    ::testing::Values(
        // A mail program's export: byte-order mark, quoted commas and quotes, a line break in
        // a quoted field, the numbers ordered plain, mobile, work, home, faxes last.
        Shape{"bom_and_quoted_commas",
              "\xEF\xBB\xBF" "First Name,Last Name,Company,Business Fax,Business Phone,Mobile Phone,Home Phone,Notes\r\n"
              "Ann,Smith,\"Smith, Jones \"\"& Co\"\"\",555-0109,555-0100,555-0101,,\"two\r\nlines\"\r\n"
              "Bo,\xC3\x98rsted,,,,,555-0200,\r\n",
              {"line 2: Ann Smith | family Smith | org Smith, Jones \"& Co\" | tel 555-0101 (mobile) pref | "
               "tel 555-0100 (work) | tel 555-0109 (work fax)",
               "line 4: Bo \xC3\x98rsted | family \xC3\x98rsted | tel 555-0200 (home) pref"}},
        // A spreadsheet saved where the comma is the decimal mark: semicolons.
        Shape{"semicolon_separator",
              "Name;Company;Phone\n\"Lee; Bob\";Acme, Inc.;+1 555 0100\nCarla;;'+44 20 7946 0000\n",
              {"line 2: Lee; Bob | org Acme, Inc. | tel +1 555 0100 pref",
               "line 3: Carla | tel +44 20 7946 0000 pref"}},
        // Google's export: numbers in "Phone N - Value" with their kind in "Phone N - Type",
        // several in one cell.
        Shape{"google_phone_value_and_type",
              "Name,Given Name,Family Name,Organization 1 - Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,"
              "Phone 2 - Value\n"
              "Dee Dunn,Dee,Dunn,,* Mobile,555-1 ::: 555-2,Work,555-3\n",
              {"line 2: Dee Dunn | family Dunn | tel 555-1 (mobile) pref | tel 555-2 (mobile) | tel 555-3 (work)"}},
        // A file of the older programs, in Windows-1252 rather than UTF-8, with tabs.
        Shape{"windows_1252_tabs",
              "Display Name\tOrganization\tWork Phone\tMobile Number\n\"Ren\xE9\" \x80\tCaf\xE9\t1\t2\n",
              {"line 2: Ren\xE9 \x80 [WINDOWS-1252] | org Caf\xE9 [WINDOWS-1252] | tel 2 [WINDOWS-1252] (mobile) pref | "
               "tel 1 [WINDOWS-1252] (work)"}},
        // Our own export, taken exactly: outer blanks kept, the formula guard taken off.
        Shape{"own_export",
              "Name,Company,Phone,Letter\r\n\" Ann \",'=SUM(A1),'+1,A\r\n\"''quoted\",,,Q\r\n",
              {"line 2:  Ann  | org =SUM(A1) | tel +1 pref | letter A", "line 3: 'quoted | tel  pref | letter Q"}},
        // A quoted field that never ends is named; the rows before it are taken.
        Shape{"quote_that_never_ends",
              "Name,Phone\nAnn,1\nBob,\"2\n3\n",
              {"line 2: Ann | tel 1 pref", "problem at line 3: a quoted field that does not end"}}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(ContactsCsv, HeaderWithoutNameOrPhoneColumnsIsNotUsable)
{
    for (const char* header : {"Email,Notes\nann@example.org,hi\n", "Name,E-mail Address\nAnn,a@b\n",
                               "Phone,Mobile\n1,2\n"}) {
        const CsvContacts csv = ReadContactsCsv(header);
        EXPECT_FALSE(csv.usable) << header;
        EXPECT_EQ(csv.header, std::string(header).substr(0, std::string(header).find('\n')));
    }
}

// A reader takes at most so many entries (each number, each contact without one, each
// problem) and says when it stopped; at the limit exactly, it reads everything.
struct LimitCase {
    const char* name;
    std::string bytes;
    std::size_t entries;  // what the file gives
};

class ReaderLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReaderLimit, StopsOnlyPastTheLimit)
{
    const LimitCase& c = GetParam();
    auto read = [&c](std::size_t most) {
        return LooksLikeVCard(c.bytes) ? ReadVCards(c.bytes, most) : ReadContactsCsv(c.bytes, most).parsed;
    };
    const ParsedContacts whole = read(c.entries);
    EXPECT_FALSE(whole.stoppedAtLimit);
    const ParsedContacts cut = read(c.entries - 1);
    EXPECT_TRUE(cut.stoppedAtLimit);
    EXPECT_LE(cut.contacts.size(), whole.contacts.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderLimit,
    ::testing::Values(
        LimitCase{"vcard_numbers_and_a_card_without",
                  "BEGIN:VCARD\nFN:A\nTEL:1\nTEL:2\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n", 3},
        // Numbers of one card that never ends count as they come.
        LimitCase{"vcard_numbers_of_one_card", "BEGIN:VCARD\nFN:A\nTEL:1\nTEL:2\nTEL:3\nTEL:4\n", 4},
        LimitCase{"vcard_problems", "BEGIN:VCARD\nFN:A\nno colon\nno colon\nEND:VCARD\n", 3},
        LimitCase{"csv_rows", "Name,Phone,Mobile\nA,1,2\nB,,\nC,3,\n", 4},
        LimitCase{"csv_numbers_in_one_cell", "Name,Phone\nA,1 ::: 2 ::: 3 ::: 4\n", 4}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Columns past the 1,024th of a row are left out, so a row of separators alone makes no
// cell of every byte; the columns before them are read as ever.
TEST(ContactsCsv, ARowOfSeparatorsMakesNoMoreThan1024Cells)
{
    const std::string row = "Name,Phone" + std::string(100'000, ',') + "\nAnn,1" + std::string(100'000, ',') + "x\n";
    const CsvContacts csv = ReadContactsCsv(row);
    ASSERT_TRUE(csv.usable);
    ASSERT_EQ(csv.parsed.contacts.size(), 1u);
    EXPECT_EQ(csv.parsed.contacts[0].name.bytes, "Ann");
}

TEST(VCard, NotAVCardUnlessItBeginsWithBegin)
{
    EXPECT_TRUE(LooksLikeVCard("\xEF\xBB\xBF\r\n  begin:vcard\r\n"));
    EXPECT_FALSE(LooksLikeVCard("Name,Phone\nBEGIN:VCARD\n"));
    EXPECT_FALSE(LooksLikeVCard(""));
}

}  // namespace
}  // namespace telvara::contacts
