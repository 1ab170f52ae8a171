#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text helpers of the contact readers, over bytes; letters are compared and changed
// in ASCII only.
namespace telvara::contacts {

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Without blanks and tabs at either end.
std::string_view Trimmed(std::string_view text);
// At most `most` pieces, the last one holding the rest: a hostile file cannot make a
// piece of every byte.
inline constexpr std::size_t kMostPieces = 256;
std::vector<std::string_view> SplitOn(std::string_view text, char separator, std::size_t most = kMostPieces);
// A vCard text value with its escapes undone: \n and \N a line break, \, \; \\ and \:
// the character itself; a backslash before anything else stays.
std::string Unescaped(std::string_view text);
// Takes a UTF-8 byte-order mark off the front; true when there was one.
bool SkipByteOrderMark(std::string_view& bytes);
// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);
// UTF-8 text without its control characters (C0 but the line feed, DEL, and the C1 range
// U+0080 to U+009F), which address books show as garbage or take for line ends.
std::string WithoutControls(std::string_view utf8);
// Windows-1252 bytes as UTF-8 (the five bytes it leaves undefined as U+0081 and the like).
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 text in lower-case ASCII for comparing words: the accented Latin letters without
// their accents ("Téléphone" is "telephone", "geschäftlich" "geschaftlich", ß "ss"), any
// other character not ASCII as a blank.
std::string FoldedToAscii(std::string_view utf8);
// Control bytes and "%" written as %XX, everything else as it is; and back.
std::string PercentEncodedControls(std::string_view bytes);
std::string PercentDecoded(std::string_view text);

}  // namespace telvara::contacts
