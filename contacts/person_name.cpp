/*
 * Takes a name apart by its words: titles come off the front, suffixes and a bracketed kind of
 * number off the end, and what is left is divided into given, additional and family name. Both
 * public functions start from Words and match single words against short fixed lists through
 * IsOneOf, ignoring case. They keep no state and hand back strings of their own, not views into
 * the argument.
 */
#include "person_name.h"

#include "contact_text.h"

#include <vector>

namespace telvara::contacts {
namespace {

// The words as views into the text, which has to outlive them. Empty pieces, from doubled or outer
// blanks, are dropped because callers look at a word's front() and back() without testing it
// first.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    for (const std::string_view word : SplitOn(text, ' ', kMostPieces)) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

std::string Joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to)
{
    std::string joined;
    for (std::size_t i = from; i < to; ++i) {
        joined += joined.empty() ? "" : " ";
        joined += words[i];
    }
    return joined;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> list)
{
    for (const std::string_view one : list) {
        if (EqualsIgnoringCase(word, one)) {
            return true;
        }
    }
    return false;
}

bool IsPrefix(std::string_view word)
{
    return IsOneOf(word, {"Mr", "Mr.", "Mrs", "Mrs.", "Ms", "Ms.", "Miss", "Dr", "Dr.", "Prof", "Prof.", "Sir",
                          "Herr", "Frau", "M.", "Mme", "Mme.", "Mlle", "Mlle.", "Sra.", "Srta.", "Sig.", "Sig.ra",
                          "Dott.", "Dhr.", "Mevr."});
}

// A word in brackets counts as a suffix too, so the "(mobile)" of "Ann Smith (mobile)" does not
// end up as the family name.
bool IsSuffix(std::string_view word)
{
    return IsOneOf(word, {"Jr", "Jr.", "Sr", "Sr.", "II", "III", "IV", "PhD", "Ph.D.", "MD", "M.D.", "Esq", "Esq."}) ||
           (word.size() >= 2 && word.front() == '(' && word.back() == ')');
}

// Words that belong to the family name they stand before.
bool IsParticle(std::string_view word)
{
    return IsOneOf(word, {"van", "von", "de", "der", "den", "del", "della", "da", "di", "du", "la", "le", "ter",
                          "ten", "zu", "dos", "das", "do", "af", "al", "bin", "ibn"});
}

}  // namespace

std::string NumberKindOf(std::string_view name)
{
    std::vector<std::string_view> words = Words(name);
    // "(mobile 2)" is two words: the kind and its count.
    std::string kind;
    if (!words.empty() && words.back().size() >= 2 && words.back().back() == ')') {
        std::string_view last = words.back();
        if (last.front() == '(') {
            kind = std::string(last.substr(1, last.size() - 2));
        } else if (words.size() >= 2 && words[words.size() - 2].front() == '(') {
            kind = std::string(words[words.size() - 2].substr(1)) + " " + std::string(last.substr(0, last.size() - 1));
        }
    }
    // The kind is judged by its first word, so "mobile 2" gives "mobile". " fax" is looked for in
    // the whole kind, so "work fax" does not shrink to "work".
    const std::string_view first = std::string_view(kind).substr(0, kind.find(' '));
    if (IsOneOf(first, {"mobile", "work", "home", "fax", "pager", "main", "car", "other"})) {
        return LowerCase(kind.find(" fax") != std::string::npos ? std::string(first) + " fax" : std::string(first));
    }
    return {};
}

PersonName SplitPersonName(std::string_view name)
{
    PersonName split;
    std::vector<std::string_view> words = Words(name);
    // "Smith, Ann": the family name first, as lists sorted by it write it.
    if (const std::size_t comma = name.find(','); comma != std::string_view::npos &&
                                                  name.find(',', comma + 1) == std::string_view::npos) {
        const std::vector<std::string_view> family = Words(name.substr(0, comma));
        const std::vector<std::string_view> rest = Words(name.substr(comma + 1));
        // "Ann Smith, Jr." has a single comma too. A suffix right after it means the name stands
        // in its usual order, and the steps below take it.
        if (!family.empty() && !rest.empty() && !IsSuffix(rest.front())) {
            split.family = Joined(family, 0, family.size());
            split.given = std::string(rest.front());
            split.additional = Joined(rest, 1, rest.size());
            return split;
        }
    }
    std::size_t from = 0;
    std::size_t to = words.size();
    // A trailing "(mobile 2)" is two words.
    if (to >= 3 && words[to - 1].back() == ')' && words[to - 1].front() != '(' && words[to - 2].front() == '(') {
        to -= 2;
    }
    // This loop and the next stop with one word left, so a name that is only "Dr" or "Jr" becomes
    // a given name instead of vanishing.
    while (to > from + 1 && IsSuffix(words[to - 1])) {
        --to;
    }
    split.suffixes = Joined(words, to, words.size());
    while (from + 1 < to && IsPrefix(words[from])) {
        ++from;
    }
    split.prefixes = Joined(words, 0, from);
    if (to - from == 1) {
        split.given = std::string(words[from]);
        return split;
    }
    if (to == from) {
        return split;
    }
    std::size_t family = to - 1;
    // Walks back from the last word: for "Ludwig van Beethoven" family goes from 2 to 1 and stops
    // there, since word 0 has to stay the given name.
    while (family > from + 1 && IsParticle(words[family - 1])) {
        --family;
    }
    split.given = std::string(words[from]);
    split.additional = Joined(words, from + 1, family);
    split.family = Joined(words, family, to);
    // Separators at the end of a suffixed name ("Smith, Jr.") belong to neither part.
    while (!split.family.empty() && split.family.back() == ',') {
        split.family.pop_back();
    }
    return split;
}

}  // namespace telvara::contacts
