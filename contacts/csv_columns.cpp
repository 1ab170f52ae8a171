/*
 * Maps a CSV header, already reduced to lower-case ASCII words, to the role its column plays and,
 * for phone columns, to a label for the kind of number. A constant table holds the known names in
 * several languages. The lookup first tries the header as a whole; if that fails and the last word
 * is a number, it tries again without that word, and accepts the shorter match for phone columns
 * alone. A header that matches neither way yields no value, and the CSV reader then applies its
 * own word-by-word test for phone columns. Nothing here keeps state between calls, so headers can
 * be looked up in any order.
 */
#include "csv_columns.h"

#include <algorithm>
#include <string_view>

namespace telvara::contacts {
namespace {

// One row of the table. The words must be spelled the way the CSV reader's folding leaves a
// header: lower case, no accents, one blank between words. A row written as "Téléphone" or
// "e-mail" could never match.
struct Named {
    const char* words;
    ColumnRole role;
    // Empty for a role other than Phone, and for a plain phone column. The CSV reader sorts a
    // contact's numbers by this text: "" ranks 0 and comes first, "mobile" 1, "work" 2, "home" 3,
    // while a label with the word "fax", such as "work fax", ranks 9 and goes last. A new spelling
    // here therefore changes the order too.
    const char* label;
};

using enum ColumnRole;

// English (Outlook, Google, Thunderbird, Apple, spreadsheets), German, French, Spanish,
// Italian and Dutch, each with Outlook's own names for its columns. Outlook numbers a second
// column of a kind ("Business Phone 2"); the count is looked past.
constexpr Named kColumns[] = {
    // English
    {"name", Name, ""}, {"full name", Name, ""}, {"display name", Name, ""}, {"formatted name", Name, ""},
    {"fn", Name, ""}, {"contact name", Name, ""}, {"contact", Name, ""},
    {"first name", Given, ""}, {"given name", Given, ""}, {"firstname", Given, ""}, {"forename", Given, ""},
    {"given", Given, ""},
    {"middle name", Middle, ""}, {"additional name", Middle, ""}, {"middle names", Middle, ""},
    {"additional names", Middle, ""}, {"middle", Middle, ""},
    {"last name", Family, ""}, {"family name", Family, ""}, {"surname", Family, ""}, {"lastname", Family, ""},
    {"family", Family, ""},
    {"name prefix", Prefix, ""}, {"prefix", Prefix, ""}, {"name suffix", Suffix, ""}, {"suffix", Suffix, ""},
    {"company", Company, ""}, {"organization", Company, ""}, {"organisation", Company, ""},
    {"organization name", Company, ""}, {"organisation name", Company, ""}, {"organization 1 name", Company, ""},
    {"org", Company, ""}, {"company name", Company, ""}, {"employer", Company, ""},
    {"letter", Letter, ""},
    {"phone", Phone, ""}, {"telephone", Phone, ""}, {"primary phone", Phone, ""}, {"business phone", Phone, "work"},
    {"work phone", Phone, "work"}, {"home phone", Phone, "home"}, {"mobile phone", Phone, "mobile"},
    {"mobile", Phone, "mobile"}, {"cell phone", Phone, "mobile"}, {"business fax", Phone, "work fax"},
    {"home fax", Phone, "home fax"}, {"other fax", Phone, "other fax"}, {"other phone", Phone, "other"},
    {"company main phone", Phone, "main"}, {"car phone", Phone, "car"}, {"pager", Phone, "pager"},
    {"assistant s phone", Phone, "assistant"}, {"callback", Phone, "callback"}, {"isdn", Phone, "isdn"},
    {"radio phone", Phone, "radio"}, {"tty tdd phone", Phone, "textphone"},
    // German
    {"vorname", Given, ""}, {"weitere vornamen", Middle, ""}, {"zweiter vorname", Middle, ""},
    {"nachname", Family, ""}, {"familienname", Family, ""}, {"vollstandiger name", Name, ""},
    {"anzeigename", Name, ""}, {"namenszusatz", Suffix, ""}, {"firma", Company, ""}, {"unternehmen", Company, ""},
    {"telefon", Phone, ""}, {"haupttelefon", Phone, ""}, {"telefon geschaftlich", Phone, "work"},
    {"telefon arbeit", Phone, "work"}, {"telefon privat", Phone, "home"}, {"mobiltelefon", Phone, "mobile"},
    {"handy", Phone, "mobile"}, {"mobil", Phone, "mobile"}, {"fax geschaftlich", Phone, "work fax"},
    {"fax privat", Phone, "home fax"}, {"weiteres telefon", Phone, "other"}, {"weiteres fax", Phone, "other fax"},
    {"telefon firma", Phone, "main"}, {"autotelefon", Phone, "car"}, {"telefon assistent", Phone, "assistant"},
    {"ruckmeldung", Phone, "callback"}, {"telefax", Phone, "fax"},
    // French
    {"prenom", Given, ""}, {"deuxieme prenom", Middle, ""}, {"nom", Family, ""}, {"nom de famille", Family, ""},
    {"nom complet", Name, ""}, {"suffixe", Suffix, ""}, {"societe", Company, ""}, {"entreprise", Company, ""},
    {"telephone bureau", Phone, "work"}, {"telephone domicile", Phone, "home"}, {"tel mobile", Phone, "mobile"},
    {"telephone mobile", Phone, "mobile"}, {"telephone portable", Phone, "mobile"}, {"portable", Phone, "mobile"},
    {"telecopie bureau", Phone, "work fax"}, {"telecopie domicile", Phone, "home fax"},
    {"autre telephone", Phone, "other"}, {"telephone principal", Phone, ""}, {"telephone societe", Phone, "main"},
    {"telephone voiture", Phone, "car"}, {"radiomessagerie", Phone, "pager"}, {"telecopie", Phone, "fax"},
    {"tel", Phone, ""},
    // Spanish
    {"nombre", Given, ""}, {"segundo nombre", Middle, ""}, {"apellidos", Family, ""}, {"apellido", Family, ""},
    {"nombre completo", Name, ""}, {"sufijo", Suffix, ""}, {"organizacion", Company, ""}, {"compania", Company, ""},
    {"empresa", Company, ""}, {"telefono", Phone, ""}, {"telefono principal", Phone, ""},
    {"telefono del trabajo", Phone, "work"}, {"telefono de la oficina", Phone, "work"},
    {"telefono particular", Phone, "home"}, {"telefono de casa", Phone, "home"}, {"telefono movil", Phone, "mobile"},
    {"movil", Phone, "mobile"}, {"celular", Phone, "mobile"}, {"fax del trabajo", Phone, "work fax"},
    {"fax de la oficina", Phone, "work fax"}, {"fax particular", Phone, "home fax"},
    {"otro telefono", Phone, "other"}, {"telefono de la compania", Phone, "main"},
    {"telefono del automovil", Phone, "car"}, {"localizador", Phone, "pager"},
    // Italian
    {"nome", Given, ""}, {"secondo nome", Middle, ""}, {"cognome", Family, ""}, {"nome completo", Name, ""},
    {"suffisso", Suffix, ""}, {"societa", Company, ""}, {"azienda", Company, ""},
    {"telefono ufficio", Phone, "work"}, {"telefono lavoro", Phone, "work"}, {"abitazione", Phone, "home"},
    {"telefono abitazione", Phone, "home"}, {"telefono casa", Phone, "home"}, {"cellulare", Phone, "mobile"},
    {"telefono cellulare", Phone, "mobile"}, {"fax ufficio", Phone, "work fax"}, {"fax abitazione", Phone, "home fax"},
    {"altro telefono", Phone, "other"}, {"telefono principale", Phone, ""},
    {"telefono principale societa", Phone, "main"}, {"telefono auto", Phone, "car"},
    {"cercapersone", Phone, "pager"},
    // Dutch
    {"voornaam", Given, ""}, {"middelste naam", Middle, ""}, {"tussenvoegsel", Middle, ""}, {"achternaam", Family, ""},
    {"naam", Name, ""}, {"volledige naam", Name, ""}, {"weergavenaam", Name, ""}, {"achtervoegsel", Suffix, ""},
    {"bedrijf", Company, ""}, {"organisatie", Company, ""}, {"telefoon", Phone, ""}, {"hoofdtelefoon", Phone, ""},
    {"telefoon op werk", Phone, "work"}, {"telefoon werk", Phone, "work"}, {"telefoon thuis", Phone, "home"},
    {"mobiele telefoon", Phone, "mobile"}, {"mobiel", Phone, "mobile"}, {"gsm", Phone, "mobile"},
    {"fax op werk", Phone, "work fax"}, {"fax werk", Phone, "work fax"}, {"fax thuis", Phone, "home fax"},
    {"andere telefoon", Phone, "other"}, {"hoofdtelefoon bedrijf", Phone, "main"}, {"autotelefoon", Phone, "car"},
    {"pieper", Phone, "pager"},
    // Every language
    {"fax", Phone, "fax"},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null when no
// row matches. Taking a view lets the caller pass the front part of a header without copying it.
const Named* Find(std::string_view words)
{
    // The whole text has to be equal, so "mobile phone number" does not match the row "mobile
    // phone". The scan stops at the first hit: if two rows had the same words, the later one would
    // never be reached.
    const auto found = std::find_if(std::begin(kColumns), std::end(kColumns),
                                    [words](const Named& named) { return words == named.words; });
    return found == std::end(kColumns) ? nullptr : found;
}

}  // namespace

std::optional<KnownColumn> KnownColumnOf(const std::string& words)
{
    const Named* named = Find(words);
    if (named == nullptr) {
        // "Business Phone 2", "Telefon geschäftlich 2": the kind of the first.
        const std::size_t blank = words.rfind(' ');
        // The size check keeps out a trailing blank, since all_of is true for an empty range and
        // would take "phone " as having a count. In "business phone 2" the last blank is at 14 of
        // 16 characters, the rest is "2", and the first 14 characters are looked up. "phone 1
        // value" ends in a word that is no number, so it stays unmatched.
        if (blank != std::string::npos && blank + 1 < words.size() &&
            std::all_of(words.begin() + static_cast<std::ptrdiff_t>(blank) + 1, words.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            named = Find(std::string_view(words).substr(0, blank));
        }
    }
    // A match by the shortened name counts for phones only, because a contact can have several
    // numbers but one name or company. "company 2" finds the row "company", differs from its words
    // and is refused; otherwise, standing before "company" in the header, it would claim that
    // role, as the reader keeps the first column it gets.
    if (named == nullptr || (named->role != Phone && words != named->words)) {
        return std::nullopt;
    }
    return KnownColumn{named->role, named->label};
}

}  // namespace telvara::contacts
