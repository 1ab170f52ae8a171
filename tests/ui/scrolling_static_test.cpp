/*
 * Drives a multi-line static that gains a scroll bar once its text outgrows it, then checks the
 * tip a template gives a control. The fixture shows the dialog first and looks up the display
 * inside it afterwards, so its tests start with an active window. Text goes in and comes back
 * through the bound static, while scroll position, focus and palette are read from the widget
 * itself. A text that fits must leave the widget looking and behaving like a label; a longer one
 * must make it reachable by Tab.
 */
#include "controls.h"
#include "cp1252.h"
#include "dialog_probe.h"
#include "dialog_template.h"
#include "scrolling_static.h"
#include "widgets.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>

namespace telvara::test {
namespace {

constexpr int kBefore = 301;
constexpr int kScrolling = 302;
constexpr int kPlain = 303;
constexpr int kAfter = 304;
constexpr int kPicture = 305;

// More lines than the display's height shows.
std::string LongText()
{
    std::string text;
    // Twelve numbered lines plus an unterminated last one give 13 blocks, the count the round-trip
    // test expects, so a change to this loop changes that number too.
    for (int line = 1; line <= 12; ++line) {
        text += "Line " + std::to_string(line) + "\r\n";
    }
    return text + "Last line";
}

class ScrollingDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running while display is still null. The
        // window has to be active because the tests read QApplication::focusWidget().
        ASSERT_TRUE(ShowActive(&dialog));
        display = ControlOf<ui::ScrollingStatic>(dialog, kScrolling);
    }

    void Show(const std::string& text)
    {
        bound.SetText(text);
        // Lets events posted by the change run, so that layout work is done before a test reads
        // the scroll bar.
        QApplication::processEvents();
    }

    int Top() const { return display->verticalScrollBar()->value(); }

    // Declared before bound, which is constructed from it; members are destroyed in reverse order,
    // so bound also goes first.
    ProbeDialog dialog{"test_display"};
    ui::Static bound{dialog, kScrolling};
    ui::ScrollingStatic* display = nullptr;
};

TEST_F(ScrollingDisplay, ATemplateStaticMarkedVscrollIsBuiltAsTheScrollingDisplay)
{
    const ui::DialogTemplate parsed = ui::LoadDialogTemplate("test_display");
    // Index 1 is the control's place in the template's list, not its id, so reordering that
    // template breaks this check.
    EXPECT_TRUE(parsed.controls[1].verticalScroll);
    EXPECT_NE(qobject_cast<QLabel*>(dialog.ControlWidget(kPlain)), nullptr);
    EXPECT_TRUE(display->isReadOnly());
    EXPECT_EQ(display->frameShape(), QFrame::Box);
    EXPECT_EQ(display->frameShadow(), QFrame::Plain);
}

TEST_F(ScrollingDisplay, ShowsTheBytesWholeWithCrLfAsLineBreaksAndGivesThemBack)
{
    const std::string stored = LongText() + " \x81\t\xA0\x1B";
    Show(stored);
    EXPECT_EQ(bound.GetText(300), stored);
    // The limit counts one place more than the text returned: 5 gives the four characters of
    // "Line", although the stored text goes on with " 1". The 300 above is well over the 113 bytes
    // stored.
    EXPECT_EQ(bound.GetText(5), "Line");
    // Every character shown as stored (toPlainText would turn the no-break space into a
    // space), each CR LF as a line break.
    QString lines = ui::FromCp1252(stored);
    // The raw text separates blocks with a paragraph separator; both sides are brought to a plain
    // line feed before they are compared.
    EXPECT_EQ(display->document()->toRawText().replace(QChar::ParagraphSeparator, '\n').toStdU16String(),
              lines.replace("\r\n", "\n").toStdU16String());
    EXPECT_EQ(display->document()->blockCount(), 13);
    bound.Clear();
    EXPECT_EQ(bound.GetText(300), "");
    EXPECT_TRUE(display->toPlainText().isEmpty());
}

TEST_F(ScrollingDisplay, AShortTextShowsNoScrollBarAndTakesNoFocus)
{
    Show("Call back");
    EXPECT_FALSE(display->Scrolls());
    EXPECT_FALSE(display->verticalScrollBar()->isVisible());
    EXPECT_EQ(display->focusPolicy(), Qt::NoFocus);
    // Tab goes from the button before it straight to the one after.
    dialog.ControlWidget(kBefore)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.ControlWidget(kAfter));
}

