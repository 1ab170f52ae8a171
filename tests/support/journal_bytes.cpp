/*
 * Assembles a journal by appending little-endian fields to one growing vector. The same hash
 * serves for the two message digests and for the closing checksum.
 */
#include "journal_bytes.h"

namespace telvara::test {
namespace {

// A word here is 16 bits, so twice as many bytes go out, lowest first: 0xA7E1 as one word appends
// E1 A7.
void Put(Bytes& bytes, std::uint64_t value, int words)
{
    for (int i = 0; i < 2 * words; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::uint64_t Fnv1a64(const Bytes& bytes)
{
    std::uint64_t hash = 14695981039346656037ULL;
    std::size_t at = 0;
    // Eleven bytes take one round for the first eight and three single-byte rounds. From eight
    // bytes on, the result therefore differs from the usual bytewise FNV-1a.
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            word |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        }
        hash ^= word;
        hash *= 1099511628211ULL;
    }
    for (; at < bytes.size(); ++at) {
        hash ^= bytes[at];
        hash *= 1099511628211ULL;
    }
    return hash;
}

Bytes JournalBytes(std::uint16_t count, const Bytes& messagesBefore, const Bytes& messagesAfter,
                   const std::vector<std::int16_t>& oldIds, const std::vector<std::int16_t>& oldLastRead)
{
    Bytes bytes;
    Put(bytes, count, 1);
    Put(bytes, 0xA7E1, 1);
    Put(bytes, 1, 1);
    Put(bytes, oldIds.size(), 2);
    Put(bytes, oldLastRead.size(), 2);
    Put(bytes, Fnv1a64(messagesBefore), 4);
    Put(bytes, Fnv1a64(messagesAfter), 4);
    for (const std::int16_t id : oldIds) {
        Put(bytes, static_cast<std::uint16_t>(id), 1);
    }
    for (const std::int16_t id : oldLastRead) {
        Put(bytes, static_cast<std::uint16_t>(id), 1);
    }
    // The hash is computed before Put appends anything, so the checksum does not cover itself.
    Put(bytes, Fnv1a64(bytes), 4);
    return bytes;
}

}  // namespace telvara::test
