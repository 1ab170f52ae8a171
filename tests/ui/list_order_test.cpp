#include "case_name.h"
#include "cp1252.h"
#include "list_order.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace telvara::test {
namespace {

using ui::FromCp1252;
using ui::SortedOrder;

std::vector<std::size_t> OrderOf(const std::vector<std::string>& texts)
{
    return SortedOrder(std::vector<std::string_view>(texts.begin(), texts.end()));
}

// What the order must be: a stable sort of the texts as shown, by Qt's own comparison.
std::vector<std::size_t> QtOrderOf(const std::vector<std::string>& texts)
{
    std::vector<QString> shown;
    for (const std::string& text : texts) {
        shown.push_back(FromCp1252(text));
    }
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&shown](std::size_t a, std::size_t b) {
        return shown[a].compare(shown[b], Qt::CaseInsensitive) < 0;
    });
    return order;
}

// Every pair of characters, each way round: the earlier of two equal ones stays first.
TEST(SortedOrder, OrdersEveryPairOfBytesAsQtComparesThem)
{
    int equalPairs = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::vector<std::string> texts = {std::string(1, static_cast<char>(a)),
                                                    std::string(1, static_cast<char>(b))};
            const int qt = FromCp1252(texts[0]).compare(FromCp1252(texts[1]), Qt::CaseInsensitive);
            const std::vector<std::size_t> expected = qt <= 0 ? std::vector<std::size_t>{0, 1}
                                                              : std::vector<std::size_t>{1, 0};
            ASSERT_EQ(OrderOf(texts), expected) << "bytes " << a << " and " << b;
            equalPairs += a != b && qt == 0 ? 1 : 0;
        }
    }
    // The table really folds case: A and a, and the accented capitals and small letters.
    EXPECT_GE(equalPairs, 2 * 26 + 2 * 30);
}

struct NamesCase {
    const char* name;
    std::function<std::vector<std::string>(std::mt19937&)> names;
};

// Random texts of 0 to maxLength characters drawn from the alphabet.
std::vector<std::string> Drawn(std::mt19937& random, const std::string& alphabet, int count, int maxLength)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % static_cast<unsigned>(maxLength + 1));
        for (int c = 0; c < length; ++c) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        texts.push_back(text);
    }
    return texts;
}

std::string EveryByte()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

// Letters in both cases, accented ones, the pairs Windows-1252 puts among its high bytes
// (S and Z with caron, OE, Y with diaeresis), sharp s, a blank and a zero byte.
const std::string kCaseAndAccents = std::string("aAeEsSyYzZ \xE9\xC9\xE8\xC8\xFF\x9F\x9A\x8A\x9E\x8E\x9C\x8C\xDF") +
                                    std::string(1, '\0');

const NamesCase kNames[] = {
    {"AnyBytes", [](std::mt19937& r) { return Drawn(r, EveryByte(), 4000, 12); }},
    {"CaseAndAccentsWithManyEqual", [](std::mt19937& r) { return Drawn(r, kCaseAndAccents, 4000, 5); }},
    // Long common beginnings, so that texts differ only beyond their eighth or their
    // sixteenth character, or one ends where another goes on.
    {"SharedBeginnings",
     [](std::mt19937& r) {
         const std::vector<std::string> stems = {"Smithson", "SMITHSON", "smithso", "Smithson ", "Sm\xCEthson",
                                                 "Smithson-Fotheringham", "SMITHSON-FOTHERINGHAY", "smithson-fotheringh"};
         std::vector<std::string> texts;
         for (const std::string& tail : Drawn(r, "aA\xE9\xC9 1", 3000, 4)) {
             texts.push_back(stems[r() % stems.size()] + tail);
         }
         return texts;
     }},
    // A zero byte ranks lowest: a text must still come before itself with zeros added.
    {"ZeroBytesAtTheEnds", [](std::mt19937& r) { return Drawn(r, std::string("aA\0", 3), 3000, 20); }},
    {"OfficeNames",
     [](std::mt19937& r) {
         const std::vector<std::string> given = {"Ann", "ann", "Bj\xF6rn", "BJ\xD6RN", "\xC9mile", "emile", "Zo\xEB", ""};
         const std::vector<std::string> family = {"Lee", "LEE", "M\xFCller", "Mueller", "\x8Akoda", "\x9Akoda", "O'Neil"};
         std::vector<std::string> texts;
         for (int i = 0; i < 3000; ++i) {
             texts.push_back(given[r() % given.size()] + " " + family[r() % family.size()] +
                             (r() % 3 == 0 ? std::string() : " " + std::to_string(r() % 20)));
         }
         return texts;
     }},
};

void PrintTo(const NamesCase& c, std::ostream* out)
{
    *out << c.name;
}

class SortedOrderOfNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(SortedOrderOfNames, IsAStableSortByQtsCaseIgnoringComparison)
{
    std::mt19937 random(20261222);
    const std::vector<std::string> texts = GetParam().names(random);
    EXPECT_EQ(OrderOf(texts), QtOrderOf(texts));
}

INSTANTIATE_TEST_SUITE_P(Names, SortedOrderOfNames, ::testing::ValuesIn(kNames), CaseName());

TEST(SortedOrder, OfNoTextsIsEmpty)
{
    EXPECT_TRUE(OrderOf({}).empty());
}

}  // namespace
}  // namespace telvara::test
