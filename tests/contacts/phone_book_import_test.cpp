// Contacts into phone book entries, and entries into phone.dat: names, letters, several
// numbers, cuts and characters the files cannot hold, duplicates, the limit, the summary.
#include "another_desk.h"
#include "contacts_test_support.h"
#include "folder_lock.h"
#include "phone_book_import.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::ContactsOffice;
using test::Entry;
using test::PhoneBytes;

EntryPlan PlanOf(const std::string& bytes)
{
    return PlanEntries(ReadContactFile(bytes));
}

std::string Card(const std::string& lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

// An entry as letter | name | company | phone.
std::string Shown(const PhoneRecord& record)
{
    return std::string(1, record.SortLetter()) + " | " + record.Name() + " | " + record.Company() + " | " +
           record.Phone();
}

std::vector<std::string> ShownEntries(const EntryPlan& plan)
{
    std::vector<std::string> shown;
    for (const PlannedEntry& entry : plan.entries) {
        shown.push_back(Shown(entry.record));
    }
    return shown;
}

struct LetterCase {
    const char* name;
    std::string card;
    char letter;
};

class SortLetter : public ::testing::TestWithParam<LetterCase> {};

// The letter comes from the family name where the card gives one, else from the name,
// folded to A to Z; a name that begins with no letter is filed under Z.
TEST_P(SortLetter, FiledUnderTheFoldedFirstLetter)
{
    const EntryPlan plan = PlanOf(Card(GetParam().card + "TEL:1\r\n"));
    ASSERT_EQ(plan.entries.size(), 1u);
    EXPECT_EQ(plan.entries[0].record.SortLetter(), GetParam().letter);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SortLetter,
    ::testing::Values(LetterCase{"family_name", "FN:Ann Smith\r\nN:Smith;Ann;;;\r\n", 'S'},
                      LetterCase{"lower_case_family", "FN:ann smith\r\nN:smith;ann;;;\r\n", 'S'},
                      LetterCase{"no_family_name", "FN:Ann Smith\r\n", 'A'},
                      LetterCase{"accented_capital", "FN:\xC3\x89mile Zola\r\nN:\xC3\x89mile;;;;\r\n", 'E'},
                      LetterCase{"decomposed_accent", "FN:E\xCC\x81mile\r\n", 'E'},
                      LetterCase{"slashed_o", "FN:\xC3\x98rsted\r\n", 'O'},
                      LetterCase{"l_with_stroke", "FN:\xC5\x81ukasz\r\n", 'L'},
                      LetterCase{"digit", "FN:3M Company\r\n", kNoLetterFiling},
                      LetterCase{"not_latin_in_latin_letters", "FN:\xE6\x9D\x8E \xE5\xB0\x8F\xE9\xBE\x99\r\n", 'L'},
                      LetterCase{"emoji_only", "FN:\xF0\x9F\x98\x80\r\n", kNoLetterFiling},
                      LetterCase{"punctuation", "FN:(Dr.) Who\r\n", kNoLetterFiling},
                      LetterCase{"company_only", "ORG:acme\r\n", 'A'}),
    [](const ::testing::TestParamInfo<LetterCase>& info) { return std::string(info.param.name); });

// Every number stays reachable: the first (the preferred one) under the name itself, the
// others named for their kind, and every name within the 35 characters.
TEST(PlanEntries, FurtherNumbersAreEntriesNamedForTheirKind)
{
    const EntryPlan plan = PlanOf(Card("FN:Ann Smith\r\nN:Smith;Ann;;;\r\nORG:Acme\r\nTEL;TYPE=HOME:555-0102\r\n"
                                       "TEL;TYPE=CELL,PREF:555-0101\r\nTEL;TYPE=WORK:555-0100\r\n"
                                       "TEL;TYPE=CELL:555-0103\r\nTEL:555-0104\r\n") +
                                  Card("FN:Bartholomew Fitzgerald-Montgomery\r\nTEL:1\r\nTEL;TYPE=CELL:2\r\n"));
    EXPECT_EQ(ShownEntries(plan), (std::vector<std::string>{
                                      "S | Ann Smith | Acme | 555-0101",
                                      "S | Ann Smith (home) | Acme | 555-0102",
                                      "S | Ann Smith (work) | Acme | 555-0100",
                                      "S | Ann Smith (mobile 2) | Acme | 555-0103",
                                      "S | Ann Smith (5) | Acme | 555-0104",
                                      "B | Bartholomew Fitzgerald-Montgomery |  | 1",
                                      "B | Bartholomew Fitzgerald-Mon (mobile) |  | 2",
                                  }));
    EXPECT_FALSE(plan.entries[5].nameCut);
    EXPECT_TRUE(plan.entries[6].nameCut);
    EXPECT_EQ(plan.entries[6].shownName, "Bartholomew Fitzgerald-Montgomery (mobile)");
}

// Nothing is dropped silently: a cut field and a character Windows-1252 has no byte for
// are noted on the entry; a number too long loses its layout, never a digit, and one that
// does not fit even so is refused with its reason while the contact's other numbers go in.
TEST(PlanEntries, CutsAndUnheldCharactersAreNoted)
{
    const EntryPlan plan = PlanOf(Card("FN:Zo\xC3\xAB \xE6\x9D\x8E \xF0\x9F\x98\x80 \xE2\x82\xAC\r\n"
                                       "ORG:A company whose name is far longer than thirty-five\r\n"
                                       "TEL:+44 (20) 7946-0958\r\nTEL;TYPE=WORK:+44 20 7946 0958 1234 5678\r\n"
                                       "TEL;TYPE=HOME:+44 (0)20 7946 0959\r\n"));
    ASSERT_EQ(plan.entries.size(), 2u);
    const PlannedEntry& first = plan.entries[0];
    EXPECT_EQ(first.record.Name(), "Zo\xEB Li ? \x80");
    EXPECT_TRUE(first.inLatin);
    EXPECT_EQ(first.unheld, QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(first.record.Company(), "A company whose name is far longer ");
    EXPECT_TRUE(first.companyCut);
    EXPECT_FALSE(first.nameCut);
    EXPECT_EQ(first.record.Phone(), "+442079460958");
    EXPECT_TRUE(first.numberCut);
    EXPECT_FALSE(first.trunkZeroDropped);
    EXPECT_EQ(plan.entries[1].record.Phone(), "+442079460959");
    EXPECT_TRUE(plan.entries[1].trunkZeroDropped);
    EXPECT_EQ(plan.entries[1].record.Name(), "Zo\xEB Li ? \x80 (home)");
    ASSERT_EQ(plan.refused.size(), 1u);
    EXPECT_EQ(plan.refused[0].line, 1);
    EXPECT_EQ(plan.refused[0].reason,
              "a number too long for the phone book (\"Zo\xC3\xAB \xE6\x9D\x8E \xF0\x9F\x98\x80 \xE2\x82\xAC\"): +44 20 7946 0958 "
              "1234 5678 does not fit the 15 characters of a phone number, even as +44207946095812345678 (21 "
              "characters).");
}

// An extension keeps its digits, from a text or from a tel: link; a contact whose only
// number cannot be stored is refused for that alone.
TEST(PlanEntries, ExtensionsKeepTheirDigits)
{
    const EntryPlan plan =
        PlanOf(Card("FN:Ana\r\nTEL:91 123 45 67 ext. 210\r\n") +
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bea\r\nTEL;VALUE=uri:tel:+1-555-0100;ext=42\r\nEND:VCARD\r\n" +
               Card("FN:Cy\r\nTEL:+1 (800) 555-0199 ext. 12345\r\n"));
    EXPECT_EQ(ShownEntries(plan), (std::vector<std::string>{"A | Ana |  | 911234567x210", "B | Bea |  | +1-555-0100 x42"}));
    ASSERT_EQ(plan.refused.size(), 1u);
    EXPECT_EQ(plan.refused[0].line, 11);
    EXPECT_TRUE(plan.refused[0].reason.starts_with("a number too long for the phone book (\"Cy\")"))
        << plan.refused[0].reason;
}

// A name that Windows-1252 cannot hold is written in Latin letters and filed under its
// Latin letter; the summary names each one; and two different names never become one,
// whatever made them alike (the same reading, a "?", a cut).
TEST(PlanEntries, OtherScriptsInLatinLettersAndNeverOneName)
{
    const EntryPlan plan = PlanOf(Card("FN:\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D\r\nTEL:1\r\n") +       // 李小龍
                                  Card("FN:\xEA\xB9\x80\xEB\xAF\xBC\xEC\x88\x98\r\nTEL:2\r\n") +       // 김민수
                                  Card("FN:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\r\n"
                                       "N:\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2;\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD;;;\r\nTEL:3\r\n") +
                                  Card("FN:\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82\r\nTEL:4\r\n") +       // Νίκος
                                  Card("FN:\xE6\x9D\x8E\xE5\xB0\x8F\xE9\x9A\x86\r\nTEL:5\r\n") +       // 李小隆
                                  Card("FN:Ann \xF0\x9F\x98\x80\r\nTEL:6\r\n") + Card("FN:Ann \xF0\x9F\x8E\x89\r\nTEL:7\r\n") +
                                  Card("FN:Ren\xC3\xA9 Zola\r\nTEL:8\r\n"));
    EXPECT_EQ(ShownEntries(plan), (std::vector<std::string>{
                                      "L | Li Xiaolong |  | 1", "G | Gim Minsu |  | 2", "P | Ivan Petrov |  | 3",
                                      "N | Nikos |  | 4", "L | Li Xiaolong 2 |  | 5", "A | Ann ? |  | 6",
                                      "A | Ann ? 2 |  | 7", "R | Ren\xE9 Zola |  | 8"}));
    EXPECT_TRUE(plan.entries[0].inLatin);
    EXPECT_FALSE(plan.entries[7].inLatin);
    EXPECT_TRUE(plan.entries[4].keptApart);
    EXPECT_TRUE(plan.entries[6].keptApart);
    EXPECT_FALSE(plan.entries[0].keptApart);

    ContactsOffice office;
    const QString question = ImportQuestion(PreviewImport(office.Store(), plan), plan);
    EXPECT_TRUE(question.contains("5 names will be written in Latin letters")) << question.toStdString();
    EXPECT_TRUE(question.contains("2 names will be given a count")) << question.toStdString();
    const ImportOutcome outcome = ImportEntries(office.Store(), plan);
    const std::string summary = ImportSummary(outcome, plan, QStringLiteral("asia.vcf"));
    EXPECT_NE(summary.find("Written in Latin letters: 5 entries\n  line 1: \"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D\" is \"Li Xiaolong\"\n"),
              std::string::npos) << summary;
    EXPECT_NE(summary.find("Given a count, since another name would have become the same: 2 entries\n"
                           "  line 22: \"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\x9A\x86\" is \"Li Xiaolong 2\"\n"),
              std::string::npos) << summary;
}

TEST(PlanEntries, CardsWithoutNameOrNumberAreRefusedByLine)
{
    const EntryPlan plan = PlanOf(Card("FN:Ann\r\n") + Card("FN: \r\nTEL:1\r\n") + Card("ORG:Acme\r\nTEL:2\r\n") +
                                  Card("NOTE:nothing\r\n") + "BEGIN:VCARD\r\nFN:Cut\r\n");
    EXPECT_EQ(ShownEntries(plan), (std::vector<std::string>{"A | Acme | Acme | 2"}));
    ASSERT_EQ(plan.refused.size(), 4u);
    EXPECT_EQ(plan.refused[0].line, 1);
    EXPECT_EQ(plan.refused[0].reason, "a card without a number (\"Ann\")");
    EXPECT_EQ(plan.refused[1].line, 5);
    EXPECT_EQ(plan.refused[1].reason, "a card without a name");
    EXPECT_EQ(plan.refused[2].line, 15);
    EXPECT_EQ(plan.refused[2].reason, "a card without a name or number");
    EXPECT_EQ(plan.refused[3].line, 19);
}

TEST(ReadContactFile, ChosenByContentNotByName)
{
    EXPECT_EQ(ReadContactFile("BEGIN:VCARD\r\nEND:VCARD\r\n").kind, ContactFile::Kind::VCard);
    EXPECT_EQ(ReadContactFile("Name,Phone\r\nAnn,1\r\n").kind, ContactFile::Kind::Csv);
    EXPECT_EQ(ReadContactFile("Title;Notes\r\nx;y\r\n").kind, ContactFile::Kind::CsvWithoutColumns);
    EXPECT_EQ(ReadContactFile("Dear Ann, call me.").kind, ContactFile::Kind::CsvWithoutColumns);
    EXPECT_EQ(ReadContactFile("just some words\nand more").kind, ContactFile::Kind::Neither);
    EXPECT_EQ(ReadContactFile(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)).kind, ContactFile::Kind::Neither);
    EXPECT_EQ(ReadContactFile("").kind, ContactFile::Kind::Neither);
    // UTF-16 with its byte-order mark, as Windows programs write it.
    const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\u00eb\r\nTEL:1\r\nEND:VCARD\r\n");
    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(card.utf16()), static_cast<std::size_t>(card.size()) * 2);
    const EntryPlan plan = PlanEntries(ReadContactFile(utf16));
    ASSERT_EQ(plan.entries.size(), 1u);
    EXPECT_EQ(plan.entries[0].record.Name(), "Zo\xEB");
    const QString text = UnreadableFileText(ReadContactFile("Title;Notes\r\n"), QStringLiteral("x.csv"));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Title;Notes\""))) << text.toStdString();
}

