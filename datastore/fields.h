#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telvara {

// Field access inside a record's bytes, at a named offset.
// Texts are 8-bit Windows-1252 bytes: a field of width w holds a zero-terminated text
// of at most w - 1 characters. Reading stops at the first zero, or at the width when the
// field has no terminator; writing truncates to w - 1 and zero-fills the rest.
// Integers are 16-bit signed little-endian.
std::string GetText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width);
// Whether GetText would give exactly the text, byte for byte, without building a string:
// the comparison of a scan that looks at every record.
// Inline, with the first byte compared before the rest: in a scan most records differ there.
inline bool TextEquals(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width,
                       std::string_view text)
{
    assert(offset + width <= bytes.size());
    const std::size_t length = text.size();
    const std::uint8_t* field = bytes.data() + offset;
    if (length > width) {
        return false;
    }
    if (length > 0 && (field[0] != static_cast<std::uint8_t>(text[0]) ||
                       std::memcmp(field + 1, text.data() + 1, length - 1) != 0)) {
        return false;
    }
    // The stored text ends here too: at the width, or at a terminator. A text holding a
    // zero is never a stored one, which ends at its first zero.
    return (length == width || field[length] == 0) && text.find('\0') == std::string_view::npos;
}
void SetText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text);
void SetInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value);

// Inline: a scan reads a record's id or mark on every record.
inline std::int16_t GetInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    assert(offset + 2 <= bytes.size());
    const auto low = static_cast<std::uint16_t>(bytes[offset]);
    const auto high = static_cast<std::uint16_t>(bytes[offset + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Copies text as it would be stored in a field of the width: at most width - 1 bytes,
// ending at an embedded zero.
std::string FitText(std::string_view text, std::size_t width);

}  // namespace telvara
