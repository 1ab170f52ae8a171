#include "fields.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace telvara {

std::string GetText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
{
    assert(offset + width <= bytes.size());
    const auto field = bytes.subspan(offset, width);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

bool TextEquals(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text)
{
    assert(offset + width <= bytes.size());
    const std::size_t length = text.size();
    if (length > width || (length > 0 && std::memcmp(bytes.data() + offset, text.data(), length) != 0)) {
        return false;
    }
    // The stored text ends here too: at the width, or at a terminator. A text holding a
    // zero is never a stored one, which ends at its first zero.
    return (length == width || bytes[offset + length] == 0) && text.find('\0') == std::string_view::npos;
}

void SetText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text)
{
    assert(offset + width <= bytes.size() && width > 0);
    const std::string fitted = FitText(text, width);
    const auto field = bytes.subspan(offset, width);
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    std::copy(fitted.begin(), fitted.end(), field.begin());
}

std::int16_t GetInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    assert(offset + 2 <= bytes.size());
    const auto low = static_cast<std::uint16_t>(bytes[offset]);
    const auto high = static_cast<std::uint16_t>(bytes[offset + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void SetInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value)
{
    assert(offset + 2 <= bytes.size());
    const auto word = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::string FitText(std::string_view text, std::size_t width)
{
    const std::string_view upToZero = text.substr(0, text.find('\0'));
    return std::string(upToZero.substr(0, width - 1));
}

}  // namespace telvara
