#include "contacts_csv.h"

#include "contact_text.h"
#include "csv_columns.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace telvara::contacts {
namespace {

// No address book writes this many columns; a hostile file's cells past it are left out,
// so that a row of separators alone cannot make a cell of every byte.
constexpr std::size_t kMostCells = 1024;

struct Row {
    int line = 0;
    std::vector<std::string> cells;
};

// Splits the whole file into rows of cells. A quoted cell that never ends is a problem
// of its own, and its row is left out.
class RowReader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    RowReader(std::string_view bytes, char separator) : bytes_(bytes), separator_(separator) {}

    bool Next(Row& row, std::vector<ContactProblem>& problems)
    {
        while (at_ < bytes_.size()) {
            row.line = line_;
            row.cells.assign(1, std::string());
            bool ended = false;
            while (!ended && at_ < bytes_.size()) {
                const char c = bytes_[at_];
                if (c == '"' && row.cells.back().empty() && !quotedCell_) {
                    if (!ReadQuoted(row.cells.back())) {
                        problems.push_back({row.line, "a quoted field that does not end"});
                        return false;
                    }
                    quotedCell_ = true;
                } else if (c == separator_) {
                    if (row.cells.size() < kMostCells) {
                        row.cells.emplace_back();
                    } else {
                        row.cells.back().clear();
                    }
                    quotedCell_ = false;
                    ++at_;
                } else if (c == '\n' || c == '\r') {
                    at_ += c == '\r' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n' ? 2 : 1;
                    ++line_;
                    ended = true;
                } else {
                    row.cells.back() += c;
                    ++at_;
                }
            }
            quotedCell_ = false;
            const bool blank = std::all_of(row.cells.begin(), row.cells.end(),
                                           [](const std::string& cell) { return Trimmed(cell).empty(); });
            if (!blank) {
                return true;
            }
        }
        return false;
    }

private:
    // From the opening quote to the closing one; "" is a quote. False at the end of the
    // file without a closing quote.
    bool ReadQuoted(std::string& cell)
    {
        ++at_;
        while (at_ < bytes_.size()) {
            const char c = bytes_[at_];
            if (c == '"') {
                if (at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '"') {
                    cell += '"';
                    at_ += 2;
                    continue;
                }
                ++at_;
                return true;
            }
            // A CR LF pair is counted at its line feed and a lone CR at itself, so each break adds
            // one line. The bytes of the break stay in the cell.
            if (c == '\n') {
                ++line_;
            } else if (c == '\r' && !(at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n')) {
                ++line_;
            }
            cell += c;
            ++at_;
        }
        at_ = bytes_.size();
        return false;
    }

    std::string_view bytes_;
    char separator_;
    std::size_t at_ = 0;
    int line_ = 1;
    bool quotedCell_ = false;
};

// The separator the header row uses most, outside quotes: comma, semicolon or tab.
char SeparatorOf(std::string_view bytes)
{
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const char c : bytes) {
        if (c == '"') {
            // A doubled quote inside a quoted cell flips this twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            commas += c == ',';
            semicolons += c == ';';
            tabs += c == '\t';
        }
    }
    // On a tie the comma wins over both others and the semicolon over the tab; a header with none
    // of them, such as a single column, gets the comma.
    if (semicolons > commas && semicolons >= tabs) {
        return ';';
    }
    return tabs > commas ? '\t' : ',';
}

// A header as words: lower case, every run of other characters than letters and digits
// one blank. "Phone 1 - Value" is "phone 1 value", "Assistant's Phone" "assistant s phone".
std::string Words(std::string_view header)
{
    std::string words;
    bool gap = false;
    for (const char c : header) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) {
            gap = true;
            continue;
        }
        // The blank is written only once another letter or digit follows, so the result never
        // begins or ends with one, and the suffix tests in FindColumns can rely on single blanks.
        if (gap && !words.empty()) {
            words += ' ';
        }
        gap = false;
        words += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return words;
}

bool OneOf(const std::string& words, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&words](const char* name) { return words == name; });
}

bool HasWord(const std::string& words, std::string_view word)
{
    for (const std::string_view one : SplitOn(words, ' ')) {
        if (one == word) {
            return true;
        }
    }
    return false;
}

