#pragma once

#include "data_store.h"
#include "file_name.h"

#include <QString>

#include <span>
#include <string>
#include <vector>

namespace telvara {

enum class VCardVersion { V3, V4 };

// Every live entry of phone.dat (filed under a letter A to Z), in file order. Reads
// phone.dat opened for reading only, and closes it; every call checked.
std::vector<PhoneRecord> LivePhoneEntries(DataStore& store);

// The entries as vCards, one card per entry, in the shape address books take: a UID that
// is the same on every export of the entry, FN, N split into family and given name, ORG,
// and TEL with its TYPE (work unless the name says mobile, home, fax or pager) as plain
// text; control characters left out of them. The letter goes in X-TELVARA-LETTER, and a
// field with control characters whole in X-TELVARA-EXACT-FN, -ORG or -TEL, so that an
// import gives each entry back as it was. UTF-8, lines of at most 75 bytes folded, CR LF
// line ends.
std::string PhoneBookVCards(std::span<const PhoneRecord> entries, VCardVersion version);

// The entries as CSV: a header row Name,Company,Phone,Letter, then one row per entry, on
// the message export's terms (quoted when a field holds a quote, a comma, a line break or
// an outer blank, CR LF row ends, UTF-8); a cell a spreadsheet would take for a formula,
// or one beginning with an apostrophe, gets an apostrophe before it, which an import
// takes off again.
std::string PhoneBookCsv(std::span<const PhoneRecord> entries);

// --export-phone-book from the command line, on the message export's terms: the output is
// named from the folder the program starts in ("-": standard output), the data folder must
// exist, phone.dat is read under the folder's shared lock and never written, and the
// output may not be one of the folder's data files. The status: 0, 2 for an output that is
// a data file, EBUSY when another desk held the folder all the while, or the system's code.
struct PhoneBookExportRequest {
    enum class Format { VCard, Csv };
    Format format = Format::VCard;
    VCardVersion version = VCardVersion::V4;
    FileName output;
    FileName dataFolder;
};
int RunPhoneBookExport(const PhoneBookExportRequest& request);

}  // namespace telvara
