#pragma once

#include "file_bytes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telvara::test {

// One message.dat record, field by field as the file holds it.
struct StoredMessage {
    std::string forUser{};
    std::string callerName{};
    std::string phone{};
    std::string text{};
    std::string postedBy = "N/A";
    std::array<std::int16_t, 4> flags{};  // Returning Your Call, Please Call, Will Call Again, URGENT!
    std::string time = "9:05 AM";
    std::string date = "03/07/2026";
    std::int16_t id = 2;
};
Bytes MessageFile(const std::vector<StoredMessage>& messages);

struct StoredUser {
    std::string name{};
    std::int16_t lastReadId = 1;
};
Bytes UserFile(const std::vector<StoredUser>& users);

// Runs a program and gives what it wrote to standard output; the test fails when it
// does not end with status 0.
QByteArray RunTool(const QString& program, const QStringList& arguments);

// The CSV rows as Python's csv module reads them.
std::vector<std::vector<std::string>> ParsedCsv(const std::filesystem::path& file);

// A PDF's text in reading order of its layout, one string per page.
std::vector<std::string> PdfPages(const std::filesystem::path& file);
// The page count the PDF's own catalogue gives.
int PdfPageCount(const std::filesystem::path& file);

// The text with every blank, tab and line break taken out: how slips' texts compare, since
// the layout wraps a line where it has to.
std::string WithoutBlanks(const std::string& text);

// The text a slip of the message holds, in order and without blanks.
std::string SlipText(const StoredMessage& message);

}  // namespace telvara::test
