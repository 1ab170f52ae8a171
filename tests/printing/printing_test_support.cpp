/*
 * Builds the data files the printing tests start from and reads back what was produced.
 * MessageFile and UserFile lay records end to end, while PdfPages, PdfPageCount and ParsedCsv run
 * outside programs through RunTool and parse their standard output. SlipText gives the text a page
 * should then hold. RunTool reports trouble with EXPECT and carries on, so the parsers can be
 * handed empty or partial output.
 */
#include "printing_test_support.h"

#include "cp1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace telvara::test {

Bytes MessageFile(const std::vector<StoredMessage>& messages)
{
    Bytes file;
    for (const StoredMessage& m : messages) {
        // The order and widths here are the record's layout. The texts take 380 + 22 = 402 bytes
        // and the seven 16-bit integers 14, which gives the 416 checked below.
        const Bytes record = Concat({TextField(m.forUser, 36), TextField(m.callerName, 36), TextField(m.phone, 16),
                                     TextField(m.text, 256), TextField(m.postedBy, 36), Int16Field(m.flags[0]),
                                     Int16Field(m.flags[1]), Int16Field(m.flags[2]), Int16Field(m.flags[3]),
                                     Int16Field(0), TextField(m.time, 11), TextField(m.date, 11), Int16Field(0),
                                     Int16Field(m.id)});
        EXPECT_EQ(record.size(), 416u);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

Bytes UserFile(const std::vector<StoredUser>& users)
{
    Bytes file;
    for (const StoredUser& user : users) {
        const Bytes record = Concat({TextField(user.name, 36), Int16Field(user.lastReadId)});
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started fails here as well, as does one still running after 60
    // seconds.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

std::vector<std::vector<std::string>> ParsedCsv(const std::filesystem::path& file)
{
    const QByteArray json = RunTool(QStringLiteral(TELVARA_PYTHON3),
                                    {QStringLiteral(TELVARA_CSV_ROWS), QString::fromStdString(file.string())});
    std::vector<std::vector<std::string>> rows;
    // Output that is not valid JSON gives an empty array, and so no rows.
    for (const QJsonValue row : QJsonDocument::fromJson(json).array()) {
        std::vector<std::string>& fields = rows.emplace_back();
        for (const QJsonValue field : row.toArray()) {
            fields.push_back(field.toString().toStdString());
        }
    }
    return rows;
}

std::vector<std::string> PdfPages(const std::filesystem::path& file)
{
    const QByteArray text = RunTool(QStringLiteral(TELVARA_PDFTOTEXT),
                                    {QStringLiteral("-layout"), QString::fromStdString(file.string()), QStringLiteral("-")});
    std::vector<std::string> pages;
    // Two pages arrive as "a\fb\f" and split into "a", "b" and an empty piece. One empty piece is
    // dropped at the end, so a blank last page still counts.
    for (const QByteArray& page : text.split('\f')) {
        pages.push_back(page.toStdString());
    }
    // pdftotext ends the last page with a form feed too.
    if (!pages.empty() && pages.back().empty()) {
        pages.pop_back();
    }
    return pages;
}

int PdfPageCount(const std::filesystem::path& file)
{
    const QByteArray info = RunTool(QStringLiteral(TELVARA_PDFINFO), {QString::fromStdString(file.string())});
    for (const QByteArray& line : info.split('\n')) {
        // "Pages:" is six characters long, so "Pages:   3" leaves "   3", which is trimmed to 3.
        // Without such a line the result is -1, which no real count equals.
        if (line.startsWith("Pages:")) {
            return line.mid(6).trimmed().toInt();
        }
    }
    ADD_FAILURE() << "pdfinfo gave no page count";
    return -1;
}

std::string WithoutBlanks(const std::string& text)
{
    std::string kept;
    // Going byte by byte is fine for UTF-8, because the bytes of a multi-byte character are all
    // above 0x7F and are kept.
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            kept += c;
        }
    }
    return kept;
}

std::string SlipText(const StoredMessage& m)
{
    auto shown = [](const std::string& stored) { return ui::FromCp1252(stored).toStdString(); };
    // A ticked box reads as an X just before its label, and just the value 1 counts as ticked.
    // Flags {0, 1, 0, 1} give "ReturningYourCallXPleaseCallWillCallAgainXURGENT!".
    auto tick = [&m](std::size_t flag) { return m.flags[flag] == 1 ? std::string("X") : std::string(); };
    return WithoutBlanks("For:" + shown(m.forUser) + "Caller:" + shown(m.callerName) + "Number:" + shown(m.phone) +
                         tick(0) + "Returning Your Call" + tick(1) + "Please Call" + tick(2) + "Will Call Again" +
                         tick(3) + "URGENT!" + "Message:" + shown(m.text) + "Posted By:" + shown(m.postedBy) +
                         "Time:" + shown(m.time) + "Date:" + shown(m.date));
}

}  // namespace telvara::test
