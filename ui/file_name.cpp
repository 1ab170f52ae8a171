/*
 * Turns bytes of unknown encoding into displayable text in one pass from left to right. The helper
 * judges the sequence at a byte from 0x80 up, and its result tells the caller to copy that many
 * bytes whole or, at 0, to escape a single byte. The text grows as UTF-8 and becomes a QString
 * only at the end.
 */
#include "file_name.h"

namespace telvara {
namespace {

// The length of the UTF-8 sequence at `at` when it is a valid one (no overlong form, no
// surrogate, at most U+10FFFF), else 0.
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    // 0xc0 and 0xc1 could only begin overlong forms of ASCII, so they are refused as leads.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, minimum = 0x80, value = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, minimum = 0x800, value = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, minimum = 0x10000, value = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0u) != 0x80u) {
            return 0;
        }
        value = (value << 6) | (byte(at + i) & 0x3fu);
    }
    // The bytes e0 80 af give 0x2f, below the minimum of 0x800, and so count as overlong.
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return 0;
    }
    // The C1 controls are controls on a terminal too.
    return value >= 0x80 && value <= 0x9f ? 0 : length;
}

}  // namespace

QString ShownText(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray shown;
    shown.reserve(qsizetype(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            // Doubled, so that a backslash in the input can't pass for the start of an escape.
            if (byte == '\\') {
                shown += '\\';
            }
            shown += char(byte);
            ++at;
            continue;
        }
        if (const std::size_t length = byte >= 0x80 ? Utf8Length(bytes, at) : 0; length > 0) {
            shown.append(bytes.data() + at, qsizetype(length));
            at += length;
            continue;
        }
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        }
        // Only one byte is passed, so the next is judged afresh: e2 41 becomes \xe2A, and the C1
        // control c2 85 becomes \xc2\x85.
        ++at;
    }
    return QString::fromUtf8(shown);
}

}  // namespace telvara
