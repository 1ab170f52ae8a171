/*
 * Checks that text from a stored record passes through an edit unchanged unless the user edits it,
 * and what typing does to it when the user does. RecordEditDialog fills its edits from two records
 * in SetUp and writes both back on OK; the round-trip tests compare the bytes of the whole record
 * before and after. The typing tests put stored text into an edit with SetText, then type or paste
 * at the cursor and read the result with GetText. Stored text may hold characters the typing
 * filter refuses and may be one longer than the typing limit, which applies only to what is added.
 */
#include "controls.h"
#include "cp1252.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"
#include "file_bytes.h"
#include "records.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace telvara::test {
namespace {

constexpr int kLineEdit = 205;
constexpr int kMultiLineEdit = 206;
constexpr int kUpperCaseEdit = 207;

// Text sizes as the dialogs bind them: a name box takes 34 typed characters while the
// name field holds 35; the message box takes 254 bytes while the text field holds 255.
constexpr int kNameBoxSize = 35;
constexpr int kTextBoxSize = 255;

// The two ways of putting stored text into an edit. The round-trip cases run with both, as either
// must keep the bytes.
enum class Fill { SetText, InsertIntoEmpty };

// A dialog of the kind that edits a stored record: it shows a user's name in a single-line
// edit and a message's text in the multi-line one, and writes both back on OK.
class RecordEditDialog : public ui::Dialog {
public:
    // The dialog keeps references to the records, so both must outlive it. The base class is built
    // first, so the controls exist by the time name_ and text_ bind to them.
    RecordEditDialog(UserRecord& user, MessageRecord& message, Fill fill, int nameId)
        : ui::Dialog("test_controls"), user_(user), message_(message), fill_(fill),
          name_(*this, nameId, kNameBoxSize), text_(*this, kMultiLineEdit, kTextBoxSize)
    {
        // This handler takes the place of the default close, so it has to close the dialog itself.
        // It reads with the width of the record field and not the box size; otherwise a name of 35
        // characters would lose its last one in a box that takes 34.
        OnCommand(ui::kIdOk, [this] {
            user_.SetName(name_.GetText(UserRecord::kNameWidth));
            message_.SetText(text_.GetText(MessageRecord::kTextWidth));
            CloseWindow(ui::kIdOk);
        });
    }

protected:
    void SetUp() override
    {
        if (fill_ == Fill::SetText) {
            name_.SetText(user_.Name());
            text_.SetText(message_.Text());
        } else {
            // Both edits are still empty at this point, so inserting gives the same text as
            // setting it.
            name_.Insert(user_.Name());
            text_.Insert(message_.Text());
        }
    }

private:
    UserRecord& user_;
    MessageRecord& message_;
    Fill fill_;
    ui::Edit name_;
    ui::Edit text_;
};

Bytes BytesOf(const auto& record)
{
    // Makes a copy, so the bytes taken before the dialog opens stay as they were when the record
    // is written again.
    return Bytes(record.Bytes().begin(), record.Bytes().end());
}

std::string Repeat(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Every byte but the terminator, in order: it holds lone CR and LF, tab, ESC, DEL and the
// five bytes Windows-1252 leaves undefined.
std::string EveryByte()
{
    // The values 1 to 255 make 255 bytes, just what the text field holds. The counter is an int
    // because an 8-bit one could not reach 256 and end the loop.
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

struct StoredCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << c.name;
}

const char* FillName(Fill fill)
{
    // The result becomes part of a test name, where only letters, digits and underscores may
    // stand.
    return fill == Fill::SetText ? "SetText" : "InsertIntoEmpty";
}

void PrintTo(Fill fill, std::ostream* out)
{
    *out << FillName(fill);
}

// Opens the dialog on the records, presses OK at once, and returns what it wrote back.
void RoundTrip(UserRecord& user, MessageRecord& message, Fill fill, int nameId)
{
    // The dialog deletes itself after OK, so it is held by a QPointer and not a plain pointer.
    QPointer<RecordEditDialog> dialog = ui::OpenDialog<RecordEditDialog>(user, message, fill, nameId);
    Click(*dialog, ui::kIdOk);
    Settle();
    EXPECT_TRUE(dialog.isNull()) << "OK did not close the dialog";
    // Does nothing after a normal close, when the pointer is null. If OK failed to close the
    // dialog, this removes it before the caller's records, to which it holds references, go out of
    // scope.
    delete dialog.data();
}

class StoredName : public ::testing::TestWithParam<std::tuple<Fill, int, StoredCase>> {};

TEST_P(StoredName, IsShownAsStoredAndWrittenBackByteForByte)
{
    const auto& [fill, nameId, c] = GetParam();
    UserRecord user;
    user.SetName(c.bytes);
    // Gives another field a value of its own, so the comparison of whole records would also notice
    // damage outside the name.
    user.SetLastReadId(7);
    // Stops a case that the record itself cut short: the round trip would then prove nothing about
    // the edit.
    ASSERT_EQ(user.Name(), c.bytes) << "the case does not fit the name field";
    const Bytes before = BytesOf(user);
    MessageRecord message;

    QPointer<RecordEditDialog> dialog = ui::OpenDialog<RecordEditDialog>(user, message, fill, nameId);
    // Holds for the upper-case edit too: a stored "ann lee" is shown in lower case, as only typed
    // or pasted text is capitalised.
    EXPECT_EQ(ControlOf<QLineEdit>(*dialog, nameId)->text(), ui::FromCp1252(c.bytes));
    Click(*dialog, ui::kIdOk);
    Settle();
    delete dialog.data();

    EXPECT_EQ(BytesOf(user), before);
}

// Two ways to fill, two boxes and nine names make 36 tests. Some literals are split, as in "\x1B"
// "ATDT", because a hex escape takes in every hex digit that follows it and would swallow the "A".
INSTANTIATE_TEST_SUITE_P(
    Names, StoredName,
    ::testing::Combine(
        ::testing::Values(Fill::SetText, Fill::InsertIntoEmpty), ::testing::Values(kLineEdit, kUpperCaseEdit),
        ::testing::Values(StoredCase{"Tab", "Ann\tLee"}, StoredCase{"Escape", "\x1B" "ATDT"},
                          StoredCase{"UndefinedBytes", "\x81\x8D\x8F\x90\x9D"},
                          StoredCase{"ControlsAndDelete", "a\x01\x02\x1F\x7F" "b"},
                          StoredCase{"NoBreakSpace", "Ann\xA0Lee"},
                          StoredCase{"LineBreaks", "a\r\nb\rc\nd"},
                          StoredCase{"LowerCase", "ann lee"},
                          // One more than the box takes, as the field holds it.
                          StoredCase{"ThirtyFiveCharacters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"},
                          StoredCase{"ThirtyFiveWithTabAndEscape", "Alexandra\tCatherine\x1BMontgomery-Smyt"})),
    [](const auto& info) {
        // The box goes into the name because test names must be unique within the suite, and the
        // same case runs in both boxes.
        const std::string box = std::get<1>(info.param) == kUpperCaseEdit ? "_UpperCaseBox_" : "_";
        return FillName(std::get<0>(info.param)) + box + std::get<2>(info.param).name;
    });

class StoredText : public ::testing::TestWithParam<std::tuple<Fill, StoredCase>> {};

TEST_P(StoredText, IsWrittenBackByteForByte)
{
    const auto& [fill, c] = GetParam();
    MessageRecord message;
    message.SetText(c.bytes);
    message.SetMessageId(12);
    ASSERT_EQ(message.Text(), c.bytes) << "the case does not fit the text field";
    const Bytes before = BytesOf(message);
    // Left without a name: the dialog edits two records, but only the message matters here.
    UserRecord user;

    RoundTrip(user, message, fill, kLineEdit);

    EXPECT_EQ(BytesOf(message), before);
}

// Two ways to fill and eleven texts make 22 tests. The long ones fill the field exactly: 63 * 4 +
// 3 = 255 bytes, and 19 lines of 13 bytes plus 8 make 255 as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredText,
    ::testing::Combine(
        ::testing::Values(Fill::SetText, Fill::InsertIntoEmpty),
        ::testing::Values(StoredCase{"Tab", "Call\tback"}, StoredCase{"Escape", "\x1B[1mbold"},
                          StoredCase{"UndefinedBytes", "\x81\x8D\x8F\x90\x9D"},
                          StoredCase{"NoBreakSpace", "5\xA0pm"},
                          StoredCase{"CrLfLines", "one\r\ntwo\r\n\r\nfour\r\n"},
                          StoredCase{"LoneLineFeeds", "one\ntwo\n"}, StoredCase{"LoneCarriageReturns", "one\rtwo"},
                          StoredCase{"MixedBreaks", "a\r\nb\nc\rd\n\re"},
                          // One more byte than the box takes, as the field holds it.
                          StoredCase{"TwoHundredFiftyFiveBytes", Repeat("abcd", 63) + "xyz"},
                          StoredCase{"TwoHundredFiftyFiveBytesOfLines", Repeat("Line\tof ten\r\n", 19) + "last one"},
                          StoredCase{"EveryByte", EveryByte()})),
    [](const auto& info) {
        return FillName(std::get<0>(info.param)) + std::string("_") + std::get<1>(info.param).name;
    });

TEST(StoredText, ShowsItsLinesAsLines)
{
    ui::Dialog dialog("test_controls");
    ui::Edit edit(dialog, kMultiLineEdit, kTextBoxSize);
    edit.SetText("one\r\ntwo\nthree\rfour\tand\xA0" "five");
    auto* widget = ControlOf<QPlainTextEdit>(dialog, kMultiLineEdit);
    // CR LF, a lone LF and a lone CR each count as one break, so three breaks give four blocks.
    // The last one has number 3, as blocks count from zero.
    EXPECT_EQ(widget->blockCount(), 4);
    EXPECT_EQ(widget->document()->findBlockByNumber(3).text(), QStringLiteral(u"four\tand\u00A0five"));
}

// Typing into an edit whose text came from a file.
class TypingOverStoredText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ShowActive(&dialog)); }

    QLineEdit* Line()
    {
        auto* widget = ControlOf<QLineEdit>(dialog, kLineEdit);
        widget->setFocus();
        // Moves the cursor behind the stored text without selecting it, so what is typed next is
        // added and replaces nothing.
        widget->end(false);
        return widget;
    }

    QPlainTextEdit* Lines()
    {
        auto* widget = ControlOf<QPlainTextEdit>(dialog, kMultiLineEdit);
        widget->setFocus();
        widget->moveCursor(QTextCursor::End);
        return widget;
    }

    static void Paste(QWidget* widget, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    }

    ProbeDialog dialog{"test_controls"};
};

