/*
 * Moves whole files to and from byte vectors and builds the small fixed-width fields that tests
 * join into expected contents. Failing to open a file or fit a text ends in an exception.
 */
#include "file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace telvara::test {

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes TextField(std::string_view text, std::size_t width)
{
    Bytes field(text.begin(), text.end());
    // resize would silently cut a longer text. "ab" in width 4 gives 61 62 00 00, while a text of
    // exactly the width gets no zero at its end.
    if (field.size() > width) {
        throw std::logic_error("text wider than its field");
    }
    field.resize(width, 0);
    return field;
}

Bytes Int16Field(std::int16_t value)
{
    // As unsigned, -2 is 0xFFFE and is stored as FE FF.
    const auto word = static_cast<std::uint16_t>(value);
    return Bytes{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

Bytes Concat(std::initializer_list<Bytes> pieces)
{
    Bytes all;
    for (const Bytes& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

}  // namespace telvara::test
