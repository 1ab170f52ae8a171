/*
 * Types, pastes and commits text into the edits of a test dialog and checks which characters they
 * accept, how many, and what bytes GetText returns. The fixture activates the dialog first, then a
 * test focuses a control and sends it input by keys, clipboard or input-method event. An edit
 * bound with text size N takes N - 1 bytes, a line break costing two. Characters without a
 * Windows-1252 byte are refused on each of these routes, and the upper-case edit capitalises what
 * comes in.
 */
#include "controls.h"
#include "cp1252.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace telvara::test {
namespace {

constexpr int kLineEdit = 205;
constexpr int kMultiLineEdit = 206;
constexpr int kUpperCaseEdit = 207;

// None of the three has a byte in Windows-1252. The last lies outside the 16-bit range, so it
// takes two QChars and tests that a surrogate pair is refused as a whole.
const QString kUnholdable[] = {QString::fromUtf8("\u0142"), QString::fromUtf8("\u4E2D"),
                               QString::fromUtf8("\U0001F600")};

// A character as a test case, named by its code point.
struct Unholdable {
    QString character;
};

std::string CodePoint(const Unholdable& c)
{
    // Gives the code point in decimal, so U+0142 becomes "U322"; a plus sign is not allowed in a
    // test name. toUcs4 joins a surrogate pair into one value. The string must not be empty.
    return "U" + std::to_string(c.character.toUcs4().at(0));
}

void PrintTo(const Unholdable& c, std::ostream* out)
{
    *out << CodePoint(c);
}

// The typing tests need the edit to hold the focus in the active window, as for a user.
class EditTyping : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ShowActive(&dialog)); }

    template <class W>
    W* Focused(int id)
    {
        W* widget = ControlOf<W>(dialog, id);
        widget->setFocus();
        return widget;
    }

    void Paste(QWidget* widget, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        // Makes sure the clipboard holds the text unchanged; otherwise a character lost there
        // would look like one refused by the edit.
        ASSERT_EQ(QApplication::clipboard()->text(), text);
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    }

    static void Commit(QWidget* widget, const QString& text)
    {
        // Sends the text as an input method does, without key events, so it reaches the widget by
        // another route than typing. sendEvent delivers at once and does not take ownership, so
        // the event can live on the stack.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(widget, &event);
    }

    ProbeDialog dialog{"test_controls"};
};

// Guards the helper: a plain field with no rules takes what the helper types, so the
// tests below see the dialog's edits refuse the characters, not the helper drop them.
TEST_F(EditTyping, TheTypingHelperDeliversCharactersBeyondLatin1)
{
    // Bound to no ui::Edit and not part of the template. It is destroyed at the end of the test,
    // before the dialog that is its parent.
    QLineEdit plain(&dialog);
    plain.show();
    plain.setFocus();
    for (const QString& c : kUnholdable) {
        plain.clear();
        TypeText(&plain, c);
        EXPECT_EQ(plain.text(), c);
    }
}

class EditLimit : public EditTyping, public ::testing::WithParamInterface<int> {};