TEST_F(TypingOverStoredText, TheFilterJudgesOnlyTheTypedCharacters)
{
    // The limit is 14 characters and the result has 8, so the refused letter is missing because of
    // the filter and not for want of room.
    ui::Edit line(dialog, kLineEdit, 15);
    line.SetText("AT\tD\x1B");
    TypeText(Line(), QStringLiteral(u"T9\u0142,"));
    EXPECT_EQ(line.GetText(16), "AT\tD\x1BT9,");

    ui::Edit lines(dialog, kMultiLineEdit, kTextBoxSize);
    lines.SetText("Call\tback\x81");
    TypeText(Lines(), QStringLiteral(u"!\u4E2D?"));
    EXPECT_EQ(lines.GetText(256), "Call\tback\x81!?");
}

TEST_F(TypingOverStoredText, AnUpperCaseEditCapitalisesOnlyWhatIsTyped)
{
    ui::Edit edit(dialog, kUpperCaseEdit, kNameBoxSize);
    edit.SetText("ann");
    auto* widget = ControlOf<QLineEdit>(dialog, kUpperCaseEdit);
    widget->setFocus();
    widget->end(false);
    TypeText(widget, "e");
    EXPECT_EQ(edit.GetText(36), "annE");
}

// A stored text longer than the box takes keeps its length but cannot grow; once the user
// shortens it, it can grow back only up to the typing limit.
TEST_F(TypingOverStoredText, ASingleLineTextOverTheLimitIsKeptButDoesNotGrow)
{
    const std::string stored = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";  // 35 in a box of 34
    ui::Edit edit(dialog, kLineEdit, kNameBoxSize);
    edit.SetText(stored);
    QLineEdit* widget = Line();

    TypeText(widget, "x");
    Paste(widget, "yz");
    EXPECT_EQ(edit.GetText(36), stored);

    // Replacing three characters with one brings the text from 35 to 33, one below the limit. Of
    // the paste that follows only "b" fits, and then the box is full again.
    widget->setSelection(0, 3);
    TypeText(widget, "a");
    EXPECT_EQ(edit.GetText(36), "aDEFGHIJKLMNOPQRSTUVWXYZ012345678") << "replacing a selection";
    widget->end(false);
    Paste(widget, "bcdef");
    EXPECT_EQ(edit.GetText(36), "aDEFGHIJKLMNOPQRSTUVWXYZ012345678b") << "up to the 34 the box takes";
    TypeText(widget, "g");
    EXPECT_EQ(edit.GetText(36), "aDEFGHIJKLMNOPQRSTUVWXYZ012345678b");
}