const std::vector<Entry> kExisting = {
    {'S', "Ann Smith", "Acme", "555-0101"},
    {'*', " ", "Gone", "555-0300"},
    {'L', "Bob Lee", "", "555-0200"},
};

const std::string kOffice = Card("FN:Ann Smith\r\nN:Smith;Ann;;;\r\nTEL;TYPE=CELL:555-0101\r\nTEL;TYPE=WORK:555-0100\r\n") +
                            Card("FN:Carla Castro\r\nN:Castro;Carla;;;\r\nTEL:555-0300\r\n") +
                            Card("FN:A name that is longer than thirty-five characters\r\nTEL:7\r\n") +
                            Card("FN:Carla Castro\r\nTEL:555-0300\r\n") + Card("FN:No Number\r\n");

// Entries already there (same name and number as a live entry, or an earlier one of the
// file) are not added; everything else is appended after phone.dat's records, and a
// second import of the same file adds nothing.
TEST(ImportEntries, AppendsWhatIsNotThereAndTheSecondTimeNothing)
{
    ContactsOffice office(PhoneBytes(kExisting));
    const EntryPlan plan = PlanOf(kOffice);
    const ImportOutcome outcome = ImportEntries(office.Store(), plan);
    ASSERT_EQ(outcome.status, ImportOutcome::Status::Done);
    EXPECT_EQ(outcome.alreadyThere, 2);
    EXPECT_EQ(outcome.recordsBefore, 3);
    const test::Bytes expected =
        PhoneBytes({kExisting[0], kExisting[1], kExisting[2], {'S', "Ann Smith (work)", "", "555-0100"},
                    {'C', "Carla Castro", "", "555-0300"}, {'A', "A name that is longer than thirty-f", "", "7"}});
    EXPECT_EQ(office.Phones(), expected);
    EXPECT_EQ(ImportStatus(outcome, plan), kImportSomeRefused);
    EXPECT_EQ(ImportSummary(outcome, plan, QStringLiteral("office.vcf")),
              "Added to the phone book from office.vcf: 3\n"
              "Already there: 2\n"
              "Cut to fit: 1\n"
              "  line 14: name cut to 35 characters: \"A name that is longer than thirty-five characters\" is "
              "\"A name that is longer than thirty-f\"\n"
              "Numbers stored without their separators or a (0), every digit kept: 0\n"
              "Written in Latin letters: 0 entries\n"
              "Given a count, since another name would have become the same: 0 entries\n"
              "Characters the phone book cannot hold, written as \"?\": 0 entries\n"
              "Refused: 1\n"
              "  line 24: a card without a number (\"No Number\")\n");

    const ImportOutcome again = ImportEntries(office.Store(), plan);
    EXPECT_TRUE(again.added.empty());
    EXPECT_EQ(again.alreadyThere, 5);
    EXPECT_EQ(office.Phones(), expected);
}

