/*
 * Checks message slips by painting them and reading the result back. Stored messages are packed
 * into records with the byte layout of message.dat, painted into a PDF in a temporary folder, and
 * the text that pdftotext finds on each page is compared with SlipText, blanks left out on both
 * sides. One parameterised suite covers how messages spread over pages; the other uses texts that
 * fill their fields, and also draws into a picture to look for ink beyond the given rectangle.
 * Font sizes and exact positions are not compared.
 */
#include "case_name.h"
#include "message_slip.h"
#include "printing_test_support.h"
#include "temp_folder.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara::test {
namespace {

// Packs the message with MessageFile and copies the 416 bytes over the record, so the painter gets
// its fields in stored form, Windows-1252 texts included.
MessageRecord Record(const StoredMessage& message)
{
    MessageRecord record;
    const Bytes bytes = MessageFile({message});
    std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
    return record;
}

// 254 characters of words, the longest text the entry dialog takes.
std::string LongText()
{
    std::string text;
    // Each round adds 26 characters: nine rounds give 234, the tenth gives 260, and the cut to 254
    // then ends the text inside "warehouse".
    while (text.size() < 240) {
        text += "Please ring the warehouse ";
    }
    return text.substr(0, 254);
}

// Messages that differ in every field, with texts in Windows-1252 beyond ASCII.
std::vector<StoredMessage> Messages(int count)
{
    std::vector<StoredMessage> messages;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 2);
        // The literal is split after \x80 because a hex escape swallows the hex digits that follow
        // it, and "5" is one. For i = 0 the flags are {0, 1, 1, 0}, the id is 2 and the text has a
        // line break; for i = 1 they are {1, 0, 0, 1}, with id 3 and the long text.
        messages.push_back({.forUser = "Ann" + n, .callerName = "Caf\xE9 Owner " + n, .phone = "555-01" + n,
                            .text = i % 2 == 0 ? "Call about the \x80" "5 order " + n + "\r\nSecond line"
                                               : LongText(),
                            .postedBy = "Cy" + n,
                            .flags = {static_cast<std::int16_t>(i % 2), static_cast<std::int16_t>((i + 1) % 2),
                                      static_cast<std::int16_t>(i % 3 == 0), static_cast<std::int16_t>(i % 2)},
                            .time = n + ":05 PM", .date = "03/0" + std::to_string(i % 9 + 1) + "/2026",
                            .id = static_cast<std::int16_t>(i + 2)});
    }
    return messages;
}

void WritePdf(const std::filesystem::path& file, const std::vector<StoredMessage>& messages)
{
    std::vector<MessageRecord> records;
    for (const StoredMessage& message : messages) {
        records.push_back(Record(message));
    }
    // The writer is destroyed on return, so the PDF is finished before a caller reads it.
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_TRUE(PaintSlips(writer, records));
}

struct PagesCase {
    const char* name;
    int messages;
    int pages;
};

class SlipPages : public testing::TestWithParam<PagesCase> {};

TEST_P(SlipPages, TwoSlipsToAPageEachHoldingEveryFieldInOrder)
{
    const TempFolder folder;
    const std::vector<StoredMessage> messages = Messages(GetParam().messages);
    WritePdf(folder.Path() / "slips.pdf", messages);

    EXPECT_EQ(PdfPageCount(folder.Path() / "slips.pdf"), GetParam().pages);
    const std::vector<std::string> pages = PdfPages(folder.Path() / "slips.pdf");
    // Has to stop the test on a mismatch, since the loop below indexes pages by the expected
    // count.
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(GetParam().pages));
    for (int page = 0; page < GetParam().pages; ++page) {
        std::string expected;
        // The bound matters for odd counts: with three messages the second page takes i = 2 alone,
        // as min(4, 3) is 3.
        for (int i = 2 * page; i < std::min(2 * page + 2, GetParam().messages); ++i) {
            expected += SlipText(messages[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(WithoutBlanks(pages[static_cast<std::size_t>(page)]), expected) << "page " << page + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlipPages,
                         testing::Values(PagesCase{"OneSlip", 1, 1}, PagesCase{"TwoSlips", 2, 1},
                                         PagesCase{"ThreeSlips", 3, 2}, PagesCase{"FiveSlips", 5, 3}),
                         CaseName());

// Texts that push against the slip: they are set smaller, never cut, and stay in its half.
struct CrowdedCase {
    const char* name;
    StoredMessage message;
};

class CrowdedSlip : public testing::TestWithParam<CrowdedCase> {};

TEST_P(CrowdedSlip, StaysInsideItsRectangleAndLosesNoText)
{
    const StoredMessage& message = GetParam().message;
    const TempFolder folder;
    WritePdf(folder.Path() / "slip.pdf", {message});
    const std::vector<std::string> pages = PdfPages(folder.Path() / "slip.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(WithoutBlanks(pages[0]), SlipText(message));

    // Drawn into the middle of a white picture, nothing lands outside the rectangle.
    QImage picture(1000, 1400, QImage::Format_RGB32);
    // A new QImage has undefined pixels, which the count below would take for ink.
    picture.fill(Qt::white);
    picture.setDotsPerMeterX(3937);  // 100 dots per inch
    picture.setDotsPerMeterY(3937);
    const QRect area(100, 100, 760, 560);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&picture);
        DrawMessageSlip(painter, area, Record(message));
    }
    // The permitted area is the rectangle grown by two pixels on each side: x from 98 to 861 and y
    // from 98 to 661.
    const QRect outside = area.adjusted(-2, -2, 2, 2);
    int inked = 0;
    int strayed = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != qRgb(255, 255, 255)) {
                ++(outside.contains(x, y) ? inked : strayed);
            }
        }
    }
    // A slip that drew nothing would have no stray pixels either, so some ink is required.
    EXPECT_GT(inked, 0);
    EXPECT_EQ(strayed, 0);
}

std::string ManyLines()
{
    std::string text;
    // Each line takes four characters, as i % 10 keeps the number to one digit. The last round
    // starts at 248 and ends at 252, which makes 63 lines; dropping the final line break leaves
    // 250 characters.
    for (int i = 0; text.size() + 6 <= 254; ++i) {
        text += "L" + std::to_string(i % 10) + "\r\n";
    }
    return text.substr(0, text.size() - 2);
}

// The runs of W are as long as the field widths in MessageFile (256, 36, 16 and 11), so they leave
// no room for a terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrowdedSlip,
    testing::Values(CrowdedCase{"LongWords", {.forUser = "Ann", .callerName = "Sam", .phone = "1", .text = LongText()}},
                    CrowdedCase{"OneWordOfAFullField",
                                {.forUser = "Ann", .callerName = "Sam", .phone = "1", .text = std::string(256, 'W')}},
                    CrowdedCase{"ManyShortLines", {.forUser = "Ann", .callerName = "Sam", .phone = "1", .text = ManyLines()}},
                    CrowdedCase{"WidestNamesWithoutTerminators",
                                {.forUser = std::string(36, 'W'), .callerName = std::string(36, 'W'),
                                 .phone = std::string(16, 'W'), .text = "x", .postedBy = std::string(36, 'W'),
                                 .flags = {1, 1, 1, 1}, .time = std::string(11, 'W'), .date = std::string(11, 'W')}}),
    CaseName());

}  // namespace
}  // namespace telvara::test