TEST_F(TypingOverStoredText, AMultiLineTextOverTheLimitIsKeptButDoesNotGrow)
{
    const std::string stored = std::string(250, 'm') + "\r\nabc";  // 255 bytes in a box of 254
    ui::Edit edit(dialog, kMultiLineEdit, kTextBoxSize);
    edit.SetText(stored);
    QPlainTextEdit* widget = Lines();

    TypeText(widget, "x");
    // Enter must be refused as well: a line break would add two bytes to a text already over the
    // limit.
    QTest::keyClick(widget, Qt::Key_Return);
    Paste(widget, "yz");
    EXPECT_EQ(edit.GetText(256), stored);

    // Removing the "c" leaves 250 + 2 + 2 = 254 bytes. That is exactly the limit, so the "q" typed
    // next still finds no room.
    QTest::keyClick(widget, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetText(256), std::string(250, 'm') + "\r\nab");
    TypeText(widget, "q");
    EXPECT_EQ(edit.GetText(256), std::string(250, 'm') + "\r\nab") << "254 bytes are all the box takes";

    // A paste over a selection takes the selection's room.
    QTextCursor cursor = widget->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    widget->setTextCursor(cursor);
    // The selection covers four of the 254 bytes, so four of the six pasted characters fit and 246
    // of the "m" remain.
    Paste(widget, "123456");
    EXPECT_EQ(edit.GetText(256), "1234" + std::string(246, 'm') + "\r\nab");
}

TEST_F(TypingOverStoredText, AnEditedMultiLineTextBreaksItsLinesWithCrLf)
{
    ui::Edit edit(dialog, kMultiLineEdit, kTextBoxSize);
    edit.SetText("one\ntwo\rthree");
    // One added character is enough to change the breaks: the edited text is written anew from its
    // lines, and the lone LF and CR both come back as CR LF.
    TypeText(Lines(), "!");
    EXPECT_EQ(edit.GetText(256), "one\r\ntwo\r\nthree!");
}

TEST_F(TypingOverStoredText, ATextTypedBackToWhatWasStoredGivesTheStoredBytes)
{
    ui::Edit edit(dialog, kMultiLineEdit, kTextBoxSize);
    edit.SetText("one\ntwo");
    QPlainTextEdit* widget = Lines();
    TypeText(widget, "x");
    QTest::keyClick(widget, Qt::Key_Backspace);
    // Once the text matches the stored one again, the lone LF comes back and not a CR LF. Having
    // been edited in between does not count.
    EXPECT_EQ(edit.GetText(256), "one\ntwo");
}

}  // namespace
}  // namespace telvara::test
