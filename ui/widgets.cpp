#include "widgets.h"

#include "cp1252.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalBlocker>
#include <QTextBlock>

#include <algorithm>
#include <limits>

namespace telvara::ui {
namespace {

bool TypeableIn(QChar c, bool lines)
{
    return IsTypeableCp1252(c) || (lines && c == QChar('\n'));
}

// A button bitmap of the resources; on a screen above 100 % its twin drawn at twice the
// size, which Qt does not pick by itself for a QPixmap.
// Decoded once and kept in Qt's pixmap cache: a dialog of letter buttons would otherwise
// decode three pictures per button each time it opens.
QPixmap ButtonBitmap(int number)
{
    const QString name = QStringLiteral(":/bitmaps/%1").arg(number);
    const bool large = qGuiApp->devicePixelRatio() > 1.0;
    const QString key = name + (large ? QStringLiteral("@2x") : QString());
    QPixmap bitmap;
    if (QPixmapCache::find(key, &bitmap)) {
        return bitmap;
    }
    if (large) {
        bitmap.load(name + QStringLiteral("@2x.png"));
        if (!bitmap.isNull()) {
            bitmap.setDevicePixelRatio(2.0);
        }
    }
    if (bitmap.isNull()) {
        bitmap.load(name + QStringLiteral(".png"));
    }
    QPixmapCache::insert(key, bitmap);
    return bitmap;
}

QChar Capital(QChar c)
{
    const QChar upper = c.toUpper();
    return IsTypeableCp1252(upper) ? upper : c;
}

// The part of after that a change of before brought in: after is before with everything
// from start to some point replaced by after.mid(start, length). The shortest such part,
// found from the common beginning and end, holds no character the change did not bring.
struct Change {
    qsizetype start;
    qsizetype length;
};

Change ChangeBetween(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start]) {
        ++start;
    }
    qsizetype kept = 0;
    while (kept < shorter - start && before[before.size() - 1 - kept] == after[after.size() - 1 - kept]) {
        ++kept;
    }
    return {start, after.size() - start - kept};
}

// How long a change may make a text that was this long: up to the limit, and a text
// already longer (shown so from a file) may keep its length but not grow.
qsizetype LongestAllowed(int limit, qsizetype before)
{
    return limit == 0 ? std::numeric_limits<qsizetype>::max() : std::max<qsizetype>(limit, before);
}

// Qt's characters between lines (paragraph and line separators) as '\n'.
QString WithNewlines(QString text)
{
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            c = QChar('\n');
        }
    }
    return text;
}

// What a paste brings into a multi-line field, in one pass: the characters a field can
// hold, each line break (CR LF, CR or LF) as one '\n', and only as much as fits in room
// bytes, a line break taking two (room < 0: all of it).
QString Pasteable(const QString& pasted, qsizetype room)
{
    QString kept;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < pasted.size(); ++i) {
        QChar c = pasted[i];
        if (c == QChar('\r')) {
            if (i + 1 < pasted.size() && pasted[i + 1] == QChar('\n')) {
                ++i;
            }
            c = QChar('\n');
        }
        if (!TypeableIn(c, true)) {
            continue;
        }
        const qsizetype width = c == QChar('\n') ? 2 : 1;
        if (room >= 0 && bytes + width > room) {
            break;
        }
        kept.append(c);
        bytes += width;
    }
    return kept;
}

}  // namespace

Cp1252Validator::Cp1252Validator(bool upperCase, QObject* parent) : QValidator(parent), upperCase_(upperCase) {}

QValidator::State Cp1252Validator::validate(QString& input, int& pos) const
{
    const Change change = ChangeBetween(accepted_, input);
    QString brought = input.mid(change.start, change.length);
    for (QChar& c : brought) {
        if (!TypeableIn(c, false)) {
            return Invalid;
        }
        if (upperCase_) {
            c = Capital(c);
        }
    }
    // A paste is cut to what fits; a change with no room at all is refused.
    const qsizetype room = LongestAllowed(limit_, accepted_.size()) - (input.size() - change.length);
    if (brought.size() > room) {
        if (room <= 0) {
            return Invalid;
        }
        brought.truncate(room);
    }
    if (brought != QStringView(input).mid(change.start, change.length)) {
        input.replace(change.start, change.length, brought);
        pos = static_cast<int>(change.start + brought.size());
    }
    return Acceptable;
}

LineEdit::LineEdit(bool upperCase, QWidget* parent)
    : QLineEdit(parent), validator_(new Cp1252Validator(upperCase, this))
{
    setValidator(validator_);
    // Every text the field takes, typed or set, is what the next change is judged against.
    connect(this, &QLineEdit::textChanged, validator_, &Cp1252Validator::SetAccepted);
}

void LineEdit::SetLimit(int characters)
{
    validator_->SetLimit(characters);
}

