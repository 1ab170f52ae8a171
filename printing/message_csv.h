#pragma once

#include "records.h"

#include <span>
#include <string>

namespace telvara {

// A message as an export gives it: the record as stored, and whether its user has read it.
struct ExportedMessage {
    MessageRecord record;
    bool read = false;
};

// The messages as CSV: a header row, then one row per message; fields quoted when they
// hold a quote, a comma, a line break or an outer blank, quotes doubled, every row ended
// by CR LF. The texts are converted from Windows-1252 to UTF-8, otherwise unchanged but
// for one thing: a text that begins with =, +, -, @, a tab or a CR, which a spreadsheet
// would run as a formula, gets an apostrophe in front, which makes the cell plain text.
std::string MessagesCsv(std::span<const ExportedMessage> messages);

}  // namespace telvara
