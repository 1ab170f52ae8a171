/*
 * Pastes texts, most of them about a megabyte long, into the edits of a test dialog and checks
 * what is left after the size limit and the character filter. Each test binds a ui::Edit with a
 * text size N, which leaves room for N - 1 bytes, focuses the control, pastes with Ctrl+V and
 * reads the result with GetText. The read size is larger than the limit or equal to N, so the cut
 * seen is the one made by the box.
 */
#include "controls.h"
#include "dialog_driver.h"
#include "dialog_probe.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace telvara::test {
namespace {

constexpr int kLineEdit = 205;
constexpr int kMultiLineEdit = 206;
constexpr qsizetype kMegabyte = 1 << 20;

// A text of at least the size made of the piece over and over.
QString Repeated(const QString& piece, qsizetype size)
{
    // Rounds the count up so the text is not shorter than asked: a piece of 4 for size 10 gives
    // (10 + 3) / 4 = 3 pieces, 12 characters. The piece must not be empty, as its size is the
    // divisor.
    return piece.repeated((size + piece.size() - 1) / piece.size());
}

class LargePaste : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ShowActive(&dialog)); }

    template <class W>
    W* Focused(int id)
    {
        W* widget = ControlOf<W>(dialog, id);
        widget->setFocus();
        return widget;
    }

    static void Paste(QWidget* widget, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        // Confirms that the clipboard took the whole text. A failure here leaves only this helper,
        // and the calling test runs on.
        ASSERT_EQ(QApplication::clipboard()->text().size(), text.size());
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    }

    ProbeDialog dialog{"test_controls"};
};

struct LineBreakCase {
    const char* name;
    const char* lineBreak;
};

void PrintTo(const LineBreakCase& c, std::ostream* out)
{
    *out << c.name;
}

class LargePasteOfLines : public LargePaste, public ::testing::WithParamInterface<LineBreakCase> {};

TEST_P(LargePasteOfLines, KeepsTheLinesThatFitTheMessageBox)
{
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    // The expected text is the same for the three kinds of line break, because GetText gives each
    // as CR LF.
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog.") + GetParam().lineBreak;
    Paste(Focused<QPlainTextEdit>(kMultiLineEdit), Repeated(line, kMegabyte));

    // Five lines of 44 characters and CR LF, then 24 characters: 254 bytes.
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        expected += "The quick brown fox jumps over the lazy dog.\r\n";
    }
    expected += "The quick brown fox jump";
    EXPECT_EQ(edit.GetText(256), expected);
}

INSTANTIATE_TEST_SUITE_P(LineBreaks, LargePasteOfLines,
                         ::testing::Values(LineBreakCase{"LineFeed", "\n"}, LineBreakCase{"CrLf", "\r\n"},
                                           LineBreakCase{"CarriageReturn", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LargePaste, CharactersTheBoxCannotHoldTakeNoRoom)
{
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    Paste(widget, Repeated(QStringLiteral(u"\u0142"), kMegabyte) + "end");
    EXPECT_EQ(edit.GetText(256), "end");

    widget->clear();
    // One piece is four UTF-16 units, of which only the "a" has a byte. The 262144 copies leave
    // that many letters, cut to 254.
    Paste(widget, Repeated(QStringLiteral(u"\u4E2Da\U0001F600"), kMegabyte));
    EXPECT_EQ(edit.GetText(256), std::string(254, 'a'));
}

TEST_F(LargePaste, IsCutToWhatASingleLineBoxTakes)
{
    ui::Edit edit(dialog, kLineEdit, 35);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    QTest::keyClicks(widget, "ab");
    Paste(widget, Repeated("0123456789", kMegabyte));
    // The box takes 34 characters and two are typed already, so 32 digits of the paste fit.
    EXPECT_EQ(edit.GetText(36), "ab" + std::string("01234567890123456789012345678901"));
}

TEST_F(LargePaste, OverASelectionAcrossALineBreakGetsTheSelectionsRoom)
{
    ui::Edit edit(dialog, kMultiLineEdit, 8);  // 7 bytes
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    QTest::keyClicks(widget, "ab");
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, "cd");
    ASSERT_EQ(edit.GetText(8), "ab\r\ncd");

    // "b", the line break and "c": four of the six bytes.
    QTextCursor cursor = widget->textCursor();
    // The document counts a line break as one position, so 1 to 4 spans "b", the break and "c".
    // What stays is "a" and "d", two bytes, so five of the seven are free: "vwxyz" goes in and "0"
    // is dropped.
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    widget->setTextCursor(cursor);
    Paste(widget, "vwxyz0");
    EXPECT_EQ(edit.GetText(8), "avwxyzd");
}

}  // namespace
}  // namespace telvara::test
