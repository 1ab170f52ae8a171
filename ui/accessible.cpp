/*
 * Gives screen readers their own view of a dialog and of three kinds of control in it, in place of
 * the one Qt would build. InstallAccessibility registers one factory function; Qt calls it with a
 * class name and an object, and it returns a new adapter for a class it knows or null to leave the
 * object to Qt. The adapters store nothing: each query casts the widget back to its own type and
 * reads it at that moment. Those casts are unchecked, so they hold only while the factory pairs
 * each adapter with the right widget class.
 */
#include "accessible.h"

#include "dialog.h"
#include "widgets.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>

namespace telvara::ui {
namespace {

// A dialog whose children are its controls, without the panels and lines behind them.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override { return static_cast<int>(Children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        // Children() builds a new list at each call, so one copy serves both the range check and
        // the lookup.
        const QList<QWidget*> children = Children();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                     : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr) {
            return -1;
        }
        // A widget that Children() leaves out, or an object that is no widget (the cast gives
        // null), is not in the list and yields -1. Counting in the same list as child() keeps the
        // two in step.
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Children() const
    {
        QList<QWidget*> children = widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Another window owned by the dialog is also its direct child, but it is not one of its
        // controls. A widget without the property gives an invalid value, which reads as false, so
        // unmarked widgets stay in.
        children.removeIf([](const QWidget* w) { return w->isWindow() || w->property(kDecorative).toBool(); });
        return children;
    }
};

// A display as a read-only text field: named by its caption, holding the text it shows.
class DisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayAccessible(QWidget* display) : QAccessibleWidget(display, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            // The caller gets an untyped pointer and reads it as a text interface. With two base
            // classes that part lies at its own address, so the cast has to come before the
            // conversion to void*.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The role given in the constructor is editable text, so the state has to say that the
        // user can't change it.
        state.readOnly = true;
        state.editable = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? Label()->text() : QAccessibleWidget::text(kind);
    }

    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A label has one selection at most, so any index but 0 reports 0 to 0. The end is the
        // offset after the last character: 3 characters selected from offset 4 give 4 and 7.
        if (index == 0 && Label()->hasSelectedText()) {
            *startOffset = Label()->selectionStart();
            *endOffset = *startOffset + static_cast<int>(Label()->selectedText().size());
        }
    }
    int selectionCount() const override { return Label()->hasSelectedText() ? 1 : 0; }
    // Replaces whatever was selected, since the label can hold only one selection.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { Label()->setSelection(0, 0); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // The label wants a start and a length, not an end: offsets 2 to 5 become start 2, length
        // 3. An end before the start gives length 0.
        Label()->setSelection(startOffset, std::max(endOffset - startOffset, 0));
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        // mid() takes a length of -1 as "all the rest", so an end just before the start would
        // return the whole tail without the lower bound of 0.
        return Label()->text().mid(startOffset, std::max(endOffset - startOffset, 0));
    }
    int characterCount() const override { return static_cast<int>(Label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// A tick box that shows what the program set: a check box, ticked or not, that is read-only
// and offers no action that would change it.
class ReadOnlyTickBoxAccessible : public QAccessibleWidget {
public:
    explicit ReadOnlyTickBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Box()->isChecked();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            // remove() changes the string in place, hence the copy. The & that marks the shortcut
            // letter is not part of the name: "&Sound" reads as "Sound". A name set on the widget
            // itself takes precedence.
            return QString(Box()->text()).remove(QLatin1Char('&')).trimmed();
        }
        return QAccessibleWidget::text(kind);
    }

    // Only the focus can be moved to it; there is nothing to toggle or press.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        names.removeAll(toggleAction());
        names.removeAll(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        // A client can ask for an action by name without having read actionNames(), so the two are
        // refused here as well.
        if (name != toggleAction() && name != pressAction()) {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    QCheckBox* Box() const { return static_cast<QCheckBox*>(widget()); }
};

// A push button of a dialog. One that stays down (a letter of a row) is a toggle button,
// pressed while it is held down, not the check box Qt would make of a checkable button.
class PushButtonAccessible : public QAccessibleWidget {
public:
    explicit PushButtonAccessible(QWidget* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = Button()->isCheckable();
        state.checked = Button()->isCheckable() && Button()->isChecked();
        // isDown() covers a plain button during the press; the checked state covers a button that
        // stays down afterwards.
        state.pressed = Button()->isDown() || state.checked;
        state.defaultButton = Button()->isDefault();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return QString(Button()->text()).remove(QLatin1Char('&')).trimmed();
        }
        if (kind == QAccessible::Accelerator) {
            // A shortcut set on the button comes first, then the letter marked in its text:
            // "&Open" gives Alt+O. With neither, the sequence and its text are empty, which
            // keyBindingsForAction takes as no binding.
            const QKeySequence key = !Button()->shortcut().isEmpty() ? Button()->shortcut()
                                                                     : QKeySequence::mnemonic(Button()->text());
            return key.toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            // Just one of the two names is offered, matching the kind of button; a disabled button
            // offers neither.
            names << (Button()->isCheckable() ? toggleAction() : pressAction());
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled()) {
            return;
        }
        // Either name works on either kind of button. click() sends the same signals as a mouse
        // click, so the dialog's handlers run, and a held button of a ButtonRow is put down again
        // by its row.
        if (name == pressAction() || name == toggleAction()) {
            Button()->click();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        const QString key = text(QAccessible::Accelerator);
        return (name == pressAction() || name == toggleAction()) && !key.isEmpty() ? QStringList{key}
                                                                                   : QStringList{};
    }

private:
    QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
};

// Qt tries the object's own class name first and then those of its base classes, so a class
// derived from Dialog arrives here as "telvara::ui::Dialog" too. Qt takes ownership of the adapter
// returned.
QAccessibleInterface* Accessible(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (className == QLatin1String("telvara::ui::Dialog")) {
        return new DialogAccessible(widget);
    }
    if (className == QLatin1String("telvara::ui::DisplayLabel")) {
        return new DisplayAccessible(widget);
    }
    // Only a push button placed directly in a Dialog gets the adapter; one in a message box, for
    // example, keeps Qt's own.
    if (className == QLatin1String("QPushButton") && qobject_cast<Dialog*>(widget->parentWidget()) != nullptr) {
        return new PushButtonAccessible(widget);
    }
    if (className == QLatin1String("telvara::ui::ReadOnlyCheckBox")) {
        return new ReadOnlyTickBoxAccessible(widget);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    // A static local is initialized once, even when two threads make the first call together, so
    // the factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(Accessible);
        return true;
    }();
    (void)installed;
}

}  // namespace telvara::ui
