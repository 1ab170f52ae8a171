#pragma once

#include <cstddef>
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
bool TextEquals(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text);
void SetText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text);
std::int16_t GetInt16(std::span<const std::uint8_t> bytes, std::size_t offset);
void SetInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value);

// Copies text as it would be stored in a field of the width: at most width - 1 bytes,
// ending at an embedded zero.
std::string FitText(std::string_view text, std::size_t width);

}  // namespace telvara
