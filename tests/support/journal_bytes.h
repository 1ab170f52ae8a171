#pragma once

#include "file_bytes.h"

#include <cstdint>
#include <vector>

namespace telvara::test {

// FNV-1a of 64 bits over the bytes taken as 64-bit little-endian words, the bytes short of
// a last whole word one by one.
std::uint64_t Fnv1a64(const Bytes& bytes);

// A renumbering journal (renumber.jnl, renumber.dat) laid out by hand, word by word: the
// count afterwards, the tag and version, the counts, the digests of message.dat's records
// before and after, the old ids, the old LastReadIds, and the checksum of all of it.
Bytes JournalBytes(std::uint16_t count, const Bytes& messagesBefore, const Bytes& messagesAfter,
                   const std::vector<std::int16_t>& oldIds, const std::vector<std::int16_t>& oldLastRead);

}  // namespace telvara::test
