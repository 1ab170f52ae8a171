#pragma once

#include "dialog.h"

#include <QApplication>
#include <QString>

#include <stdexcept>
#include <vector>

class QCheckBox;
class QListWidget;

namespace telvara::test {

// The widget of a dialog's control id as the type the test needs; fails loudly otherwise.
template <class W>
W* ControlOf(const ui::Dialog& dialog, int id)
{
    auto* widget = qobject_cast<W*>(dialog.ControlWidget(id));
    if (widget == nullptr) {
        throw std::logic_error("dialog " + dialog.Template().name.toStdString() + " has no control " +
                               std::to_string(id) + " of the expected kind");
    }
    return widget;
}

// The dialogs of a class that are on the screen now, as top-level windows.
template <class D>
std::vector<D*> OpenDialogsOf()
{
    std::vector<D*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<D*>(top); dialog != nullptr && dialog->isVisible()) {
            found.push_back(dialog);
        }
    }
    return found;
}

// Shows a window and waits until it is the active one, as a user's click would make it.
// Returns false when the platform never activated it.
bool ShowActive(QWidget* window);
// Presses a push button with the mouse.
void Click(const ui::Dialog& dialog, int id);
// Types text into the focused widget of the dialog's window, key by key.
void TypeKeys(QWidget* widget, const QString& text);
// Selects line index of a list box as a click would.
void ClickLine(const ui::Dialog& dialog, int id, int index);
// Texts of a list box's lines, in the order shown.
QStringList Lines(const ui::Dialog& dialog, int id);
// Lets posted events run (deferred deletes included).
void Settle();
// Closes every dialog that is open as a window of its own, as its Cancel would, and lets
// the deletes run.
void CloseAllDialogs();

}  // namespace telvara::test