void LineEdit::ShowStored(const QString& text)
{
    // setText runs the validator too; judged against itself, the text passes unchanged.
    validator_->SetAccepted(text);
    setText(text);
}

void LineEdit::InsertStored(const QString& inserted)
{
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int removed = hasSelectedText() ? selectionLength() : 0;
    ShowStored(text().replace(start, removed, inserted));
    setCursorPosition(start + static_cast<int>(inserted.size()));
}

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::KeepWithinRules);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (Shown() == lastGood_) {
            lastGoodCursor_ = textCursor().position();
        }
    });
}

void MultiLineEdit::ShowStored(const QString& text)
{
    programChange_ = true;
    setPlainText(text);
    programChange_ = false;
    stored_ = text;
    storedShown_ = Shown();
}

void MultiLineEdit::InsertStored(const QString& text)
{
    if (Shown().isEmpty()) {
        ShowStored(text);
        return;
    }
    programChange_ = true;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    programChange_ = false;
}

QString MultiLineEdit::StoredText() const
{
    const QString shown = Shown();
    if (shown == storedShown_) {
        return stored_;
    }
    return QString(shown).replace(QChar('\n'), QStringLiteral("\r\n"));
}

QString MultiLineEdit::Shown() const
{
    // toPlainText() would also turn a no-break space into a plain one.
    return WithNewlines(document()->toRawText());
}

// Pasted text keeps only the characters a field can hold, cut once to the room that is left.
void MultiLineEdit::insertFromMimeData(const QMimeData* source)
{
    QTextCursor cursor = textCursor();
    qsizetype room = -1;
    if (limit_ > 0) {
        const qsizetype length = Cp1252Length(Shown());
        const qsizetype selected = Cp1252Length(WithNewlines(cursor.selectedText()));
        room = LongestAllowed(limit_, length) - (length - selected);
    }
    cursor.insertText(Pasteable(source->text(), room));
    setTextCursor(cursor);
}

// A change that brings in a character the files cannot hold, or makes the text longer
// than the limit allows, is taken back, whichever way it came in (typing, input method,
// drop). Text the program put there is not judged.
void MultiLineEdit::KeepWithinRules()
{
    const QString text = Shown();
    bool allowed = programChange_;
    if (!allowed) {
        const Change change = ChangeBetween(lastGood_, text);
        const QStringView brought = QStringView(text).mid(change.start, change.length);
        allowed = std::all_of(brought.begin(), brought.end(), [](QChar c) { return TypeableIn(c, true); }) &&
                  Cp1252Length(text) <= LongestAllowed(limit_, Cp1252Length(lastGood_));
    }
    if (allowed) {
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

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent)
{
    const auto at = [this](int row) { return tags_.begin() + row; };
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this, at](const QModelIndex&, int first, int last) {
        tags_.insert(at(first), static_cast<std::size_t>(last - first + 1), kNoTag);
    });
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this, at](const QModelIndex&, int first, int last) {
        tags_.erase(at(first), at(last + 1));
    });
    connect(model(), &QAbstractItemModel::modelReset, this,
            [this] { tags_.assign(static_cast<std::size_t>(count()), kNoTag); });
}

// The model clears its rows as the widget's children go, after this part of the widget.
ListWidget::~ListWidget()
{
    model()->disconnect(this);
}

std::int32_t ListWidget::Tag(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < tags_.size() ? tags_[static_cast<std::size_t>(row)] : kNoTag;
}

void ListWidget::SetTags(int row, const std::vector<std::int32_t>& tags)
{
    if (row < 0 || static_cast<std::size_t>(row) > tags_.size()) {
        return;
    }
    const std::size_t room = tags_.size() - static_cast<std::size_t>(row);
    std::copy_n(tags.begin(), std::min(tags.size(), room), tags_.begin() + row);
}

void ListWidget::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    if (selectedItems().isEmpty() && count() > 0) {
        setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    // A screen reader hears the line the keyboard is on as the list takes the focus, also
    // when the line was chosen before: the view tells it only of a change while focused.
    // Told after the list's own focus, which would otherwise come last and be all it says.
    if (QAccessible::isActive()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hasFocus() && currentRow() >= 0) {
                    QAccessibleEvent focus(this, QAccessible::Focus);
                    focus.setChild(currentRow());
                    QAccessible::updateAccessibility(&focus);
                }
            },
            Qt::QueuedConnection);
    }
}

DisplayLabel::DisplayLabel(QWidget* parent) : QLabel(parent)
{
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void DisplayLabel::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    ShowFocusByFrame(this, true);
}

void DisplayLabel::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    ShowFocusByFrame(this, false);
}

ReadOnlyCheckBox::ReadOnlyCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void ShowFocusByFrame(QFrame* display, bool focused)
{
    QPalette look = display->palette();
    look.setColor(QPalette::WindowText,
                  focused ? look.color(QPalette::Highlight) : QPalette().color(QPalette::WindowText));
    display->setPalette(look);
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
