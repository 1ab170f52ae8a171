#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace telvara::ui {

// The data files hold text as 8-bit Windows-1252 bytes; these are the only conversions
// between that and Qt's strings.
QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text);
// The characters FromCp1252 gives for the bytes, as UTF-8, written from `out` on; returns
// the end of what it wrote. Writes at most 3 bytes per byte; a quote is written twice
// when doubleQuotes is set, as a quoted CSV field holds it. For texts written out in bulk
// (an export), without a QString in between.
char* WriteCp1252AsUtf8(std::string_view bytes, char* out, bool doubleQuotes);

// True when the character has a byte of its own in Windows-1252 and may be typed into a
// field: printable characters only (a line break is allowed where a field has lines).
bool IsTypeableCp1252(QChar c);

// Number of bytes the text takes on disk, a line break counting as CR LF.
int Cp1252Length(const QString& text);

}  // namespace telvara::ui