TEST(ImportEntries, QuestionFromThePreviewWritesNothing)
{
    ContactsOffice office(PhoneBytes(kExisting));
    const EntryPlan plan = PlanOf(kOffice);
    const ImportOutcome preview = PreviewImport(office.Store(), plan);
    EXPECT_EQ(ImportQuestion(preview, plan),
              QStringLiteral("Add 3 entries to the phone book? 2 are already there; 1 name will be cut to 35 "
                             "characters; 1 card is refused (line 24: a card without a number (\"No Number\"))."));
    EXPECT_EQ(office.Phones(), PhoneBytes(kExisting));
    const EntryPlan one = PlanOf(Card("FN:Dee\r\nTEL:1\r\n"));
    EXPECT_EQ(ImportQuestion(PreviewImport(office.Store(), one), one),
              QStringLiteral("Add 1 entry to the phone book?"));
}

// phone.dat may hold no more records than the limit: an import that would pass it adds
// nothing at all; one that reaches it exactly goes in.
TEST(ImportEntries, RefusedWholeWhenItWouldPassTheLimit)
{
    ContactsOffice office(PhoneBytes(kExisting));
    const EntryPlan plan = PlanOf(kOffice);
    const ImportOutcome over = ImportEntries(office.Store(), plan, 5);
    EXPECT_EQ(over.status, ImportOutcome::Status::OverLimit);
    EXPECT_EQ(office.Phones(), PhoneBytes(kExisting));
    EXPECT_EQ(ImportStatus(over, plan), kImportOverLimit);
    EXPECT_EQ(ImportSummary(over, plan, QStringLiteral("office.vcf")),
              "Nothing was added from office.vcf: the phone book holds 3 records, and 3 new entries would take it "
              "past its limit of 5.\n");

    const ImportOutcome exactly = ImportEntries(office.Store(), plan, 6);
    EXPECT_EQ(exactly.status, ImportOutcome::Status::Done);
    EXPECT_EQ(office.Phones().size(), 6u * PhoneRecord::kSize);
}

