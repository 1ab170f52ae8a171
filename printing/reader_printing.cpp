/*
 * Adds printing to a reader window: one action, reached by shortcut or by right click, asks for
 * the message on show, opens the print dialog and paints the slip. The action, the event filter
 * behind the context menu and the signal connection are all tied to the reader and go with it.
 */
#include "reader_printing.h"

#include "message_box.h"
#include "message_slip.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace telvara {
namespace {

// Shows the context menu wherever in the reader the right click lands.
class ContextMenuWithPrint : public QObject {
public:
    ContextMenuWithPrint(QWidget& reader, QAction* print) : QObject(&reader), print_(print)
    {
        reader.installEventFilter(this);
        // Takes in nested children too, but just those that exist now, so the reader's widgets
        // must be made before this runs.
        for (QWidget* child : reader.findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        auto* edit = qobject_cast<QLineEdit*>(widget);
        // Either menu is owned here and deleted once it has closed.
        const std::unique_ptr<QMenu> menu(edit != nullptr ? edit->createStandardContextMenu() : new QMenu(widget));
        if (!menu->isEmpty()) {
            menu->addSeparator();
        }
        // The menu does not take ownership, so the action outlives it.
        menu->addAction(print_);
        menu->exec(at);
        // Handled: otherwise the widget would open its own menu too, or the event would go on to
        // its parent.
        return true;
    }

private:
    QPointer<QAction> print_;
};

// Print…: the print dialog over the reader, modal over it only; then the slip on the top
// half of the page.
void PrintMessageOnShow(QWidget& reader, const MessageOnShowSource& onShow)
{
    // Kept by value from before the dialog opens, so the slip shows the message that was on show
    // then.
    const std::optional<MessageRecord> message = onShow();
    if (!message) {
        ui::ShowMessageBox(&reader, "No message is shown, so there is nothing to print.", "Nothing to Print",
                           ui::MessageBoxStyle::Ok);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Telephone message"));
    QPrintDialog dialog(&printer, &reader);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!PaintSlips(printer, std::span(&*message, 1))) {
        ui::ShowMessageBox(&reader, "The message could not be printed.", "Print", ui::MessageBoxStyle::Ok);
    }
}

}  // namespace

QAction* AttachSlipPrinting(QWidget& reader, MessageOnShowSource onShow)
{
    auto* print = new QAction(QStringLiteral("&Print…"), &reader);
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works only once the action belongs to a widget.
    reader.addAction(print);
    // With the reader as context, the connection ends with it, so the captured reference is not
    // used afterwards.
    QObject::connect(print, &QAction::triggered, &reader,
                     [&reader, onShow = std::move(onShow)] { PrintMessageOnShow(reader, onShow); });
    // Not kept here: the filter makes itself a child of the reader, which deletes it.
    new ContextMenuWithPrint(reader, print);
    return print;
}

}  // namespace telvara
