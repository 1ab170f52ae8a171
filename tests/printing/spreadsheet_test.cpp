// The CSV export as LibreOffice Calc reads it: converted by the real program, headless, and
// its cells read back.
#include "message_export.h"
#include "printing_test_support.h"
#include "temp_folder.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara::test {
namespace {

// Accents, a euro sign and curly quotes (Windows-1252), telephone numbers after their +,
// formulas at the start of a cell or after blanks, and flags another program may have
// written.
const std::vector<StoredMessage> kMessages{
    {.forUser = "Ann", .callerName = "\xC9mile Zola", .phone = "+44 20 7946 095",
     .text = "=HYPERLINK(\"http://x.in\";\"Hi\")", .postedBy = "\xA0=1+1", .flags = {1, 0, -1, 32767},
     .time = "9:05 AM", .date = "03/07/2026", .id = 2},
    {.forUser = "Ann", .callerName = " =1+1", .phone = "+1 (212) 555-01", .text = "Caf\xE9 \x80 5 \x93quoted\x94",
     .postedBy = "@SUM(1;2)", .flags = {0, 1, 0, 0}, .time = "9:10 AM", .date = "03/07/2026", .id = 3},
    {.forUser = "Ann", .callerName = "-2+3", .phone = "555-0134", .text = "=1+1", .postedBy = "Zo\xEB",
     .flags = {0, 0, 1, 1}, .time = "9:15 AM", .date = "03/07/2026", .id = 4},
};

// The columns compared: every one but the time and date, which a spreadsheet turns into
// its own values.
const std::vector<std::size_t> kCompared{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};

// The import as a double click in Calc makes it with the character set taken from the
// desktop's UTF-8 locale, and with the character set chosen by hand.
struct Import {
    const char* name;
    const char* filter;
};

class CalcReadsTheExport : public testing::TestWithParam<Import> {};

TEST_P(CalcReadsTheExport, EveryCellAsTheFileHoldsIt)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        GTEST_SKIP() << "LibreOffice Calc is not installed (package libreoffice-calc or libreoffice-calc-nogui)";
    }
    TempFolder folder;
    WriteFileBytes(folder.Path() / "user.dat", UserFile({{"Ann", 2}}));
    WriteFileBytes(folder.Path() / "message.dat", MessageFile(kMessages));
    ExportRequest request;
    request.output = QStringLiteral("messages.csv");
    ASSERT_EQ(RunExport(request), 0);

    QProcess calc;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    calc.setProcessEnvironment(environment);
    calc.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
    calc.start(soffice, {"-env:UserInstallation=file://" + QString::fromStdString((folder.Path() / "profile").string()),
                         QStringLiteral("--headless"), QStringLiteral("--infilter=") + GetParam().filter,
                         QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                         QStringLiteral("--outdir"), QStringLiteral("calc"), QStringLiteral("messages.csv")});
    ASSERT_TRUE(calc.waitForFinished(180000)) << "soffice did not finish";
    ASSERT_EQ(calc.exitCode(), 0) << calc.readAllStandardError().toStdString();

    const std::vector<std::vector<std::string>> ours = ParsedCsv(folder.Path() / "messages.csv");
    const std::vector<std::vector<std::string>> cells = ParsedCsv(folder.Path() / "calc/messages.csv");
    ASSERT_EQ(cells.size(), ours.size());
    for (std::size_t row = 0; row < ours.size(); ++row) {
        ASSERT_EQ(cells[row].size(), 13u) << "row " << row;
        for (const std::size_t column : kCompared) {
            EXPECT_EQ(cells[row][column], ours[row][column]) << "row " << row << ", column " << ours[0][column];
        }
    }
    // The byte order mark is no part of the first cell; the accents are whole; the numbers
    // after their + have no apostrophe; the formulas stayed text, each with its apostrophe.
    EXPECT_EQ(cells[0][0], "id");
    EXPECT_EQ(cells[1][2], "\xC3\x89mile Zola");
    EXPECT_EQ(cells[2][8], "Caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_EQ(cells[1][3], "+44 20 7946 095");
    EXPECT_EQ(cells[2][3], "+1 (212) 555-01");
    EXPECT_EQ(cells[1][8], "'=HYPERLINK(\"http://x.in\";\"Hi\")");
    EXPECT_EQ(cells[1][9], "'\xC2\xA0=1+1");
    EXPECT_EQ(cells[2][2], "' =1+1");
    EXPECT_EQ(cells[3][8], "'=1+1");
    EXPECT_EQ(cells[1][6], "-1");
    EXPECT_EQ(cells[1][7], "32767");
}

INSTANTIATE_TEST_SUITE_P(Imports, CalcReadsTheExport,
                         testing::Values(Import{"CharacterSetOfTheDesktop", "CSV:44,34,SYSTEM"},
                                         Import{"Utf8ChosenByHand", "CSV:44,34,76"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvara::test
