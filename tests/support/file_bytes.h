#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace telvara::test {

using Bytes = std::vector<std::uint8_t>;

// The whole content of a file; throws when it cannot be read.
Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// A text as bytes, zero-padded to the width: how a text field looks on disk.
Bytes TextField(std::string_view text, std::size_t width);
// A 16-bit little-endian integer as bytes.
Bytes Int16Field(std::int16_t value);
// Concatenates byte pieces.
Bytes Concat(std::initializer_list<Bytes> pieces);

}  // namespace telvara::test
