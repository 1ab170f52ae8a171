#include "vcard.h"

#include "contact_text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace telvara::contacts {
namespace {

struct Parameter {
    std::string name;   // upper case; empty for a bare 2.1 value such as CELL or PREF
    std::string value;  // as written, quotes taken off
};

// The value is still raw here: quoted-printable and backslash escapes are undone in Take, since
// how to do that depends on the property and its parameters.
struct ContentLine {
    int line = 0;
    std::string name;  // upper case, without a group
    std::vector<Parameter> parameters;
    std::string value;
};

// A bare 2.1 value matches whatever name is asked for, so "TEL;CELL" has TYPE CELL. A named
// parameter is searched as a comma list and may be repeated: "TYPE=WORK,FAX" and
// "TYPE=WORK;TYPE=FAX" both hold FAX.
bool HasParameter(const ContentLine& content, std::string_view name, std::string_view value)
{
    for (const Parameter& parameter : content.parameters) {
        if (parameter.name.empty() && EqualsIgnoringCase(parameter.value, value)) {
            return true;
        }
        if (EqualsIgnoringCase(parameter.name, name)) {
            for (const std::string_view one : SplitOn(parameter.value, ',')) {
                if (EqualsIgnoringCase(Trimmed(one), value)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The first parameter of that name counts. An empty result means either that it is absent or that
// it has no value; the callers treat both alike.
std::string ParameterValue(const ContentLine& content, std::string_view name)
{
    for (const Parameter& parameter : content.parameters) {
        if (EqualsIgnoringCase(parameter.name, name)) {
            return parameter.value;
        }
    }
    return {};
}

bool IsQuotedPrintable(const ContentLine& content)
{
    return HasParameter(content, "ENCODING", "QUOTED-PRINTABLE");
}

// Both spellings in use are accepted, the long word and the single letter, with or without
// "ENCODING=" before them.
bool IsBase64(const ContentLine& content)
{
    return HasParameter(content, "ENCODING", "BASE64") || HasParameter(content, "ENCODING", "B");
}

// name *(";" parameter) ":" value, with an optional "group." before the name. Quoted
// parameter values may hold ':' and ';'. False when there is no ':' outside quotes.
bool ParseContentLine(std::string_view text, ContentLine& content)
{
    std::size_t at = 0;
    bool quoted = false;
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || c == ':')) {
            // Parameters past the 256th are left out.
            if (pieces.size() < kMostPieces || c == ':') {
                pieces.push_back(text.substr(pieceStart, at - pieceStart));
            }
            pieceStart = at + 1;
            if (c == ':') {
                break;
            }
        }
    }
    if (at >= text.size()) {
        return false;
    }
    std::string_view name = Trimmed(pieces.front());
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    if (name.empty()) {
        return false;
    }
    content.name = UpperCase(name);
    content.parameters.clear();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string_view piece = Trimmed(pieces[i]);
        Parameter parameter;
        if (const std::size_t equals = piece.find('='); equals != std::string_view::npos) {
            parameter.name = UpperCase(Trimmed(piece.substr(0, equals)));
            std::string_view value = Trimmed(piece.substr(equals + 1));
            std::string unquoted;
            for (const char c : value) {
                if (c != '"') {
                    unquoted += c;
                }
            }
            parameter.value = unquoted;
        } else {
            parameter.value = std::string(piece);
        }
        content.parameters.push_back(std::move(parameter));
    }
    content.value = std::string(text.substr(at + 1));
    return true;
}

// Returns -1 for anything that is no hex digit, which the callers use to leave a malformed escape
// as it stands.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Gives bytes, not characters: "=C3=89" becomes the two bytes C3 89, to be read later by the
// charset. An '=' without two hex digits after it is kept as written.
std::string QuotedPrintableDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        if (text[i] == '=' && i + 1 == text.size()) {
            break;  // a soft line break left at the very end
        }
        out += text[i];
    }
    return out;
}

// The components of a structured value (N, ORG), split on ';' that no backslash escapes,
// each with its escapes undone.
std::vector<std::string> Components(std::string_view value)
{
    std::vector<std::string> components(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            components.back() += value[i];
            components.back() += value[++i];
        } else if (value[i] == ';' && components.size() < kMostPieces) {
            components.emplace_back();
        } else {
            components.back() += value[i];
        }
    }
    for (std::string& component : components) {
        component = Unescaped(component);
    }
    return components;
}

