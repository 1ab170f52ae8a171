/*
 * Recounts the free bytes of a multi-line field on each text change, and shows, rewords or hides a
 * label to match. An event filter on the same field beeps for typing keys once the count is zero.
 * Label and beep share one count, so they agree.
 */
#include "room_left_note.h"

#include "cp1252.h"
#include "dialog.h"
#include "dialog_units.h"
#include "widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace telvara {

RoomLeftNote::RoomLeftNote(ui::Dialog& dialog, int fieldId, QRect place)
    : QObject(&dialog), field_(qobject_cast<ui::MultiLineEdit*>(dialog.ControlWidget(fieldId)))
{
    Q_ASSERT(field_ != nullptr);
    note_ = new QLabel(&dialog);
    note_->setGeometry(ui::DialogUnits(dialog.font()).ToPixels(place));
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note_->hide();
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { Update(); });
    field_->installEventFilter(this);
    // Text already in the field sends no signal, so the first count is made here.
    Update();
}

QString RoomLeftNote::Text() const
{
    // isHidden() reports only an explicit hide, so the text is available even before the dialog is
    // on screen.
    return note_->isHidden() ? QString() : note_->text();
}

// Counted as the field counts: the bytes it would store, a line break as two.
int RoomLeftNote::Left() const
{
    const auto used = static_cast<int>(ui::ToCp1252(field_->StoredText()).size());
    return std::max(0, field_->Limit() - used);
}

void RoomLeftNote::Update()
{
    const int left = Left();
    // Without the test for 0, a field with no limit would read "Full". With a limit of 200, 160
    // bytes used shows "40 left" and 159 shows nothing.
    if (field_->Limit() == 0 || left > kShownFrom) {
        note_->hide();
        return;
    }
    note_->setText(left == 0 ? QStringLiteral("Full") : QStringLiteral("%1 left").arg(left));
    note_->setAccessibleName(left == 1 ? QStringLiteral("1 character left")
                                       : QStringLiteral("%1 characters left").arg(left));
    note_->show();
}

// A key that would type a character into a full field.
bool RoomLeftNote::eventFilter(QObject* watched, QEvent* event)
{
    // With a selection, typing replaces text, so there is no beep.
    if (watched == field_ && event->type() == QEvent::KeyPress && field_->Limit() > 0 && Left() == 0 &&
        field_->textCursor().selectedText().isEmpty()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool types = !key->text().isEmpty() && key->text().at(0).isPrint();
        const bool newLine = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if ((types || newLine) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QApplication::beep();
        }
    }
    // The key still goes on to the field.
    return false;
}

}  // namespace telvara
