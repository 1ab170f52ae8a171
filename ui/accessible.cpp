#include "accessible.h"

#include "dialog.h"
#include "widgets.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace telvara::ui {
namespace {

// The object name of a dialog's notification for screen readers.
constexpr const char* kAnnouncement = "announcement";

// The fields hold plain text without formatting: whatever the offset, its run of equal
// attributes is the whole text. A run of no characters would have a screen reader take
// the text as ending before the offset, and say the field without its last character.
QString WholeTextRun(int characters, int* startOffset, int* endOffset)
{
    *startOffset = 0;
    *endOffset = characters;
    return {};
}

// Text as a person reads it: without the blanks a template puts around it to place it.
QString Spoken(QString text)
{
    return text.trimmed();
}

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
        if (index == 0 && Label()->hasSelectedText()) {
            *startOffset = Label()->selectionStart();
            *endOffset = *startOffset + static_cast<int>(Label()->selectedText().size());
        }
    }
    int selectionCount() const override { return Label()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { Label()->setSelection(0, 0); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        Label()->setSelection(startOffset, std::max(endOffset - startOffset, 0));
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return Label()->text().mid(startOffset, std::max(endOffset - startOffset, 0));
    }
    int characterCount() const override { return static_cast<int>(Label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        return WholeTextRun(characterCount(), startOffset, endOffset);
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// A one-line field: its text and selection, read and changed as a screen reader or an
// input aid asks, in one run of plain text.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QWidget* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface && !Edit()->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit()->isReadOnly();
        state.editable = !Edit()->isReadOnly();
        state.selectableText = true;
        state.passwordEdit = Edit()->echoMode() != QLineEdit::Normal;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : QString();
        }
        return QAccessibleWidget::text(kind);
    }
    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind == QAccessible::Value && !Edit()->isReadOnly()) {
            Edit()->setText(text);
        } else {
            QAccessibleWidget::setText(kind, text);
        }
    }

    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *startOffset = Edit()->selectionStart();
            *endOffset = *startOffset + Edit()->selectionLength();
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        Edit()->setSelection(startOffset, std::max(endOffset - startOffset, 0));
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return Shown().mid(startOffset, std::max(endOffset - startOffset, 0));
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { Edit()->setCursorPosition(startIndex); }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        return WholeTextRun(characterCount(), startOffset, endOffset);
    }

    // Changes through the interface go through the field's own editing, so that its
    // typing rules judge them as they judge a paste.
    void deleteText(int startOffset, int endOffset) override
    {
        Edit()->setSelection(startOffset, std::max(endOffset - startOffset, 0));
        Edit()->del();
    }
    void insertText(int offset, const QString& text) override
    {
        Edit()->setCursorPosition(offset);
        Edit()->insert(text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        Edit()->setSelection(startOffset, std::max(endOffset - startOffset, 0));
        Edit()->insert(text);
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    QString Shown() const { return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : QString(); }
};

// A caption of a dialog: named by its words, and the label of the field it stands for.
class CaptionAccessible : public QAccessibleWidget {
public:
    explicit CaptionAccessible(QWidget* caption) : QAccessibleWidget(caption, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return Spoken(Caption()->text());
        }
        return QAccessibleWidget::text(kind);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto related = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) != 0 && Caption()->buddy() != nullptr) {
            if (QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Caption()->buddy())) {
                related.append({field, QAccessible::Labelled});
            }
        }
        return related;
    }

private:
    QLabel* Caption() const { return static_cast<QLabel*>(widget()); }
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

// A push button of a dialog. One that stays down (a letter of a row) is one choice of its
// row, as a radio button is: checked and pressed while it is held down, so that a screen
// reader says its state, which it leaves out for a push button.
class PushButtonAccessible : public QAccessibleWidget {
public:
    explicit PushButtonAccessible(QWidget* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override
    {
        return Button()->isCheckable() ? QAccessible::RadioButton : QAccessible::Button;
    }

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

// A drop-down list of a dialog: named by its caption, its value the line it shows, which is
// also its text, so that a screen reader says the value with the name (it reads a closed
// drop-down's value from its text; the list that drops down is a window of its own).
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QWidget* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            return Combo()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction()) {
            Combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return Combo()->currentText().mid(startOffset, std::max(endOffset - startOffset, 0));
    }
    int characterCount() const override { return static_cast<int>(Combo()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        return WholeTextRun(characterCount(), startOffset, endOffset);
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// What a screen reader is told to say at once: a notification, shown anew for each
// announcement, named by what it says.
class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QWidget* announcement) : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }
};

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
    if (className == QLatin1String("QPushButton") && qobject_cast<Dialog*>(widget->parentWidget()) != nullptr) {
        return new PushButtonAccessible(widget);
    }
    if (className == QLatin1String("telvara::ui::ReadOnlyCheckBox")) {
        return new ReadOnlyTickBoxAccessible(widget);
    }
    if (className == QLatin1String("telvara::ui::LineEdit")) {
        return new LineEditAccessible(widget);
    }
    if (className == QLatin1String("QComboBox") && qobject_cast<Dialog*>(widget->parentWidget()) != nullptr) {
        return new ComboBoxAccessible(widget);
    }
    if (widget->objectName() == QLatin1String(kAnnouncement) && className == QLatin1String("QWidget")) {
        return new AnnouncementAccessible(widget);
    }
    if (className == QLatin1String("QLabel") && qobject_cast<Dialog*>(widget->parentWidget()) != nullptr) {
        return new CaptionAccessible(widget);
    }
    return nullptr;
}

}  // namespace

void Announce(Dialog& dialog, std::initializer_list<int> ids, const QString& text)
{
    static constexpr const char* kAnnouncedOn = "announcedOn";
    QList<QWidget*> described;
    for (const int id : ids) {
        if (QWidget* control = dialog.ControlWidget(id)) {
            described << control;
        }
    }
    // A button outside the ids carries the announcement only while it has the focus.
    auto* focused = qobject_cast<QPushButton*>(dialog.focusWidget());
    auto* before = qobject_cast<QWidget*>(dialog.property(kAnnouncedOn).value<QObject*>());
    if (before != nullptr && before != focused && !described.contains(before)) {
        before->setAccessibleDescription({});
    }
    dialog.setProperty(kAnnouncedOn, QVariant::fromValue<QObject*>(nullptr));
    if (focused != nullptr && !described.contains(focused)) {
        described << focused;
        dialog.setProperty(kAnnouncedOn, QVariant::fromValue<QObject*>(focused));
    }
    for (QWidget* control : described) {
        control->setAccessibleDescription(text);
    }
    // A change of the focused control's description does not reach every screen reader as
    // words (Qt hands it over without them), so a window on the screen also shows a
    // notification that says them. At the opening, the focus on a described control says it.
    if (!dialog.isVisible()) {
        return;
    }
    auto* announcement = dialog.findChild<QWidget*>(QLatin1String(kAnnouncement), Qt::FindDirectChildrenOnly);
    if (announcement == nullptr) {
        announcement = new QWidget(&dialog);
        announcement->setObjectName(QLatin1String(kAnnouncement));
        announcement->setProperty("controlId", -1);
        announcement->setFocusPolicy(Qt::NoFocus);
        announcement->setGeometry(0, 0, 0, 0);
    }
    announcement->hide();
    announcement->setAccessibleName(text);
    announcement->show();
}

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