// The number a TEL gives: a tel: URI loses its scheme, its parameters and its
// percent-escapes; text (VALUE=text, or anything but a tel: URI) stays as it is.
std::string NumberOf(std::string_view value, bool text)
{
    std::string_view number = Trimmed(value);
    if (text || number.size() < 4 || !EqualsIgnoringCase(number.substr(0, 4), "tel:")) {
        return Unescaped(value);
    }
    {
        number.remove_prefix(4);
        // The extension is a parameter of the link: "tel:+1-800-555-0199;ext=12" is the
        // number "+1-800-555-0199 x12", as people write it.
        std::string extension;
        for (const std::string_view parameter : SplitOn(number.substr(std::min(number.find(';'), number.size())), ';')) {
            if (parameter.size() > 4 && EqualsIgnoringCase(parameter.substr(0, 4), "ext=")) {
                extension = " x" + std::string(parameter.substr(4));
            }
        }
        number = number.substr(0, number.find(';'));
        std::string out;
        for (std::size_t i = 0; i < number.size(); ++i) {
            const int high = number[i] == '%' && i + 2 < number.size() ? HexDigit(number[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(number[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
            } else {
                out += number[i];
            }
        }
        return out + extension;
    }
}

// The kind of a number, from its TYPE parameters (or 2.1's bare ones), in the words the
// phone book's names use.
std::string LabelOf(const ContentLine& content)
{
    // The order is a ranking, as the first match wins: a number marked both WORK and CELL is
    // "mobile".
    static constexpr std::pair<const char*, const char*> kKinds[] = {
        {"CELL", "mobile"}, {"IPHONE", "mobile"}, {"MOBILE", "mobile"}, {"PAGER", "pager"},
        {"WORK", "work"},   {"HOME", "home"},     {"MAIN", "main"},     {"CAR", "car"},
        {"TEXTPHONE", "textphone"}, {"VIDEO", "video"}, {"ISDN", "isdn"}, {"MODEM", "modem"},
        {"OTHER", "other"},
    };
    std::string label;
    for (const auto& [type, word] : kKinds) {
        if (HasParameter(content, "TYPE", type)) {
            label = word;
            break;
        }
    }
    // Fax adds to the kind instead of replacing it: WORK with FAX is "work fax", FAX alone "fax".
    // Types not in the table leave the label empty, and the phone book then tells such numbers
    // apart by their place.
    if (HasParameter(content, "TYPE", "FAX")) {
        label = label.empty() ? "fax" : label + " fax";
    }
    return label;
}

class CardReader {
public:
    CardReader(std::string_view bytes, std::size_t most) : bytes_(bytes), most_(most) {}

    ParsedContacts Read()
    {
        SkipByteOrderMark(bytes_);
        std::string logical;
        int logicalLine = 0;
        while (NextLogicalLine(logical, logicalLine)) {
            Take(logical, logicalLine);
            if (Entries() > most_) {
                parsed_.stoppedAtLimit = true;
                return std::move(parsed_);
            }
        }
        if (inCard_) {
            parsed_.problems.push_back({card_.line, "the card has no END:VCARD; it was not taken"});
        }
        return std::move(parsed_);
    }

private:
    // The next physical line, without its line end (LF, or CR LF). False at the end.
    bool NextPhysicalLine(std::string_view& line)
    {
        if (at_ >= bytes_.size()) {
            return false;
        }
        const char* start = bytes_.data() + at_;
        const void* found = std::memchr(start, '\n', bytes_.size() - at_);
        // A last line without a line feed ends where the bytes end.
        const std::size_t end = found == nullptr ? bytes_.size() : static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data());
        line = bytes_.substr(at_, end - at_);
        at_ = found == nullptr ? bytes_.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Counted after the line is taken, so the number is that of the line just returned, with
        // the first line as 1.
        ++physicalLine_;
        return true;
    }

    // Only looks and takes nothing, so the next line is still there to be read when it turns out
    // to be no fold.
    bool PeekContinues() const
    {
        return at_ < bytes_.size() && (bytes_[at_] == ' ' || bytes_[at_] == '\t');
    }

    // A content line with its folds joined: a line that begins with a blank or a tab goes
    // on the one before, and so does every line after a quoted-printable one that ends
    // with its soft line break '='.
    bool NextLogicalLine(std::string& logical, int& lineNumber)
    {
        std::string_view physical;
        // Blank lines between content lines are passed over, so they are not reported as
        // unreadable.
        do {
            if (!NextPhysicalLine(physical)) {
                return false;
            }
        } while (Trimmed(physical).empty());
        // The number of the first physical line, so that a problem in a folded line points to
        // where it begins.
        lineNumber = physicalLine_;
        logical.assign(physical);
        for (;;) {
            if (PeekContinues()) {
                NextPhysicalLine(physical);
                // Exactly one blank or tab belongs to the fold; further ones are text. "Ann"
                // followed by a line of two blanks and "Smith" gives "Ann Smith".
                logical.append(physical.substr(1));
                continue;
            }
            // The encoding is checked because other values may end in '=' too, base64 for one, and
            // must not swallow the next line. At the end of the bytes the '=' stays, and
            // QuotedPrintableDecoded drops it.
            if (!logical.empty() && logical.back() == '=' && at_ < bytes_.size() && SaysQuotedPrintable(logical)) {
                logical.pop_back();
                NextPhysicalLine(physical);
                logical.append(physical);
                continue;
            }
            return true;
        }
    }

    // Works on the raw line, which is not parsed yet. It looks only before the first colon, so the
    // same words inside a value do not count.
    static bool SaysQuotedPrintable(std::string_view logical)
    {
        const std::size_t colon = logical.find(':');
        return colon != std::string_view::npos &&
               UpperCase(logical.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
    }

    // 2.1 writes inline base64 data (a photo) on lines of their own, up to a blank line.
    void SkipBase64Lines()
    {
        std::string_view physical;
        while (at_ < bytes_.size()) {
            const std::size_t before = at_;
            const int lineBefore = physicalLine_;
            NextPhysicalLine(physical);
            if (Trimmed(physical).empty()) {
                return;
            }
            // Base64 has no colon, so this line is already the next property, from a writer that
            // left out the blank line. The position and the line count both go back; otherwise
            // this line, perhaps the END, would be lost or later numbers would be off by one.
            if (physical.find(':') != std::string_view::npos) {
                at_ = before;
                physicalLine_ = lineBefore;
                return;
            }
        }
    }

    void Take(const std::string& logical, int lineNumber)
    {
        ContentLine content;
        if (!ParseContentLine(logical, content)) {
            parsed_.problems.push_back({lineNumber, "an unreadable line"});
            return;
        }
        content.line = lineNumber;
        if (content.name == "BEGIN" && EqualsIgnoringCase(Trimmed(content.value), "VCARD")) {
            if (inCard_) {
                ++nested_;  // an agent's card inside this one: its lines are not this card's
            } else {
                inCard_ = true;
                card_ = Contact{};
                card_.line = lineNumber;
                version21_ = false;
                version4_ = false;
                fromName_ = {};
                hasName_ = false;
                exactName_.reset();
                exactCompany_.reset();
                exactNumber_.reset();
            }
            return;
        }
        if (!inCard_) {
            parsed_.problems.push_back({lineNumber, "a line outside any card"});
            return;
        }
        if (content.name == "END" && EqualsIgnoringCase(Trimmed(content.value), "VCARD")) {
            if (nested_ > 0) {
                --nested_;
                return;
            }
            // An empty FN, as some phones write for a card they name by N alone.
            if (!hasName_ || card_.name.bytes.empty()) {
                card_.name = fromName_;
            }
            TakeExactFields();
            entries_ += std::max<std::size_t>(1, card_.numbers.size());
            parsed_.contacts.push_back(std::move(card_));
            inCard_ = false;
            return;
        }
        if (nested_ > 0) {
            return;
        }
        if (content.name == "VERSION") {
            version21_ = Trimmed(content.value) == "2.1";
            version4_ = Trimmed(content.value) == "4.0";
            return;
        }
        if (version21_ && IsBase64(content)) {
            SkipBase64Lines();
            return;
        }
        ContactText text{IsQuotedPrintable(content) ? QuotedPrintableDecoded(content.value) : content.value,
                         ParameterValue(content, "CHARSET")};
        if (content.name == "FN") {
            text.bytes = Unescaped(text.bytes);
            card_.name = std::move(text);
            hasName_ = true;
        } else if (content.name == "N") {
            TakeStructuredName(Components(text.bytes), text.charset);
        } else if (content.name == "ORG") {
            const std::vector<std::string> units = Components(text.bytes);
            std::string company = units.size() == 1 ? units.front() : std::string();
            for (const std::string& unit : units.size() == 1 ? std::vector<std::string>{} : units) {
                if (!Trimmed(unit).empty()) {
                    company += company.empty() ? "" : ", ";
                    company += Trimmed(unit);
                }
            }
            card_.company = ContactText{company, text.charset};
        } else if (content.name == "TEL") {
            // 4.0 writes numbers as tel: URIs unless it says VALUE=text; the older versions
            // as text unless they say VALUE=uri.
            const std::string valueType = ParameterValue(content, "VALUE");
            const bool plainText = version4_ ? EqualsIgnoringCase(valueType, "text") : !EqualsIgnoringCase(valueType, "uri");
            ContactNumber number{{NumberOf(text.bytes, plainText), text.charset}, LabelOf(content), false};
            const std::string pref = ParameterValue(content, "PREF");
            number.preferred = HasParameter(content, "TYPE", "PREF") || (!pref.empty() && pref != "0");
            card_.numbers.push_back(std::move(number));
        } else if (content.name == "X-TELVARA-EXACT-FN") {
            exactName_ = PercentDecoded(content.value);
        } else if (content.name == "X-TELVARA-EXACT-ORG") {
            exactCompany_ = PercentDecoded(content.value);
        } else if (content.name == "X-TELVARA-EXACT-TEL") {
            exactNumber_ = PercentDecoded(content.value);
        } else if (content.name == kLetterProperty) {
            const std::string_view letter = Trimmed(text.bytes);
            if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z') {
                card_.letter = letter[0];
            }
        }
    }

    // One of our own cards carries the fields whose control characters it leaves out whole;
    // each is taken only while it still says what the card says, so that a card changed
    // by another program is taken as it now reads.
    void TakeExactFields()
    {
        if (!card_.letter) {
            return;
        }
        auto take = [](const std::optional<std::string>& exact, std::string& field) {
            if (exact && WithoutControls(*exact) == field) {
                field = *exact;
            }
        };
        take(exactName_, card_.name.bytes);
        take(exactCompany_, card_.company.bytes);
        if (card_.numbers.size() == 1) {
            take(exactNumber_, card_.numbers.front().number.bytes);
        }
    }

    // N: family; given; additional; prefixes; suffixes. The name shown, when the card has
    // no FN, is prefixes given additional family suffixes; several values of one part are
    // written with blanks between them.
    void TakeStructuredName(const std::vector<std::string>& parts, const std::string& charset)
    {
        // A part the card leaves out gives an empty text, so an N with fewer than five parts needs
        // no special case.
        auto part = [&parts](std::size_t i) {
            std::string words;
            if (i < parts.size()) {
                for (const std::string_view word : SplitOn(parts[i], ',')) {
                    if (!Trimmed(word).empty()) {
                        words += words.empty() ? "" : " ";
                        words += Trimmed(word);
                    }
                }
            }
            return words;
        };
        std::string name;
        // Places in N put into spoken order: "Smith;Ann;Mary;Dr.;Jr." becomes "Dr. Ann Mary Smith
        // Jr.", with empty parts leaving no extra blank.
        for (const std::size_t i : {3u, 1u, 2u, 0u, 4u}) {
            const std::string words = part(i);
            if (!words.empty()) {
                name += name.empty() ? "" : " ";
                name += words;
            }
        }
        // Kept even when the card has an FN, because the phone book files by family name. The
        // built name waits until END, since FN may come before or after N.
        card_.familyName = ContactText{part(0), charset};
        fromName_ = ContactText{name, charset};
    }

    // The entries read so far: the numbers of every card, this one's too, a card without a
    // number, each problem.
    std::size_t Entries() const
    {
        return entries_ + parsed_.problems.size() + (inCard_ ? card_.numbers.size() : 0);
    }

    std::string_view bytes_;
    std::size_t most_;
    std::size_t entries_ = 0;
    std::size_t at_ = 0;
    int physicalLine_ = 0;
    ParsedContacts parsed_;
    Contact card_;
    bool inCard_ = false;
    int nested_ = 0;
    bool version21_ = false;
    bool version4_ = false;
    bool hasName_ = false;
    ContactText fromName_;
    std::optional<std::string> exactName_, exactCompany_, exactNumber_;
};

}  // namespace

bool LooksLikeVCard(std::string_view bytes)
{
    // The view is this function's own copy, so dropping the mark and the leading blanks leaves the
    // caller's bytes untouched.
    SkipByteOrderMark(bytes);
    while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' || bytes.front() == '\n')) {
        bytes.remove_prefix(1);
    }
    constexpr std::string_view kBegin = "BEGIN:VCARD";
    // Compared without regard to case, and only as a beginning; whether the rest is well formed
    // shows when the cards are read.
    return bytes.size() >= kBegin.size() && EqualsIgnoringCase(bytes.substr(0, kBegin.size()), kBegin);
}

ParsedContacts ReadVCards(std::string_view bytes, std::size_t most)
{
    return CardReader(bytes, most).Read();
}

}  // namespace telvara::contacts
