#include "list_order.h"

#include "cp1252.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace telvara::ui {
namespace {

// Each byte's place among the 256 characters of Windows-1252 under Qt's case-ignoring
// comparison; bytes that compare equal share a place. That comparison folds the case of
// each UTF-16 unit on its own and orders by the first unit that differs, a text before
// the longer texts it begins; every byte is one unit, so comparing the places of the
// bytes in the same way orders any two texts as Qt orders them.
using Ranks = std::array<unsigned char, 256>;

Ranks RanksUnderQtCompare()
{
    std::array<QString, 256> characters;
    std::array<int, 256> bytes{};
    for (int b = 0; b < 256; ++b) {
        characters[static_cast<std::size_t>(b)] = FromCp1252(std::string(1, static_cast<char>(b)));
        bytes[static_cast<std::size_t>(b)] = b;
    }
    const auto compare = [&characters](int a, int b) {
        return characters[static_cast<std::size_t>(a)].compare(characters[static_cast<std::size_t>(b)],
                                                               Qt::CaseInsensitive);
    };
    std::sort(bytes.begin(), bytes.end(), [&compare](int a, int b) { return compare(a, b) < 0; });
    Ranks ranks{};
    unsigned char rank = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (compare(bytes[i - 1], bytes[i]) != 0) {
            ++rank;
        }
        ranks[static_cast<std::size_t>(bytes[i])] = rank;
    }
    return ranks;
}

// A text's key with its first sixteen bytes as two numbers, zeros after a shorter key.
// Zero is the lowest place, so where those numbers differ for two keys, they differ as the
// keys do: most pairs are ordered without looking at the keys themselves.
struct Key {
    std::uint64_t head;
    std::uint64_t neck;
    std::size_t index;
};

std::uint64_t EightBytes(std::string_view key, std::size_t from)
{
    std::uint64_t bytes = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        bytes = bytes << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return bytes;
}

}  // namespace

std::vector<std::size_t> SortedOrder(const std::vector<std::string_view>& texts)
{
    static const Ranks ranks = RanksUnderQtCompare();
    // Every text's bytes replaced by their places, all in one buffer.
    std::size_t total = 0;
    for (const std::string_view text : texts) {
        total += text.size();
    }
    std::string keys;
    keys.reserve(total);
    std::vector<std::size_t> starts;
    starts.reserve(texts.size() + 1);
    std::vector<Key> order;
    order.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        starts.push_back(keys.size());
        for (const char c : texts[i]) {
            keys.push_back(static_cast<char>(ranks[static_cast<unsigned char>(c)]));
        }
        const std::string_view key = std::string_view(keys).substr(starts.back());
        order.push_back({EightBytes(key, 0), EightBytes(key, 8), i});
    }
    starts.push_back(keys.size());
    const auto key = [&keys, &starts](std::size_t i) {
        return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]);
    };
    // string_view compares its characters as unsigned bytes, a shorter key first; equal
    // keys keep the order they came in.
    std::sort(order.begin(), order.end(), [&key](const Key& a, const Key& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.neck != b.neck) {
            return a.neck < b.neck;
        }
        const int byBytes = key(a.index).compare(key(b.index));
        return byBytes != 0 ? byBytes < 0 : a.index < b.index;
    });

    std::vector<std::size_t> indexes;
    indexes.reserve(order.size());
    for (const Key& placed : order) {
        indexes.push_back(placed.index);
    }
    return indexes;
}

}  // namespace telvara::ui
