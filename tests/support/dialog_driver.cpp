/*
 * Drives dialogs through synthesized mouse and key events sent to the widgets behind their control
 * ids, and reads list lines back. The helpers use what ControlOf returns unchecked, because it
 * throws on a missing or mistyped control.
 */
#include "dialog_driver.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace telvara::test {

bool ShowActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void Click(const ui::Dialog& dialog, int id)
{
    QTest::mouseClick(ControlOf<QPushButton>(dialog, id), Qt::LeftButton);
}

void TypeKeys(QWidget* widget, const QString& text)
{
    QTest::keyClicks(widget, text);
}

void ClickLine(const ui::Dialog& dialog, int id, int index)
{
    auto* list = ControlOf<QListWidget>(dialog, id);
    QListWidgetItem* item = list->item(index);
    if (item == nullptr) {
        throw std::logic_error("no such line");
    }
    // An item view takes its mouse events on the viewport, and visualItemRect is in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList Lines(const ui::Dialog& dialog, int id)
{
    auto* list = ControlOf<QListWidget>(dialog, id);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

void Settle()
{
    // processEvents by itself can leave deferred deletes queued, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void CloseAllDialogs()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Dialogs without WA_DeleteOnClose are left as they are.
        if (auto* dialog = qobject_cast<ui::Dialog*>(top); dialog != nullptr && dialog->testAttribute(Qt::WA_DeleteOnClose)) {
            dialog->CloseWindow(ui::kIdCancel);
        }
    }
    Settle();
}

}  // namespace telvara::test
