/*
 * Lets tests observe a dialog from outside: handlers note which commands ran, text is sent as key
 * events, and a widget is traced back to its control id.
 */
#include "dialog_probe.h"

#include <QTest>

namespace telvara::test {

ProbeDialog::ProbeDialog(const QString& templateName, QWidget* owner) : ui::Dialog(templateName, owner) {}

void ProbeDialog::Record(int id)
{
    // The id is captured by value, since the handler runs long after this call has returned.
    OnCommand(id, [this, id] { commands.push_back(id); });
}

void ProbeDialog::RecordRange(int firstId, int lastId)
{
    for (int id = firstId; id <= lastId; ++id) {
        Record(id);
    }
}

void ProbeDialog::RecordEveryButton()
{
    for (const ui::ControlTemplate& control : Template().controls) {
        if (control.kind == ui::ControlKind::PushButton || control.kind == ui::ControlKind::BitmapButton) {
            Record(control.id);
        }
    }
}

void TypeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the first plane travels as its surrogate pair in one event.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        // Together with the loop's own step this skips the second half of a pair.
        i += length - 1;
    }
}

int ControlIdOf(const QWidget* widget)
{
    // Climbing the parents lets a control's inner widget, such as a viewport, give the control's
    // id.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant id = w->property("controlId");
        if (id.isValid()) {
            return id.toInt();
        }
    }
    return -1;
}

}  // namespace telvara::test
