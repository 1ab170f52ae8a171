/*
 * Byte-level text helpers: comparing and changing ASCII case, trimming, splitting, undoing
 * backslash and percent escapes, and converting or checking character sets. They hold no state
 * between calls and report no errors; input that fits no rule is passed through or replaced,
 * except that the UTF-8 check answers false. Trimming and splitting return views into the caller's
 * bytes, so those bytes must outlive the result, while the conversions build new strings. Case
 * changes touch ASCII letters only, whatever the locale.
 */
#include "contact_text.h"

namespace telvara::contacts {
namespace {

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Bytes from 0x80 up must match exactly, so accented letters that differ in case count as
// different.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = Upper(c);
    }
    return out;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Only spaces and tabs go; line breaks at either end stay. Text of nothing else gives an empty
// view.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Gives at least one piece, even for empty text, and keeps empty pieces between or after
// separators. Once one more piece would reach the limit, the rest is taken whole: "a;b;c" split on
// ';' with most 2 gives "a" and "b;c". A limit of 0 acts like 1.
std::vector<std::string_view> SplitOn(std::string_view text, char separator, std::size_t most)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = pieces.size() + 1 >= most ? std::string_view::npos : text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

std::string Unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == 'n' || next == 'N') {
            out += '\n';
            ++i;
        } else if (next == ',' || next == ';' || next == '\\' || next == ':') {
            out += next;
            ++i;
        } else {
            // An unknown escape keeps its backslash; the character after it is copied by the next
            // turn of the loop.
            out += '\\';
        }
    }
    return out;
}

namespace {

// Code points for bytes 0x80 to 0x9F, the only range where Windows-1252 departs from Latin-1. The
// five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, so the point must be below 0x10000; everything Cp1252ToUtf8 passes
// is. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The ASCII letters of U+00C0 to U+00FF, lower case, without their accents.
constexpr const char* kLatin1Folded[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", " ", "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", " ", "o", "u", "u", "u", "u", "y", "th", "y",
};

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

// The result can be longer or shorter than the input: ß gives "ss", and a character without an
// ASCII form gives one space.
std::string FoldedToAscii(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b);
            continue;
        }
        // A two-byte character: the Latin-1 letters, and Œ œ.
        if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            // For é, bytes C3 A9 give 0xE9, entry 41 of the table, "e".
            const char32_t point = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            ++i;
            if (point >= 0xC0 && point <= 0xFF) {
                out += kLatin1Folded[point - 0xC0];
            } else if (point == 0x152 || point == 0x153) {
                out += "oe";
            } else {
                out += ' ';
            }
            continue;
        }
        // Skips the continuation bytes so that a longer character yields one space, not one per
        // byte.
        while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            ++i;
        }
        out += ' ';
    }
    return out;
}

// Tabs and carriage returns go too; only the newline survives. Testing single bytes cannot damage
// longer characters, whose bytes are all 0x80 or above.
std::string WithoutControls(std::string_view utf8)
{
    std::string kept;
    kept.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) {
            continue;
        }
        // U+0080 to U+009F are controls as well, and take two bytes in UTF-8, C2 then 80 to 9F.
        if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        kept += utf8[i];
    }
    return kept;
}

std::string PercentEncodedControls(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The percent sign is encoded too, so that PercentDecoded restores the exact bytes: "%41"
        // is written as "%2541" and does not come back as "A".
        if (b < 0x20 || b == 0x7F || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A percent sign without two hex digits after it stays as it is. Decoded bytes are not scanned
// again.
std::string PercentDecoded(std::string_view text)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Moves the caller's view past the mark; a view shorter than three bytes is left alone.
bool SkipByteOrderMark(std::string_view& bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        return true;
    }
    return false;
}

// Empty and pure ASCII input pass.
bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned int point = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Here length counts the continuation bytes after the lead. C0 and C1 could only begin
        // overlong forms, so two-byte characters need no later check.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 1;
            point = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 2;
            point = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 3;
            point = b & 0x07;
        } else {
            return false;
        }
        // A character cut off by the end of the input fails, and the loop below may read up to i +
        // length.
        if (i + length >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and points above U+10FFFF are not UTF-8.
        if ((length == 2 && point < 0x800) || (length == 3 && (point < 0x10000 || point > 0x10FFFF)) ||
            (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length + 1;
    }
    return true;
}

}  // namespace telvara::contacts
