#pragma once

#include <string>
#include <string_view>

// A phone book name taken apart as address books take a name apart, for a vCard's N.
namespace telvara::contacts {

struct PersonName {
    std::string family;
    std::string given;
    std::string additional;  // middle names
    std::string prefixes;    // "Dr.", "Mrs."
    std::string suffixes;    // "Jr.", "PhD", and a kind of number such as "(mobile)"

    bool operator==(const PersonName&) const = default;
};

// "Ann Smith" is Smith, Ann; "Smith, Ann" too; "Ludwig van Beethoven" is van Beethoven,
// Ludwig; "Dr. John Ronald Reuel Tolkien Jr." is Tolkien, John, Ronald Reuel, with Dr. and
// Jr.; a single word is a given name. Blanks separate the words; nothing else is changed.
PersonName SplitPersonName(std::string_view name);

// The kind of number a name of the import's own making says ("Ann Smith (mobile 2)" is
// "mobile"); empty when its last word is not such a kind in brackets.
std::string NumberKindOf(std::string_view name);

}  // namespace telvara::contacts
