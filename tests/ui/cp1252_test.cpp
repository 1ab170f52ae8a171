/*
 * Tests the conversion between Windows-1252 bytes and QString, along with the check for typeable
 * characters and the length count. Converting bytes to text and back loses nothing for any of the
 * 256 values, and the first tests prove that for all of them together and for each alone. The
 * opposite direction can lose characters, which then turn into question marks. Tables list single
 * mappings and single typeable characters, so a failure names the exact value.
 */
#include "cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace telvara::test {
namespace {

using ui::FromCp1252;
using ui::ToCp1252;

// Each byte's value equals its index, zero included, which lets a test use the position in the
// converted text as the byte number.
std::string AllBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

TEST(Cp1252, EveryByteRoundTrips)
{
    const std::string bytes = AllBytes();
    const QString text = FromCp1252(bytes);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp1252(text), bytes);
    // One character per byte, none repeated, so no two bytes read back alike.
    for (int i = 0; i < 256; ++i) {
        // indexOf finds the first occurrence, so a character that two bytes shared would give the
        // smaller index at the second one.
        EXPECT_EQ(text.indexOf(text.at(i)), i) << "byte " << i;
    }
}

TEST(Cp1252, EachByteAloneRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        // The count and value form makes a string of length one even for byte 0, which a C string
        // would read as empty.
        const std::string byte(1, static_cast<char>(b));
        const QString text = FromCp1252(byte);
        ASSERT_EQ(text.size(), 1) << "byte " << b;
        EXPECT_EQ(ToCp1252(text), byte) << "byte " << b;
    }
}

struct Mapping {
    unsigned char byte;
    char16_t character;
};

// The casts to int make the stream print numbers; a byte would otherwise come out as a raw
// character.
void PrintTo(const Mapping& c, std::ostream* out)
{
    *out << "byte " << static_cast<int>(c.byte) << " is U+" << std::hex << std::uppercase
             << static_cast<int>(c.character);
}

class Cp1252Mappings : public ::testing::TestWithParam<Mapping> {};

TEST_P(Cp1252Mappings, ByteAndCharacterMapBothWays)
{
    const Mapping m = GetParam();
    EXPECT_EQ(FromCp1252(std::string(1, static_cast<char>(m.byte))), QString(QChar(m.character)));
    EXPECT_EQ(ToCp1252(QString(QChar(m.character))), std::string(1, static_cast<char>(m.byte)));
}

// Most entries lie between 0x80 and 0x9F, where the byte and the code point differ: 0x80 is
// U+20AC. From 0xA0 up they are equal, as with 0xE9 and U+00E9. The entry for 0x82 is a low
// quotation mark and not a comma.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp1252Mappings,
    ::testing::Values(Mapping{0x41, u'A'}, Mapping{0x7F, 0x7F}, Mapping{0x80, u'€'}, Mapping{0x82, u'‚'},
                      Mapping{0x83, u'ƒ'}, Mapping{0x85, u'…'}, Mapping{0x8A, u'Š'}, Mapping{0x8C, u'Œ'},
                      Mapping{0x8E, u'Ž'}, Mapping{0x91, u'‘'}, Mapping{0x92, u'’'}, Mapping{0x93, u'“'},
                      Mapping{0x94, u'”'}, Mapping{0x96, u'–'}, Mapping{0x97, u'—'}, Mapping{0x99, u'™'},
                      Mapping{0x9A, u'š'}, Mapping{0x9C, u'œ'}, Mapping{0x9E, u'ž'}, Mapping{0x9F, u'Ÿ'},
                      // The five bytes Windows-1252 leaves undefined read back unchanged.
                      Mapping{0x81, 0x81}, Mapping{0x8D, 0x8D}, Mapping{0x8F, 0x8F}, Mapping{0x90, 0x90},
                      Mapping{0x9D, 0x9D},
                      Mapping{0xA0, 0xA0}, Mapping{0xA3, u'£'}, Mapping{0xC9, u'É'}, Mapping{0xE9, u'é'},
                      Mapping{0xDF, u'ß'}, Mapping{0xFF, u'ÿ'}));

TEST(Cp1252, TextOfSeveralBytesKeepsItsOrderAndEmbeddedZeros)
{
    // The explicit length of 7 is needed because the constructor without it would stop at the
    // embedded zero and keep four bytes.
    const std::string bytes("Caf\xE9\0\x80!", 7);
    const QString text = FromCp1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Café") + QChar(0) + QString::fromUtf8("€!"));
    EXPECT_EQ(ToCp1252(text), bytes);
}

TEST(Cp1252, CharactersWithoutAByteBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u0142b")), "a?b");
    EXPECT_EQ(ToCp1252(QString::fromUtf8("\u4E2D")), "?");
    // The C1 controls Windows-1252 puts printable characters on have no byte of their own.
    EXPECT_EQ(ToCp1252(QString(QChar(0x80))), "?");
    // Byte 0x9F stands for U+0178, so the control character U+009F has no byte left to map to.
    EXPECT_EQ(ToCp1252(QString(QChar(0x9F))), "?");
}

struct Typeable {
    char16_t character;
    bool typeable;
};

void PrintTo(const Typeable& c, std::ostream* out)
{
    *out << "U+" << std::hex << std::uppercase << static_cast<int>(c.character)
             << (c.typeable ? " typeable" : " not typeable");
}

class Cp1252Typeable : public ::testing::TestWithParam<Typeable> {};

TEST_P(Cp1252Typeable, OnlyPrintableCharactersWithAByteMayBeTyped)
{
    EXPECT_EQ(ui::IsTypeableCp1252(QChar(GetParam().character)), GetParam().typeable)
        << std::hex << static_cast<int>(GetParam().character);
}

// Typeable is stricter than convertible: 0x81 and the tab have a byte but may not be typed. The
// table also holds a Greek capital that looks like a Latin M, and the two halves of a surrogate
// pair, which are no characters by themselves.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp1252Typeable,
    ::testing::Values(Typeable{u'a', true}, Typeable{u' ', true}, Typeable{u'~', true}, Typeable{u'é', true},
                      Typeable{u'€', true}, Typeable{u'Ÿ', true}, Typeable{u'Š', true}, Typeable{0xA0, true},
                      Typeable{u'ÿ', true},
                      Typeable{0x00, false}, Typeable{u'\t', false}, Typeable{u'\n', false},
                      Typeable{u'\r', false}, Typeable{0x7F, false}, Typeable{0x80, false},
                      Typeable{0x81, false}, Typeable{0x9D, false}, Typeable{u'ł', false},
                      Typeable{u'中', false}, Typeable{u'Μ', false}, Typeable{0xD83D, false},
                      Typeable{0xDE00, false}, Typeable{0xFFFD, false}));

TEST(Cp1252, LengthCountsALineBreakAsCrLf)
{
    EXPECT_EQ(ui::Cp1252Length(""), 0);
    EXPECT_EQ(ui::Cp1252Length(QString::fromUtf8("é€")), 2);
    // The line feed counts as two, so this is 1 + 2 + 1 = 4.
    EXPECT_EQ(ui::Cp1252Length("a\nb"), 4);
    EXPECT_EQ(ui::Cp1252Length("\n\n"), 4);
}

}  // namespace
}  // namespace telvara::test
