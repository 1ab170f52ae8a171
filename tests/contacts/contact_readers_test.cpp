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
        // Outlook in German, as Windows writes it: Windows-1252, semicolons.
        Shape{"outlook_german_windows_1252",
              "Anrede;Vorname;Weitere Vornamen;Nachname;Firma;Telefon gesch\xE4\x66tlich;Telefon gesch\xE4\x66tlich 2;"
              "Telefon (privat);Mobiltelefon;Fax gesch\xE4\x66tlich\r\n"
              ";J\xFCrgen;;M\xFCller;B\xE4\x63kerei;030 1;030 2;030 3;0170 4;030 5\r\n",
              {"line 2: J\xFCrgen M\xFCller [WINDOWS-1252] | family M\xFCller [WINDOWS-1252] | org B\xE4\x63kerei "
               "[WINDOWS-1252] | tel 0170 4 [WINDOWS-1252] (mobile) pref | tel 030 1 [WINDOWS-1252] (work) | "
               "tel 030 2 [WINDOWS-1252] (work) | tel 030 3 [WINDOWS-1252] (home) | tel 030 5 [WINDOWS-1252] (work fax)"}},
        // A hand-made German list: Name, Firma, Telefon and Handy.
        Shape{"german_spreadsheet",
              "Name;Firma;Telefon;Handy\r\nAnna Schmidt;GmbH;030 1;0170 2\r\nBert Braun;;030 3;\r\n",
              {"line 2: Anna Schmidt | org GmbH | tel 030 1 pref | tel 0170 2 (mobile)",
               "line 3: Bert Braun | tel 030 3 pref"}},
        Shape{"outlook_french_utf8",
              "Pr\xC3\xA9nom,Nom,Soci\xC3\xA9t\xC3\xA9,T\xC3\xA9l\xC3\xA9phone bureau,T\xC3\xA9l. mobile,"
              "T\xC3\xA9l\xC3\xA9phone domicile,T\xC3\xA9l\xC3\xA9\x63opie bureau\r\n"
              "\xC3\x89mile,Zola,Rougon SA,01 1,06 2,01 3,01 4\r\n",
              {"line 2: \xC3\x89mile Zola | family Zola | org Rougon SA | tel 06 2 (mobile) pref | tel 01 1 (work) | "
               "tel 01 3 (home) | tel 01 4 (work fax)"}},
        Shape{"outlook_spanish",
              "Nombre;Apellidos;Organizaci\xC3\xB3n;Tel\xC3\xA9\x66ono del trabajo;Tel\xC3\xA9\x66ono m\xC3\xB3vil;"
              "Tel\xC3\xA9\x66ono particular\r\nAna;Garc\xC3\xAD\x61 L\xC3\xB3pez;Acme;91 1;600 2;91 3\r\n",
              {"line 2: Ana Garc\xC3\xAD\x61 L\xC3\xB3pez | family Garc\xC3\xAD\x61 L\xC3\xB3pez | org Acme | "
               "tel 600 2 (mobile) pref | tel 91 1 (work) | tel 91 3 (home)"}},
        Shape{"outlook_italian",
              "Nome;Cognome;Societ\xC3\xA0;Telefono ufficio;Cellulare;Abitazione;Fax ufficio\r\n"
              "Luca;Rossi;Acme;06 1;333 2;06 3;06 4\r\n",
              {"line 2: Luca Rossi | family Rossi | org Acme | tel 333 2 (mobile) pref | tel 06 1 (work) | "
               "tel 06 3 (home) | tel 06 4 (work fax)"}},
        Shape{"outlook_dutch",
              "Voornaam;Tussenvoegsel;Achternaam;Bedrijf;Telefoon op werk;Mobiele telefoon;Telefoon thuis\r\n"
              "Jan;van;Dijk;Acme;020 1;06 2;020 3\r\n",
              {"line 2: Jan van Dijk | family Dijk | org Acme | tel 06 2 (mobile) pref | tel 020 1 (work) | "
               "tel 020 3 (home)"}},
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

// The header is quoted back in UTF-8, whatever the file's character set.
TEST(ContactsCsv, AWindows1252HeaderIsGivenBackInUtf8)
{
    const CsvContacts csv = ReadContactsCsv("Stra\xDF\x65;Gesch\xE4\x66tsadresse\r\nA;B\r\n");
    EXPECT_FALSE(csv.usable);
    EXPECT_EQ(csv.header, "Stra\xC3\x9F\x65;Gesch\xC3\xA4\x66tsadresse");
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
