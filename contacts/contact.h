#pragma once

#include <optional>
#include <string>
#include <vector>

// A contact as a vCard or CSV file gives it, before anything is converted for the phone
// book: the readers only take the file apart and never judge what a field holds.
namespace telvara::contacts {

// A text as the file holds it, escapes and transfer encodings undone.
struct ContactText {
    std::string bytes;
    // The character set the file names for the bytes, in its own spelling; empty when it
    // names none (UTF-8, or Windows-1252 when the bytes are not UTF-8).
    std::string charset;

    bool operator==(const ContactText&) const = default;
};

struct ContactNumber {
    ContactText number;
    // What kind of number the file says it is ("mobile", "home", "work", "fax", ...);
    // empty when it says nothing.
    std::string label;
    bool preferred = false;

    bool operator==(const ContactNumber&) const = default;
};

struct Contact {
    int line = 0;                 // where the card or row begins, counted from 1
    ContactText name;             // the name to show, as the file gives it whole
    ContactText familyName;       // for the sorting letter
    ContactText company;
    std::vector<ContactNumber> numbers;
    // The letter a phone book entry was filed under, when the file is one of our own
    // exports: the entry is then taken exactly as it stands.
    std::optional<char> letter;
};

// A line that could not be read, or a card or row that could not be taken whole.
struct ContactProblem {
    int line = 0;
    std::string what;

    bool operator==(const ContactProblem&) const = default;
};

struct ParsedContacts {
    std::vector<Contact> contacts;
    std::vector<ContactProblem> problems;
    // Reading stopped because the file gives more entries than the reader was to take.
    bool stoppedAtLimit = false;
};

// What a reader takes at most, counted as the entries they would make: each number, each
// contact without one, each problem.
inline constexpr std::size_t kNoEntryLimit = static_cast<std::size_t>(-1);

// The letter an export writes for each entry, as one of our own properties or columns.
inline constexpr const char* kLetterProperty = "X-TELVARA-LETTER";

}  // namespace telvara::contacts
