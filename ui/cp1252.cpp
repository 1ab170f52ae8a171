/*
 * Converts between Windows-1252 bytes and Unicode, one byte to one UTF-16 unit each way. Both
 * decoders index the table for 0x80 to 0x9F directly; the encoder and the typing check search it
 * in reverse through ByteFor. Nothing is kept between calls, so their order is free.
 */
#include "cp1252.h"

#include <array>

namespace telvara::ui {
namespace {

// Bytes 0x80 to 0x9F; the five bytes Windows-1252 leaves undefined map to the C1
// control of the same number, so that whatever a file holds reads back unchanged.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for a character, or -1 when Windows-1252 has none.
int ByteFor(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        return u;
    }
    // The index gives the byte back: 0x20AC at 0 is 0x80, 0x0178 at 31 is 0x9F.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == u) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

}  // namespace

QString FromCp1252(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast a high byte would turn negative and miss the
        // table.
        const auto b = static_cast<unsigned char>(ch);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t{b});
    }
    return text;
}

char* WriteCp1252AsUtf8(std::string_view bytes, char* out, bool doubleQuotes)
{
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            *out++ = ch;
            if (ch == '"' && doubleQuotes) {
                *out++ = ch;
            }
            continue;
        }
        const char16_t u = b < 0xA0 ? kHighControls[b - 0x80] : char16_t{b};
        // 0xE9 takes two bytes, C3 A9; byte 0x80, as 0x20AC, takes three, E2 82 AC.
        if (u < 0x800) {
            *out++ = static_cast<char>(0xC0 | (u >> 6));
        } else {
            *out++ = static_cast<char>(0xE0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string ToCp1252(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const int b = ByteFor(c.unicode());
        bytes.push_back(static_cast<char>(b < 0 ? '?' : b));
    }
    return bytes;
}

bool IsTypeableCp1252(QChar c)
{
    const char16_t u = c.unicode();
    // ByteFor accepts C1 controls such as 0x81, so they are refused here first.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
        return false;
    }
    return ByteFor(u) >= 0;
}

int Cp1252Length(const QString& text)
{
    // "a\nb" has 3 characters and counts 4.
    return static_cast<int>(text.size() + text.count(QChar('\n')));
}

}  // namespace telvara::ui
