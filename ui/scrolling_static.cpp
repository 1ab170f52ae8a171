#include "scrolling_static.h"

#include "widgets.h"

#include <QScrollBar>

namespace telvara::ui {

ScrollingStatic::ScrollingStatic(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setCursor(Qt::ArrowCursor);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The look of a bordered static: a thin plain frame, the dialog's own background, and
    // the text where the static sets it. A framed static insets its text by its margin of
    // one pixel and half an "x"; the text layout here adds the one pixel itself.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette look = palette();
    look.setColor(QPalette::Base, look.color(QPalette::Window));
    setPalette(look);
    document()->setDocumentMargin(fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);

    setFocusPolicy(Qt::NoFocus);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollingStatic::FollowScrollRange);
}

void ScrollingStatic::SetShownText(const QString& text)
{
    // An empty display given no text stays as it is: laying the empty document out again
    // would change nothing shown, and a reader empties its display before each message.
    const bool staysEmpty = text.isEmpty() && text_.isEmpty();
    text_ = text;
    if (!staysEmpty) {
        QString lines = text;
        setPlainText(lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    FollowScrollRange();
}

bool ScrollingStatic::Scrolls() const
{
    return verticalScrollBar()->maximum() > 0;
}

void ScrollingStatic::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    FollowScrollRange();
}

void ScrollingStatic::FollowScrollRange()
{
    setFocusPolicy(Scrolls() || tabStop_ ? Qt::StrongFocus : Qt::NoFocus);
}

void ScrollingStatic::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    ShowFocusByFrame(this, true);
}

void ScrollingStatic::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    ShowFocusByFrame(this, false);
}

}  // namespace telvara::ui
