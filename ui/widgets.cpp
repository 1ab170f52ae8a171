#include "widgets.h"

#include "cp1252.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>

#include <algorithm>

namespace telvara::ui {
namespace {

QString Typeable(const QString& text, bool lines)
{
    QString kept;
    for (const QChar c : text) {
        if (IsTypeableCp1252(c) || (lines && c == QChar('\n'))) {
            kept.append(c);
        }
    }
    return kept;
}

// A button bitmap of the resources; on a screen above 100 % its twin drawn at twice the
// size, which Qt does not pick by itself for a QPixmap.
QPixmap ButtonBitmap(int number)
{
    const QString name = QStringLiteral(":/bitmaps/%1").arg(number);
    if (qGuiApp->devicePixelRatio() > 1.0) {
        QPixmap large(name + QStringLiteral("@2x.png"));
        if (!large.isNull()) {
            large.setDevicePixelRatio(2.0);
            return large;
        }
    }
    return QPixmap(name + QStringLiteral(".png"));
}

QChar Capital(QChar c)
{
    const QChar upper = c.toUpper();
    return IsTypeableCp1252(upper) ? upper : c;
}

}  // namespace

Cp1252Validator::Cp1252Validator(bool upperCase, QObject* parent) : QValidator(parent), upperCase_(upperCase) {}

QValidator::State Cp1252Validator::validate(QString& input, int&) const
{
    for (QChar& c : input) {
        if (!IsTypeableCp1252(c)) {
            return Invalid;
        }
        if (upperCase_) {
            c = Capital(c);
        }
    }
    return Acceptable;
}

LineEdit::LineEdit(bool upperCase, QWidget* parent) : QLineEdit(parent)
{
    setValidator(new Cp1252Validator(upperCase, this));
}

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::KeepWithinRules);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (toPlainText() == lastGood_) {
            lastGoodCursor_ = textCursor().position();
        }
    });
}

void MultiLineEdit::SetLimit(int bytes)
{
    limit_ = bytes;
    KeepWithinRules();
}

// Pasted text keeps only the characters a field can hold, cut to the room that is left.
void MultiLineEdit::insertFromMimeData(const QMimeData* source)
{
    QString text = Typeable(source->text().replace("\r\n", "\n").replace('\r', '\n'), true);
    if (limit_ > 0) {
        const int room = limit_ - Cp1252Length(toPlainText()) + Cp1252Length(textCursor().selectedText());
        while (!text.isEmpty() && Cp1252Length(text) > room) {
            text.chop(1);
        }
    }
    textCursor().insertText(text);
}

// Any change that breaks the limit or brings in a character the files cannot hold is
// taken back, whichever way it came in (typing, input method, drop).
void MultiLineEdit::KeepWithinRules()
{
    const QString text = toPlainText();
    const bool fits = limit_ == 0 || Cp1252Length(text) <= limit_;
    if (fits && Typeable(text, true) == text) {
        lastGood_ = text;
        lastGoodCursor_ = textCursor().position();
        return;
    }
    const QSignalBlocker blocker(this);
    setPlainText(lastGood_);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(lastGoodCursor_, static_cast<int>(lastGood_.size())));
    setTextCursor(cursor);
}

BitmapButton::BitmapButton(int id, QWidget* parent) : QPushButton(parent)
{
    faces_[Normal] = ButtonBitmap(1000 + id);
    faces_[Pressed] = ButtonBitmap(3000 + id);
    faces_[Focused] = ButtonBitmap(5000 + id);
}

void BitmapButton::paintEvent(QPaintEvent*)
{
    const Face face = isDown() ? Pressed : hasFocus() ? Focused : Normal;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), faces_[face]);
}

}  // namespace telvara::ui