TEST_P(EditLimit, AnEditBoundWithTextSizeNTakesAtMostNMinusOneTypedCharacters)
{
    const int size = GetParam();
    ui::Edit edit(dialog, kLineEdit, size);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    // Fifty digits exceed the largest limit tried, 35, so each size really cuts the text: size 2
    // keeps "0" and size 5 keeps "0123".
    const QString typed = QString("0123456789").repeated(5);
    QTest::keyClicks(widget, typed);
    EXPECT_EQ(widget->text(), typed.left(size - 1));
    EXPECT_EQ(edit.GetText(size), typed.left(size - 1).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditLimit, ::testing::Values(2, 5, 10, 15, 36));

TEST_F(EditTyping, TheTypingLimitCountsEightBitCharacters)
{
    ui::Edit edit(dialog, kLineEdit, 6);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    // Seven characters are typed into a box that takes five. Each counts as one, although in UTF-8
    // "é" needs two bytes and "€" three.
    TypeText(widget, QString::fromUtf8("éé€€éé€"));
    EXPECT_EQ(widget->text(), QString::fromUtf8("éé€€é"));
    EXPECT_EQ(edit.GetText(6), "\xE9\xE9\x80\x80\xE9");
}

TEST_F(EditTyping, PastingPastTheLimitKeepsWhatFits)
{
    ui::Edit edit(dialog, kLineEdit, 6);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    QTest::keyClicks(widget, "ab");
    Paste(widget, "cdefgh");
    // Two typed characters leave room for "cde". The read size of 50 is far above the limit, so
    // the cut was made by the paste and not by GetText.
    EXPECT_EQ(edit.GetText(50), "abcde");
}

TEST_F(EditTyping, AnEditBoundWithoutSizeHasNoSmallLimit)
{
    ui::Edit edit(dialog, kLineEdit);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    const QString typed = QString("x").repeated(300);
    QTest::keyClicks(widget, typed);
    EXPECT_EQ(widget->text(), typed);
}

TEST_F(EditTyping, AccentsAndTheEuroSignCanBeTypedAndReadBackAsTheirBytes)
{
    ui::Edit edit(dialog, kLineEdit, 36);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    TypeText(widget, QString::fromUtf8("René 5€ Œuvre"));
    EXPECT_EQ(widget->text(), QString::fromUtf8("René 5€ Œuvre"));
    EXPECT_EQ(edit.GetText(36), "Ren\xE9 5\x80 \x8Cuvre");
}

class UnholdableCharacters : public EditTyping, public ::testing::WithParamInterface<Unholdable> {
protected:
    const QString& Character() const { return GetParam().character; }
};

TEST_P(UnholdableCharacters, CannotBeTypedIntoASingleLineEdit)
{
    ui::Edit edit(dialog, kLineEdit, 36);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    // The letters on both sides show that only the character itself is dropped and that typing
    // goes on after it.
    TypeText(widget, "a" + Character() + "b");
    EXPECT_EQ(widget->text(), "ab");
    EXPECT_EQ(edit.GetText(36), "ab");
}

TEST_P(UnholdableCharacters, CannotBeTypedIntoAMultiLineEdit)
{
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    TypeText(widget, "a" + Character() + "b");
    EXPECT_EQ(widget->toPlainText(), "ab");
    EXPECT_EQ(edit.GetText(255), "ab");
}

TEST_P(UnholdableCharacters, CannotBeTypedIntoAnUpperCaseEdit)
{
    // No ui::Edit is bound here, so the refusal and the capitals come from the control alone and
    // need no text size.
    auto* widget = Focused<QLineEdit>(kUpperCaseEdit);
    TypeText(widget, "a" + Character() + "b");
    EXPECT_EQ(widget->text(), "AB");
}

TEST_P(UnholdableCharacters, CannotComeInThroughAnInputMethod)
{
    auto* line = Focused<QLineEdit>(kLineEdit);
    // A commit of a refused character must leave the field empty. The one after it shows that the
    // same route does deliver a character that has a byte.
    Commit(line, Character());
    EXPECT_TRUE(line->text().isEmpty());
    Commit(line, QString::fromUtf8("é"));
    EXPECT_EQ(line->text(), QString::fromUtf8("é"));

    auto* lines = Focused<QPlainTextEdit>(kMultiLineEdit);
    Commit(lines, Character());
    EXPECT_TRUE(lines->toPlainText().isEmpty());
    Commit(lines, QString::fromUtf8("€"));
    EXPECT_EQ(lines->toPlainText(), QString::fromUtf8("€"));
}

TEST_P(UnholdableCharacters, CannotBePastedIntoASingleLineEdit)
{
    ui::Edit edit(dialog, kLineEdit, 36);
    auto* widget = Focused<QLineEdit>(kLineEdit);
    QTest::keyClicks(widget, "x");
    Paste(widget, "a" + Character() + "b");
    // Only three things are fixed for a single line: the character does not get in, the text reads
    // back as shown, and the "x" typed before stays in front. Whether the rest of the paste is
    // kept is left open.
    EXPECT_FALSE(widget->text().contains(Character()));
    EXPECT_EQ(ui::FromCp1252(edit.GetText(36)), widget->text()) << "the field holds a character without a byte";
    EXPECT_TRUE(widget->text().startsWith("x"));
}

TEST_P(UnholdableCharacters, CannotBePastedIntoAMultiLineEditWhichKeepsTheRest)
{
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    // The pasted CR LF shows as a single "\n" in the widget and is read back as CR LF.
    Paste(widget, "a" + Character() + "b\r\nc");
    EXPECT_EQ(widget->toPlainText(), "ab\nc");
    EXPECT_EQ(edit.GetText(255), "ab\r\nc");
    widget->clear();
    // Now the clipboard holds nothing but the refused character, and paste() is called directly,
    // so the filter is also tested without the key press.
    QApplication::clipboard()->setText(Character());
    widget->paste();
    EXPECT_TRUE(widget->toPlainText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Characters, UnholdableCharacters,
                         ::testing::Values(Unholdable{kUnholdable[0]}, Unholdable{kUnholdable[1]},
                                           Unholdable{kUnholdable[2]}),
                         [](const auto& info) { return CodePoint(info.param); });

TEST_F(EditTyping, HoldableCharactersCanBePastedIntoEitherEdit)
{
    ui::Edit line(dialog, kLineEdit, 36);
    Paste(Focused<QLineEdit>(kLineEdit), QString::fromUtf8("Café €5"));
    // The literal is split before the "5" because a hex escape would take that digit in as part of
    // its value.
    EXPECT_EQ(line.GetText(36), "Caf\xE9 \x80" "5");
    ui::Edit lines(dialog, kMultiLineEdit, 255);
    Paste(Focused<QPlainTextEdit>(kMultiLineEdit), QString::fromUtf8("Café\n€5"));
    EXPECT_EQ(lines.GetText(255), "Caf\xE9\r\n\x80" "5");
}

TEST_F(EditTyping, ARefusedCharacterLeavesTheCursorWhereItWas)
{
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    QTest::keyClicks(widget, "ac");
    // Puts the cursor between "a" and "c". If the refused character moved it, the "b" would not
    // land between them.
    QTest::keyClick(widget, Qt::Key_Left);
    TypeText(widget, QString::fromUtf8("\u0142b"));
    EXPECT_EQ(widget->toPlainText(), "abc");
}

struct UpperCase {
    const char* typed;  // UTF-8
    const char* bytes;  // what GetText gives
};

void PrintTo(const UpperCase& c, std::ostream* out)
{
    *out << "typed \"" << c.typed << "\"";
}

class UpperCaseEdit : public EditTyping, public ::testing::WithParamInterface<UpperCase> {};

TEST_P(UpperCaseEdit, TurnsTypedLettersIntoCapitals)
{
    ui::Edit edit(dialog, kUpperCaseEdit, 36);
    auto* widget = Focused<QLineEdit>(kUpperCaseEdit);
    TypeText(widget, QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(edit.GetText(36), GetParam().bytes);
}

// Each letter must end up as one byte. The usual capital of "ß" is the two letters "SS", so it
// stays as it is, while "ÿ" changes because its capital has a byte.
INSTANTIATE_TEST_SUITE_P(
    Table, UpperCaseEdit,
    ::testing::Values(UpperCase{"abc", "ABC"}, UpperCase{"MiXeD 12-b", "MIXED 12-B"}, UpperCase{"é", "\xC9"},
                      UpperCase{"ÿ", "\x9F"},        // its capital Ÿ has a byte of its own
                      UpperCase{"šœž", "\x8A\x8C\x8E"},
                      UpperCase{"µ", "\xB5"},        // the capital is Greek: the letter stays
                      UpperCase{"ß", "\xDF"}));

TEST_F(EditTyping, UpperCaseEditCapitalisesWhatIsPasted)
{
    ui::Edit edit(dialog, kUpperCaseEdit, 36);
    // Pasting does not go through the key presses of single letters, so capitalising is checked on
    // this route separately.
    Paste(Focused<QLineEdit>(kUpperCaseEdit), QString::fromUtf8("café"));
    EXPECT_EQ(edit.GetText(36), "CAF\xC9");
}

TEST_F(EditTyping, AnOrdinaryEditKeepsLowerCase)
{
    ui::Edit edit(dialog, kLineEdit, 36);
    TypeText(Focused<QLineEdit>(kLineEdit), QString::fromUtf8("abé"));
    EXPECT_EQ(edit.GetText(36), "ab\xE9");
}

TEST_F(EditTyping, EnterInAMultiLineEditStartsANewLine)
{
    // With a recorder on OK, a press of the default button would show up in the list of commands.
    // Both Enter keys, main and keypad, are tried below.
    dialog.Record(ui::kIdOk);
    ui::Edit edit(dialog, kMultiLineEdit, 255);
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    QTest::keyClicks(widget, "one");
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, "two");
    QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(widget, "three");
    EXPECT_EQ(edit.GetText(255), "one\r\ntwo\r\nthree");
    EXPECT_TRUE(dialog.commands.empty()) << "Enter pressed the default button";
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(EditTyping, TheMultiLineLimitCountsALineBreakAsTwoBytes)
{
    ui::Edit edit(dialog, kMultiLineEdit, 6);  // 5 bytes
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    QTest::keyClicks(widget, "abc");
    QTest::keyClick(widget, Qt::Key_Return);
    // "abc" and the break use up 3 + 2 = 5 bytes, so the "d" finds no room although the widget
    // shows only four characters.
    QTest::keyClicks(widget, "d");
    EXPECT_EQ(widget->toPlainText(), "abc\n");
    EXPECT_EQ(edit.GetText(6), "abc\r\n");
}

TEST_F(EditTyping, ALineBreakThatWouldPassTheLimitIsRefused)
{
    ui::Edit edit(dialog, kMultiLineEdit, 6);  // 5 bytes
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    QTest::keyClicks(widget, "abcd");
    // Four bytes are used and a break needs two, so it is refused as a whole and not halved. The
    // one free byte then still takes the "e".
    QTest::keyClick(widget, Qt::Key_Return);
    EXPECT_EQ(widget->toPlainText(), "abcd");
    QTest::keyClicks(widget, "e");
    EXPECT_EQ(edit.GetText(6), "abcde");
    QTest::keyClicks(widget, "f");
    EXPECT_EQ(edit.GetText(6), "abcde");
}

TEST_F(EditTyping, TheMessageTextTakesAtMost254Bytes)
{
    ui::Dialog entry("dialog_2");
    // Activates the second dialog in place of the one from the fixture, so that its edit can hold
    // the focus.
    ASSERT_TRUE(ShowActive(&entry));
    ui::Edit text(entry, 107, 255);
    auto* widget = ControlOf<QPlainTextEdit>(entry, 107);
    widget->setFocus();
    QTest::keyClicks(widget, QString("m").repeated(250));
    QTest::keyClick(widget, Qt::Key_Return);
    // 250 letters and the break make 252 bytes, so "no" fits and "pq" does not.
    QTest::keyClicks(widget, "nopq");
    const std::string got = text.GetText(255);
    EXPECT_EQ(got, std::string(250, 'm') + "\r\nno");
    EXPECT_EQ(got.size(), 254u);
}

TEST_F(EditTyping, PastingIntoAMultiLineEditStopsAtTheLimit)
{
    ui::Edit edit(dialog, kMultiLineEdit, 8);  // 7 bytes
    auto* widget = Focused<QPlainTextEdit>(kMultiLineEdit);
    QTest::keyClicks(widget, "ab");
    // The "\n" of the paste costs two bytes like a typed one: "ab", "cd", the break and "e" make
    // seven.
    Paste(widget, "cd\nefgh");
    EXPECT_EQ(edit.GetText(8), "abcd\r\ne");
}

TEST_F(EditTyping, ReadOnlyEditTakesNoTyping)
{
    ui::Dialog entry("dialog_2");
    ASSERT_TRUE(ShowActive(&entry));
    ui::Edit time(entry, 166, 9);
    // Setting the text from code works although the user cannot type here. It has seven characters
    // and the size allows eight, so the typing is not refused for want of room alone.
    time.SetText("9:05 AM");
    auto* widget = ControlOf<QLineEdit>(entry, 166);
    widget->setFocus();
    QTest::keyClicks(widget, "xyz");
    EXPECT_EQ(time.GetText(9), "9:05 AM");
}

}  // namespace
}  // namespace telvara::test
