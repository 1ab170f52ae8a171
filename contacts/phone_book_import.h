#pragma once

#include "contact.h"
#include "data_store.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace telvara {

// What a contact file turned out to be.
struct ContactFile {
    enum class Kind {
        VCard,
        Csv,
        CsvWithoutColumns,  // CSV whose header names no name or no phone column
        Neither,            // neither a vCard nor a CSV file
    };
    Kind kind = Kind::Neither;
    contacts::ParsedContacts parsed;
    std::string header;  // a CSV's header row, as the file has it
    bool tooMany = false;  // it gives more entries than one import takes: nothing is taken
};

// What one import takes at most: the bytes of the file, and the entries it makes (each
// number, each contact without one, each line that cannot be read). Past either, nothing
// is added and the import ends with kImportOverLimit, long before memory could run out.
inline constexpr std::size_t kImportMostBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kImportMostEntries = 500'000;

// Chosen by what the bytes hold, not by the file's name: a vCard begins with BEGIN:VCARD;
// CSV is text whose first row has a separator or names a column.
ContactFile ReadContactFile(std::string_view bytes, std::size_t most = kImportMostEntries);

// Why a file of this many bytes cannot be imported; empty when it can.
QString TooLargeFileText(const QString& source);

// A phone book entry made from a contact, ready to append, and what making it changed.
struct PlannedEntry {
    PhoneRecord record;
    int line = 0;
    std::string shownName;  // the full name, as UTF-8, for the summary
    bool nameCut = false;
    bool companyCut = false;
    bool numberCut = false;  // written without its blanks, dashes and brackets to fit 15 characters
    bool trunkZeroDropped = false;  // a "(0)" after the country code left out
    std::string givenNumber;        // the number as the file gives it, in Windows-1252
    // The characters Windows-1252 has no byte for, written into the entry as "?".
    QString unheld;
    bool inLatin = false;    // a name or company of another script written in Latin letters
    bool keptApart = false;  // given a count, since another name would have become the same
    bool exact = false;      // one of our own exports' entries, taken as it stands
};

struct RefusedContact {
    int line = 0;
    std::string reason;
};

struct EntryPlan {
    std::vector<PlannedEntry> entries;
    std::vector<RefusedContact> refused;  // in the order of their lines
    std::string unit = "card";            // what the file's contacts are: a vCard's cards, a CSV's rows
};

// The letter under which a name that begins with no letter is filed.
inline constexpr char kNoLetterFiling = 'Z';

// The entries the contacts make: the name (FN, or built from N; the CSV's name columns;
// the company when there is no name), the company and the first number, filed under the
// first letter of the family name, or else of the name, folded to A to Z. Each further
// number is an entry of its own named for its kind, such as "Ann Smith (mobile)".
// Texts are converted to Windows-1252 and cut to their fields. A contact of our own export
// (one that carries its letter) is taken exactly as it stands. Touches no file.
EntryPlan PlanEntries(const ContactFile& file);

// Record indices are 32-bit: phone.dat holds at most this many records.
inline constexpr std::int64_t kPhoneBookLimit = std::numeric_limits<std::int32_t>::max();

struct ImportOutcome {
    enum class Status { Done, Busy, OverLimit };
    Status status = Status::Done;
    std::vector<PlannedEntry> added;  // in a preview: the entries that would be added
    int alreadyThere = 0;             // the same name and number as a live entry, or as one before it
    std::int64_t recordsBefore = 0;
    std::int64_t limit = kPhoneBookLimit;
};

// What an import would do now, under a shared hold; nothing is written.
ImportOutcome PreviewImport(DataStore& store, const EntryPlan& plan, std::int64_t limit = kPhoneBookLimit);

// Appends every planned entry that phone.dat does not hold yet (same name and number as a
// live entry), at the end of phone.dat as a new entry is, all under one exclusive hold.
// When the entries would take phone.dat past the limit, nothing is written.
ImportOutcome ImportEntries(DataStore& store, const EntryPlan& plan, std::int64_t limit = kPhoneBookLimit);

// The exit statuses of an import from the command line.
inline constexpr int kImportAllIn = 0;
inline constexpr int kImportNotContacts = 2;  // neither vCard nor CSV, or a CSV without the columns
inline constexpr int kImportSomeRefused = 3;
inline constexpr int kImportOverLimit = 4;

// The summary of a finished import, line by line, for standard output.
std::string ImportSummary(const ImportOutcome& outcome, const EntryPlan& plan, const QString& source);
int ImportStatus(const ImportOutcome& outcome, const EntryPlan& plan);

// The question the phone book asks before an import, from a preview:
// "Add 412 entries to the phone book? 3 are already there; 5 names will be cut to 35 characters."
QString ImportQuestion(const ImportOutcome& preview, const EntryPlan& plan);

// What the phone book says when a preview finds nothing to add:
// "Nothing to add from again.vcf: its 3 entries are already in the phone book."
QString NothingToAddText(const ImportOutcome& preview, const EntryPlan& plan, const QString& source);

// Why a file cannot be imported at all; empty when it can. The status to end with then.
QString UnreadableFileText(const ContactFile& file, const QString& source);
int UnreadableFileStatus(const ContactFile& file);

// --import-phone-book from the command line, in the data folder: reads the file ("-":
// standard input), opens the data files as start-up does (creating the missing ones) and
// imports; the summary goes to standard output, refusals of the whole file to standard
// error. The status: one of the above, EBUSY when another desk held the folder all the
// while, or the system's code when the file cannot be read.
struct PhoneBookImportRequest {
    QByteArray input;  // the file as the system names it, or "-"
    QString source;    // the file as the user named it, for the summary
};
int RunPhoneBookImport(const PhoneBookImportRequest& request);

}  // namespace telvara
