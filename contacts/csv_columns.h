#pragma once

#include <optional>
#include <string>

// The column names that address books and spreadsheets give a CSV's header, in the
// languages of the offices that use them.
namespace telvara::contacts {

enum class ColumnRole { Name, Given, Middle, Family, Prefix, Suffix, Company, Letter, Phone };

struct KnownColumn {
    ColumnRole role;
    std::string label;  // for a phone column, the kind of number in the phone book's words
};

// The column a header names, from its words (lower-case ASCII without accents, one blank
// between words: "Telefon geschäftlich 2" is "telefon geschaftlich 2"); a count at the end
// names the same kind. None for a header no address book writes.
std::optional<KnownColumn> KnownColumnOf(const std::string& words);

}  // namespace telvara::contacts
