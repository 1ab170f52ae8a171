/*
 * Moves texts and 16-bit numbers in and out of a record's bytes in place, with FitText deciding
 * what SetText stores; offsets and widths are the caller's to get right, checked by assert only.
 */
#include "fields.h"

#include <algorithm>
#include <cassert>

namespace telvara {

std::string GetText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
{
    assert(offset + width <= bytes.size());
    const auto field = bytes.subspan(offset, width);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

void SetText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text)
{
    assert(offset + width <= bytes.size() && width > 0);
    // Fitted to width - 1, so the copy below leaves a final zero: "abcdef" in width 4 is stored as
    // "abc" and a zero.
    const std::string fitted = FitText(text, width);
    const auto field = bytes.subspan(offset, width);
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    std::copy(fitted.begin(), fitted.end(), field.begin());
}

void SetInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value)
{
    assert(offset + 2 <= bytes.size());
    // Unsigned, so that the shift brings in no sign bits: -2 is 0xFFFE, stored as FE FF.
    const auto word = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::string FitText(std::string_view text, std::size_t width)
{
    const std::string_view upToZero = text.substr(0, text.find('\0'));
    // The width must be at least 1: at 0 the unsigned width - 1 would wrap and cut nothing.
    return std::string(upToZero.substr(0, width - 1));
}

}  // namespace telvara