TEST_F(ScrollingDisplay, ALongTextScrollsWithTheKeyboardOnceTabbedTo)
{
    Show(LongText());
    ASSERT_TRUE(display->Scrolls());
    EXPECT_TRUE(display->verticalScrollBar()->isVisible());
    dialog.ControlWidget(kBefore)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Fatal, because the keys below are sent to the display by name, not to whichever widget has
    // the focus.
    ASSERT_EQ(QApplication::focusWidget(), display);
    // With no cursor to show, the frame takes the highlight colour while it has the focus.
    EXPECT_EQ(display->palette().color(QPalette::WindowText), display->palette().color(QPalette::Highlight));
    EXPECT_EQ(Top(), 0);
    QTest::keyClick(display, Qt::Key_Down);
    EXPECT_EQ(Top(), 1);
    QTest::keyClick(display, Qt::Key_PageDown);
    EXPECT_GT(Top(), 1);
    QTest::keyClick(display, Qt::Key_End);
    EXPECT_EQ(Top(), display->verticalScrollBar()->maximum());
    QTest::keyClick(display, Qt::Key_Up);
    EXPECT_EQ(Top(), display->verticalScrollBar()->maximum() - 1);
    QTest::keyClick(display, Qt::Key_Home);
    EXPECT_EQ(Top(), 0);
    // Typing and deleting change nothing.
    QTest::keyClicks(display, "typed");
    QTest::keyClick(display, Qt::Key_Backspace);
    QTest::keyClick(display, Qt::Key_Delete);
    EXPECT_EQ(bound.GetText(300), LongText());
    // Tab moves on.
    QTest::keyClick(display, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.ControlWidget(kAfter));
    EXPECT_EQ(display->palette().color(QPalette::WindowText),
              dialog.ControlWidget(kPlain)->palette().color(QPalette::WindowText));
}

TEST_F(ScrollingDisplay, ALongTextScrollsWithTheWheelWithoutTakingTheFocus)
{
    Show(LongText());
    dialog.ControlWidget(kBefore)->setFocus();
    const QPoint at = display->viewport()->rect().center();
    // One wheel notch down: 120 is the usual angle step and the minus sign means towards the user.
    // It is sent to the viewport, where a scroll area receives its wheel events.
    QWheelEvent down(at, display->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(display->viewport(), &down);
    EXPECT_GT(Top(), 0);
    EXPECT_EQ(QApplication::focusWidget(), dialog.ControlWidget(kBefore));
}

// A new short text after a long one: the display is a plain static again, back at the top.
TEST_F(ScrollingDisplay, AShortTextAfterALongOneStopsScrolling)
{
    Show(LongText());
    // Moves away from the top first, so that the zero expected below has to come from setting the
    // new text.
    QTest::keyClick(display, Qt::Key_End);
    Show("Short");
    EXPECT_FALSE(display->Scrolls());
    EXPECT_EQ(Top(), 0);
    EXPECT_FALSE(display->verticalScrollBar()->isVisible());
    EXPECT_EQ(display->focusPolicy(), Qt::NoFocus);
}

// While its text fits, the display is drawn pixel for pixel like a bordered static holding
// the same text.
TEST_F(ScrollingDisplay, LooksLikeABorderedStaticWhileTheTextFits)
{
    ui::Static plain(dialog, kPlain);
    plain.SetText("Please call back\r\nbefore noon");
    Show("Please call back\r\nbefore noon");
    // Both grabs are put into one pixel format so that the comparison turns on colours, not on how
    // each image is stored. The two controls also need equal sizes in the template, which is
    // asserted before the pixels are compared.
    const QImage scrolling = display->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage label = dialog.ControlWidget(kPlain)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(scrolling.size(), label.size());
    EXPECT_EQ(scrolling, label);
}

TEST(TemplateTips, AControlsTipIsItsTooltipAndAccessibleName)
{
    // The dialog is not shown here: the tip has to be in place once the dialog is built.
    ProbeDialog dialog("test_display");
    const ui::DialogTemplate parsed = ui::LoadDialogTemplate("test_display");
    EXPECT_EQ(parsed.controls[4].tip, "Next");
    QWidget* picture = dialog.ControlWidget(kPicture);
    ASSERT_NE(qobject_cast<ui::BitmapButton*>(picture), nullptr);
    EXPECT_EQ(picture->toolTip(), "Next");
    EXPECT_EQ(picture->accessibleName(), "Next");
    // Without a tip a control keeps Qt's own: no tooltip, its caption read out.
    EXPECT_TRUE(dialog.ControlWidget(306)->toolTip().isEmpty());
    EXPECT_TRUE(dialog.ControlWidget(306)->accessibleName().isEmpty());
}

}  // namespace
}  // namespace telvara::test
