#include "dialog.h"

#include "dialog_units.h"
#include "scrolling_static.h"
#include "widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QShowEvent>

namespace telvara::ui {
namespace {

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialog)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.minimizeBox) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

QFrame* BuildShade(const ControlTemplate& control, QWidget* parent, QRect& rect)
{
    auto* frame = new QFrame(parent);
    frame->setFocusPolicy(Qt::NoFocus);
    switch (control.shade) {
    case ShadeStyle::GroupPanel:
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case ShadeStyle::RaisedPanel:
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    case ShadeStyle::HorizontalLine:
        // A dip line runs along the top edge of its rectangle.
        frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        rect.setHeight(2);
        break;
    case ShadeStyle::VerticalLine:
        frame->setFrameStyle(QFrame::VLine | QFrame::Sunken);
        rect.setWidth(2);
        break;
    }
    return frame;
}

QWidget* BuildEdit(const ControlTemplate& control, QWidget* parent)
{
    if (control.multiLine) {
        auto* edit = new MultiLineEdit(parent);
        edit->setVerticalScrollBarPolicy(control.verticalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        return edit;
    }
    auto* edit = new LineEdit(control.upperCase, parent);
    edit->setReadOnly(control.readOnly);
    return edit;
}

QWidget* BuildStatic(const ControlTemplate& control, QWidget* parent)
{
    if (control.verticalScroll) {
        auto* text = new ScrollingStatic(parent);
        text->SetShownText(control.text);
        return text;
    }
    auto* label = new QLabel(control.text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((control.centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    if (control.border) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        // A one-line display is just one text line high inside its frame: no inset above
        // and below the text, or the descenders of g, j and y are cut off. Sideways the
        // text keeps its inset of a pixel and half an "x".
        label->setIndent(label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
    }
    return label;
}

}  // namespace

Dialog::Dialog(const QString& templateName, QWidget* owner)
    : QDialog(owner), template_(LoadDialogTemplate(templateName))
{
    setWindowFlags(WindowFlagsFor(template_));
    setWindowTitle(template_.caption);
    setSizeGripEnabled(false);
    BuildControls();
    OnCommand(kIdOk, [this] { CloseWindow(kIdOk); });
    OnCommand(kIdCancel, [this] { CloseWindow(kIdCancel); });
}

void Dialog::BuildControls()
{
    const DialogUnits units(font());
    QWidget* previousTabStop = nullptr;
    QList<QWidget*> panels;
    for (const ControlTemplate& control : template_.controls) {
        QRect rect = units.ToPixels(control.rect);
        QWidget* widget = nullptr;
        if (control.kind == ControlKind::Shade) {
            widget = BuildShade(control, this, rect);
            panels.append(widget);
        } else {
            widget = BuildControl(control);
        }
        // A drop-down list's template height includes the list that drops down.
        if (control.kind == ControlKind::ComboBox) {
            rect.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(rect);
        widget->setProperty("controlId", control.id);
        // A panel may share its id with a control; the id then names the control.
        if (QWidget* known = controls_.value(control.id); control.id != -1 && (known == nullptr ||
                (panels.contains(known) && control.kind != ControlKind::Shade))) {
            controls_.insert(control.id, widget);
        }
        if (!control.tip.isEmpty()) {
            widget->setToolTip(control.tip);
            widget->setAccessibleName(control.tip);
        }
        if (control.kind == ControlKind::Static && control.verticalScroll) {
            // Its own focus policy says whether Tab stops there: only while it scrolls.
            if (previousTabStop != nullptr) {
                setTabOrder(previousTabStop, widget);
                previousTabStop = widget;
            }
        } else if (control.kind == ControlKind::Static || control.kind == ControlKind::Shade) {
            widget->setFocusPolicy(Qt::NoFocus);
        } else if (!control.tabStop) {
            widget->setFocusPolicy(Qt::ClickFocus);
        } else {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop != nullptr) {
                setTabOrder(previousTabStop, widget);
            } else {
                firstTabStop_ = widget;
            }
            previousTabStop = widget;
        }
    }
    // Panels and lines lie behind the controls they frame.
    for (QWidget* panel : panels) {
        panel->lower();
    }
    setFixedSize(units.X(template_.rect.width()), units.Y(template_.rect.height()));
    if (template_.placed) {
        move(units.X(template_.rect.x()), units.Y(template_.rect.y()));
    }
}

QWidget* Dialog::BuildControl(const ControlTemplate& control)
{
    const int id = control.id;
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::BitmapButton: {
        QPushButton* button = control.kind == ControlKind::BitmapButton
                                  ? new BitmapButton(id, this)
                                  : new QPushButton(control.text, this);
        // Only the template's default button answers Enter from other controls: an auto-default
        // button would take Enter over whenever it had the focus once, or with no default at all.
        button->setAutoDefault(false);
        button->setDefault(control.isDefault);
        connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
        return button;
    }
    case ControlKind::Edit:
        return BuildEdit(control, this);
    case ControlKind::Static:
        return BuildStatic(control, this);
    case ControlKind::ListBox: {
        auto* list = new ListWidget(this);
        list->setVerticalScrollBarPolicy(control.verticalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Every line is one line of text: the view then measures one line instead of all.
        list->setUniformItemSizes(true);
        list->setProperty("sorted", control.sorted);
        return list;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        if (auto* view = qobject_cast<QListView*>(combo->view())) {
            view->setUniformItemSizes(true);
        }
        combo->setProperty("sorted", control.sorted);
        return combo;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(control.text, this);
    case ControlKind::Shade:
        break;
    }
    return nullptr;
}

void Dialog::Open()
{
    setAttribute(Qt::WA_DeleteOnClose);
    SetUp();
    if (!closing_) {
        show();
    }
}

int Dialog::Execute()
{
    setWindowModality(parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    SetUp();
    if (closing_) {
        return result();
    }
    return exec();
}

void Dialog::CloseWindow(int id)
{
    closing_ = true;
    setResult(id);
    if (isVisible()) {
        done(id);
    } else if (testAttribute(Qt::WA_DeleteOnClose)) {
        deleteLater();
    }
}

void Dialog::Command(int id)
{
    if (const auto found = handlers_.find(id); found != handlers_.end()) {
        // The handler may close and so delete this dialog; it runs from its own copy.
        const std::function<void()> handler = found->second;
        handler();
    }
}

QWidget* Dialog::ControlWidget(int id) const
{
    return controls_.value(id, nullptr);
}

void Dialog::OnCommand(int id, std::function<void()> handler)
{
    handlers_[id] = std::move(handler);
}

void Dialog::OnCommands(int firstId, int lastId, const std::function<void(int)>& handler)
{
    for (int id = firstId; id <= lastId; ++id) {
        OnCommand(id, [handler, id] { handler(id); });
    }
}

void Dialog::reject()
{
    Command(kIdCancel);
}

void Dialog::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        Command(kIdCancel);
    }
    // Accepted only when the dialog closes, by now or from its Cancel handler, so that the
    // window's own close goes through and deletes a dialog that deletes itself on close.
    event->setAccepted(closing_);
}

// Enter presses the push button that has the focus; from any other control, the template's
// default button, and nothing in a dialog without one.
void Dialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (enter && plain && focused != nullptr && focused->isEnabled()) {
        focused->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A dialog opens with the focus on its first tab stop, whatever Qt would pick (it puts
// the focus on the default button).
void Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (firstTabStop_ != nullptr && !event->spontaneous() && !shownBefore_) {
        shownBefore_ = true;
        firstTabStop_->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace telvara::ui