// The import works under the folder's lock: while another desk holds the folder for the
// whole wait, it writes nothing and says so; once the desk lets go, it goes in.
TEST(ImportEntries, WritesNothingWhileAnotherDeskHoldsTheFolder)
{
    ContactsOffice office(PhoneBytes(kExisting));
    const EntryPlan plan = PlanOf(kOffice);
    lock_wait::SetTimes(std::chrono::milliseconds(200), std::chrono::milliseconds(100));
    test::ExclusiveAtAnotherDesk other;
    const ImportOutcome busy = ImportEntries(office.Store(), plan);
    EXPECT_EQ(busy.status, ImportOutcome::Status::Busy);
    EXPECT_EQ(ImportStatus(busy, plan), EBUSY);
    EXPECT_EQ(PreviewImport(office.Store(), plan).status, ImportOutcome::Status::Busy);
    EXPECT_EQ(office.Phones(), PhoneBytes(kExisting));
    other.Release();
    EXPECT_EQ(ImportEntries(office.Store(), plan).added.size(), 3u);
    lock_wait::Reset();
}

TEST(ImportEntries, StatusIsZeroWhenEverythingWentIn)
{
    ContactsOffice office;
    const EntryPlan plan = PlanOf("Name,Mobile\r\nAnn,1\r\n");
    const ImportOutcome outcome = ImportEntries(office.Store(), plan);
    EXPECT_EQ(ImportStatus(outcome, plan), kImportAllIn);
    EXPECT_EQ(office.Phones(), PhoneBytes({{'A', "Ann", "", "1"}}));
}

}  // namespace
}  // namespace telvara
