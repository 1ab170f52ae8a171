#pragma once

#include "contact.h"

#include <string>
#include <string_view>

namespace telvara::contacts {

struct CsvContacts {
    ParsedContacts parsed;
    // The header names a column for the name (or its parts, or the company) and one for a
    // phone number; without them nothing is read.
    bool usable = false;
    // The header row as the file has it, for telling the user which columns were found.
    std::string header;
};

// The rows of a CSV file (RFC 4180) under a header row: separated by commas, semicolons
// or tabs, whichever the header uses most; quoted fields with doubled quotes and line
// breaks; a UTF-8 byte-order mark; UTF-8, or Windows-1252 when the bytes are not UTF-8.
// Columns are found by the names that address books and spreadsheets give them (Name,
// First Name, Last Name, Company, Organization, Mobile Phone, Business Phone, Phone 1 -
// Value, ...). A cell that a spreadsheet guard made inert with a leading apostrophe is
// read without it. Any bytes at all are taken, in time linear in their length.
// Reading stops once the rows give more than `most` entries (stoppedAtLimit); cells past
// the 1,024th of a row are left out.
CsvContacts ReadContactsCsv(std::string_view bytes, std::size_t most = kNoEntryLimit);

}  // namespace telvara::contacts