// The kind of number a phone column holds, in the words the phone book's names use:
// the header without its "phone" and "number" words, cell named mobile, business work.
std::string LabelOfWords(const std::string& words)
{
    std::string label;
    for (const std::string_view word : SplitOn(words, ' ')) {
        if (word.empty() || OneOf(std::string(word), {"phone", "telephone", "tel", "number", "value", "primary", "s",
                                                       "telefon", "telefono", "telefoon", "numero", "nummer", "op",
                                                       "de", "del", "la", "di"}) ||
            std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::string_view named = word;
        if (OneOf(std::string(word), {"cell", "cellular", "handy", "mobil", "movil", "celular", "cellulare", "mobiel",
                                      "portable", "gsm"})) {
            named = "mobile";
        } else if (OneOf(std::string(word), {"business", "office", "geschaftlich", "arbeit", "bureau", "trabajo",
                                             "oficina", "ufficio", "lavoro", "werk"})) {
            named = "work";
        } else if (OneOf(std::string(word), {"privat", "domicile", "casa", "particular", "abitazione", "thuis"})) {
            named = "home";
        } else if (word == "telecopie" || word == "telefax") {
            named = "fax";
        }
        if (!label.empty() && HasWord(label, named)) {
            continue;
        }
        label += label.empty() ? "" : " ";
        label += named;
    }
    if (label == "company main") {
        label = "main";
    }
    return label;
}

// Which number goes first, under the name itself: a plain or primary one, then mobile,
// work, home, and faxes last.
int RankOf(const std::string& label)
{
    if (label.empty()) {
        return 0;
    }
    // Fax and pager are looked for as words before the exact labels, so "work fax" ranks 9 and not
    // 2. A mixed label such as "work mobile" matches none of the exact tests and ranks 4.
    if (HasWord(label, "fax")) {
        return 9;
    }
    if (HasWord(label, "pager")) {
        return 8;
    }
    if (label == "mobile") {
        return 1;
    }
    if (label == "work") {
        return 2;
    }
    if (label == "home") {
        return 3;
    }
    return 4;
}

struct PhoneColumn {
    std::size_t column;
    std::string label;
    std::optional<std::size_t> typeColumn;  // Google's "Phone 1 - Type" beside "Phone 1 - Value"
};

struct Columns {
    std::optional<std::size_t> name, given, middle, family, prefix, suffix, company, letter;
    std::vector<PhoneColumn> phones;

    // A middle name, prefix or suffix column is not enough by itself to name a contact.
    bool Usable() const { return (name || given || family || company) && !phones.empty(); }
};

bool IsPhoneHeader(const std::string& words)
{
    if (HasWord(words, "type") || HasWord(words, "label") || HasWord(words, "e") || HasWord(words, "mail") ||
        HasWord(words, "email")) {
        return false;
    }
    for (const char* word : {"phone", "telephone", "tel", "mobile", "cell", "fax", "pager", "handy", "telefon", "telefono",
                             "telefoon", "telecopie", "telefax", "mobil", "movil", "celular", "cellulare", "mobiel"}) {
        if (HasWord(words, word)) {
            return true;
        }
    }
    return OneOf(words, {"number", "phone number", "mobile number", "pager number", "fax number"});
}

// The words of a header cell, whatever language and character set it is in.
std::string HeaderWords(const std::string& cell, bool windows1252)
{
    return Words(FoldedToAscii(windows1252 ? Cp1252ToUtf8(cell) : cell));
}

Columns FindColumns(const std::vector<std::string>& header, bool windows1252)
{
    Columns columns;
    auto take = [](std::optional<std::size_t>& role, std::size_t column) {
        if (!role) {
            role = column;
        }
    };
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string words = HeaderWords(header[i], windows1252);
        const std::optional<KnownColumn> known = KnownColumnOf(words);
        if (!known) {
            // A phone column of a name no table holds ("Phone 1 - Value", "Fax Number").
            if (IsPhoneHeader(words)) {
                columns.phones.push_back({i, LabelOfWords(words), std::nullopt});
            }
            continue;
        }
        switch (known->role) {
        case ColumnRole::Name: take(columns.name, i); break;
        case ColumnRole::Given: take(columns.given, i); break;
        case ColumnRole::Middle: take(columns.middle, i); break;
        case ColumnRole::Family: take(columns.family, i); break;
        case ColumnRole::Prefix: take(columns.prefix, i); break;
        case ColumnRole::Suffix: take(columns.suffix, i); break;
        case ColumnRole::Company: take(columns.company, i); break;
        case ColumnRole::Letter: take(columns.letter, i); break;
        case ColumnRole::Phone: columns.phones.push_back({i, known->label, std::nullopt}); break;
        }
    }
    // "Phone 1 - Value" takes its kind from "Phone 1 - Type".
    std::map<std::string, std::size_t> typeColumns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string words = HeaderWords(header[i], windows1252);
        if (words.ends_with(" type")) {
            typeColumns.emplace(words.substr(0, words.size() - 5), i);
        }
    }
    for (PhoneColumn& phone : columns.phones) {
        const std::string words = HeaderWords(header[phone.column], windows1252);
        if (words.size() > 6 && words.ends_with(" value")) {
            if (const auto type = typeColumns.find(words.substr(0, words.size() - 6)); type != typeColumns.end()) {
                phone.typeColumn = type->second;
            }
        }
    }
    return columns;
}

// A cell that a spreadsheet guard made inert: an apostrophe before what a spreadsheet
// would take for a formula, or before another apostrophe.
std::string Unguarded(std::string cell)
{
    // "'+49" becomes "+49" and "''x" becomes "'x", while "'abc" and a lone apostrophe stay. Only
    // one apostrophe is removed, so a text that began with one before it was guarded keeps its
    // own.
    if (cell.size() >= 2 && cell[0] == '\'' && std::string_view("=+-@\t\r'").find(cell[1]) != std::string_view::npos) {
        cell.erase(0, 1);
    }
    return cell;
}

std::string Cell(const Row& row, std::optional<std::size_t> column)
{
    // A row may have fewer cells than the header; a missing cell reads as empty, just like a
    // column that was not found.
    return column && *column < row.cells.size() ? Unguarded(row.cells[*column]) : std::string();
}

std::string JoinedWords(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        const std::string_view trimmed = Trimmed(part);
        // Blank parts are left out together with their separator, so a missing middle name leaves
        // no double blank.
        if (!trimmed.empty()) {
            joined += joined.empty() ? "" : " ";
            joined += trimmed;
        }
    }
    return joined;
}

Contact ContactOf(const Row& row, const Columns& columns, const std::string& charset, std::size_t most)
{
    Contact contact;
    contact.line = row.line;
    const std::string letter = Cell(row, columns.letter);
    if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z') {
        contact.letter = letter[0];
    }
    // One of our own rows is taken exactly; another's texts lose their outer blanks.
    auto text = [&](const std::string& cell) {
        return ContactText{contact.letter ? cell : std::string(Trimmed(cell)), charset};
    };
    std::string name = Cell(row, columns.name);
    if (Trimmed(name).empty() && !contact.letter) {
        name = JoinedWords({Cell(row, columns.prefix), Cell(row, columns.given), Cell(row, columns.middle),
                            Cell(row, columns.family), Cell(row, columns.suffix)});
    }
    contact.name = text(name);
    contact.familyName = text(Cell(row, columns.family));
    contact.company = text(Cell(row, columns.company));
    std::vector<std::pair<int, ContactNumber>> ranked;
    for (const PhoneColumn& phone : columns.phones) {
        std::string label = phone.label;
        if (phone.typeColumn) {
            std::string type = Words(Cell(row, phone.typeColumn));
            label = LabelOfWords(type);
        }
        const std::string cell = Cell(row, phone.column);
        // Google writes several numbers of one kind into one cell, " ::: " between them.
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = cell.find(" ::: ", start);
            const std::string_view one = std::string_view(cell).substr(start, at == std::string::npos ? std::string::npos : at - start);
            if ((contact.letter || !Trimmed(one).empty()) && ranked.size() <= most) {
                ranked.push_back({RankOf(label), ContactNumber{text(std::string(one)), label, false}});
            }
            if (at == std::string::npos) {
                break;
            }
            start = at + 5;
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [rank, number] : ranked) {
        contact.numbers.push_back(std::move(number));
    }
    if (!contact.numbers.empty()) {
        contact.numbers.front().preferred = true;
    }
    return contact;
}

}  // namespace

CsvContacts ReadContactsCsv(std::string_view bytes, std::size_t most)
{
    CsvContacts result;
    const bool marked = SkipByteOrderMark(bytes);
    const std::string charset = marked || IsUtf8(bytes) ? std::string() : std::string("WINDOWS-1252");
    RowReader rows(bytes, SeparatorOf(bytes));
    Row header;
    if (!rows.Next(header, result.parsed.problems)) {
        return result;
    }
    // The header as UTF-8, to be quoted back in a message whatever the file's character set.
    result.header = std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
    if (!charset.empty()) {
        result.header = Cp1252ToUtf8(result.header);
    }
    const Columns columns = FindColumns(header.cells, !charset.empty());
    result.usable = columns.Usable();
    if (!result.usable) {
        return result;
    }
    Row row;
    std::size_t entries = 0;
    while (rows.Next(row, result.parsed.problems)) {
        Contact contact = ContactOf(row, columns, charset, most);
        entries += std::max<std::size_t>(1, contact.numbers.size());
        if (entries > most) {
            result.parsed.stoppedAtLimit = true;
            break;
        }
        result.parsed.contacts.push_back(std::move(contact));
    }
    return result;
}

}  // namespace telvara::contacts
