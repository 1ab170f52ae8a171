#include "dialog.h"

#include "accessible.h"
#include "dialog_units.h"
#include "folder_lock.h"
#include "scrolling_static.h"
#include "widgets.h"
#include "window_places.h"

#include <algorithm>
#include <cassert>
#include <map>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QApplication>
#include <QKeySequence>
#include <QListView>
#include <QShowEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QWindow>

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

// A line of text is 8 dialog units high.
constexpr int kDialogUnitsPerLine = 8;

QWidget* BuildStatic(const ControlTemplate& control, QWidget* parent)
{
    if (control.verticalScroll) {
        auto* text = new ScrollingStatic(parent);
        text->SetShownText(control.text);
        text->SetTabStop(control.tabStop);
        return text;
    }
    QLabel* label = control.tabStop ? new DisplayLabel(parent) : new QLabel(parent);
    label->setText(control.text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((control.centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    if (control.border) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        // Sideways the text keeps an inset of a pixel and half an "x". A one-line display
        // is just one text line high inside its frame, so its line is centred there: the
        // indent of a text aligned to the top would push it down by as much, and the
        // descenders of g, j and y onto the frame.
        label->setIndent(label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
        if (control.rect.height() < 2 * kDialogUnitsPerLine) {
            label->setAlignment((control.centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    }
    return label;
}

// Whether a control shows a record's text or takes the user's: the controls a caption names.
bool IsField(const ControlTemplate& control)
{
    return control.kind == ControlKind::Edit || control.kind == ControlKind::ListBox ||
           control.kind == ControlKind::ComboBox || (control.kind == ControlKind::Static && control.tabStop);
}

bool IsCaption(const ControlTemplate& control)
{
    return control.kind == ControlKind::Static && !control.border && !control.tabStop && !control.verticalScroll;
}

// How far, in dialog units, a caption may stand above or before the field it names.
constexpr int kCaptionReach = 4;

// The gap between a caption and the field it stands just above or just before, in dialog
// units; -1 when it stands elsewhere.
int CaptionGap(const QRect& caption, const QRect& field)
{
    const bool besideInX = caption.left() < field.left() + field.width() && field.left() < caption.left() + caption.width();
    const bool besideInY = caption.top() < field.top() + field.height() && field.top() < caption.top() + caption.height();
    const int above = field.top() - (caption.top() + caption.height());
    const int before = field.left() - (caption.left() + caption.width());
    if (besideInX && above >= 0 && above <= kCaptionReach) {
        return above;
    }
    if (besideInY && before >= 0 && before <= kCaptionReach) {
        return before;
    }
    return -1;
}

// A caption as a name: without its mnemonic mark, the blanks around it and a closing colon.
QString NameOfCaption(QString caption)
{
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) {
        caption.chop(1);
    }
    return caption.trimmed();
}

}  // namespace

Dialog::Dialog(const QString& templateName, QWidget* owner)
    : QDialog(owner), template_(LoadDialogTemplate(templateName))
{
    InstallAccessibility();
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
    std::vector<QWidget*> built;
    built.reserve(template_.controls.size());
    for (const ControlTemplate& control : template_.controls) {
        QRect rect = units.ToPixels(control.rect);
        QWidget* widget = nullptr;
        if (control.kind == ControlKind::Shade) {
            widget = BuildShade(control, this, rect);
            widget->setProperty(kDecorative, true);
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
        built.push_back(widget);
        if (!control.tip.isEmpty()) {
            widget->setToolTip(control.tip);
            widget->setAccessibleName(control.tip);
        }
        widget->setAccessibleDescription(control.description);
        // A button whose text has no mnemonic gets its key from the template, shown in its
        // tooltip beside what the button does.
        if (auto* button = qobject_cast<QPushButton*>(widget); button != nullptr && !control.key.isEmpty()) {
            const QKeySequence key(control.key);
            button->setShortcut(key);
            const QString what = !control.tip.isEmpty() ? control.tip : NameOfCaption(control.text);
            button->setToolTip(QStringLiteral("%1 (%2)").arg(what, key.toString(QKeySequence::NativeText)));
        } else if (button != nullptr && !control.tip.isEmpty()) {
            // A button with a tip and a mnemonic names its mnemonic's key in the tooltip the same way.
            if (const QKeySequence mnemonic = QKeySequence::mnemonic(control.text); !mnemonic.isEmpty()) {
                button->setToolTip(
                    QStringLiteral("%1 (%2)").arg(control.tip, mnemonic.toString(QKeySequence::NativeText)));
            }
        }
        if (control.kind == ControlKind::Static && control.verticalScroll) {
            // Its own focus policy says whether Tab stops there: only while it scrolls.
            if (previousTabStop != nullptr) {
                setTabOrder(previousTabStop, widget);
                previousTabStop = widget;
            }
        } else if ((control.kind == ControlKind::Static && !control.tabStop) || control.kind == ControlKind::Shade) {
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
    NameFields(built);
    setFixedSize(units.X(template_.rect.width()), units.Y(template_.rect.height()));
    // The place of the window's inside, as every place the framework gives a window: a
    // window made with its frame's place would have the window system take every later
    // place of its inside for its frame's.
    if (template_.placed) {
        setGeometry(QRect(QPoint(units.X(template_.rect.x()), units.Y(template_.rect.y())), size()));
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
        // The blanks a template puts before a caption (" Phone Book", " A") place it on the
        // button; a screen reader says the words alone.
        if (control.kind == ControlKind::PushButton && control.text != control.text.trimmed()) {
            button->setAccessibleName(QString(control.text).remove(QLatin1Char('&')).trimmed());
        }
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
        return control.readOnly ? new ReadOnlyCheckBox(control.text, this) : new QCheckBox(control.text, this);
    case ControlKind::Shade:
        break;
    }
    return nullptr;
}

// Each field a screen reader can reach is named: by the template's name for it, or else by
// the caption just above or before it, which becomes its buddy. A caption the program fills
// in later (a prompt) names its field through the buddy alone, with whatever it then says.
void Dialog::NameFields(const std::vector<QWidget*>& widgets)
{
    const std::vector<ControlTemplate>& controls = template_.controls;
    // The fields each caption stands over, for the captions that name more than one.
    std::map<std::size_t, std::vector<std::size_t>> sharedCaptions;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* field = widgets[i];
        if (!IsField(controls[i]) || !field->accessibleName().isEmpty()) {
            continue;
        }
        std::size_t nearest = controls.size();
        int nearestGap = kCaptionReach + 1;
        for (std::size_t c = 0; c < controls.size(); ++c) {
            const int gap = IsCaption(controls[c]) ? CaptionGap(controls[c].rect, controls[i].rect) : -1;
            if (gap >= 0 && gap < nearestGap) {
                nearest = c;
                nearestGap = gap;
            }
        }
        if (!controls[i].name.isEmpty()) {
            field->setAccessibleName(controls[i].name);
            if (nearest != controls.size()) {
                sharedCaptions[nearest].push_back(i);
            }
            continue;
        }
        if (nearest == controls.size()) {
            continue;
        }
        if (auto* caption = qobject_cast<QLabel*>(widgets[nearest])) {
            caption->setBuddy(field);
        }
        if (const QString name = NameOfCaption(controls[nearest].text); !name.isEmpty()) {
            field->setAccessibleName(name);
        }
    }
    for (const auto& [caption, fields] : sharedCaptions) {
        SplitCaption(qobject_cast<QLabel*>(widgets[caption]), fields, widgets);
    }
}

// One caption over several fields that the template names (" Time:      Date:"): each of
// its words, where they are those names in the fields' order, becomes a label of its own in
// the same place, labelling its field for a screen reader.
void Dialog::SplitCaption(QLabel* caption, std::vector<std::size_t> fields, const std::vector<QWidget*>& widgets)
{
    const std::vector<ControlTemplate>& controls = template_.controls;
    if (caption == nullptr || fields.size() < 2) {
        return;
    }
    std::ranges::sort(fields, {}, [&controls](std::size_t f) { return controls[f].rect.left(); });
    const QString text = caption->text();
    QList<qsizetype> starts{0};
    static const QRegularExpression gap(QStringLiteral("\\S\\s{2,}(?=\\S)"));
    for (auto match = gap.globalMatch(text); match.hasNext();) {
        starts << match.next().capturedEnd();
    }
    if (starts.size() != static_cast<qsizetype>(fields.size())) {
        return;
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const qsizetype end = k + 1 < fields.size() ? starts[static_cast<qsizetype>(k) + 1] : text.size();
        if (NameOfCaption(text.mid(starts[static_cast<qsizetype>(k)], end - starts[static_cast<qsizetype>(k)])) !=
            controls[fields[k]].name) {
            return;
        }
    }
    const QRect whole = caption->geometry();
    const QFontMetrics metrics(caption->font());
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const qsizetype start = starts[static_cast<qsizetype>(k)];
        const qsizetype end = k + 1 < fields.size() ? starts[static_cast<qsizetype>(k) + 1] : text.size();
        const int left = metrics.horizontalAdvance(text.left(start));
        const int right = k + 1 < fields.size() ? metrics.horizontalAdvance(text.left(end)) : whole.width();
        QLabel* part = k == 0 ? caption : new QLabel(this);
        part->setText(text.mid(start, end - start));
        part->setTextFormat(Qt::PlainText);
        part->setAlignment(caption->alignment());
        part->setFocusPolicy(Qt::NoFocus);
        part->setProperty("controlId", -1);
        part->setGeometry(whole.left() + left, whole.top(), right - left, whole.height());
        part->setBuddy(widgets[fields[k]]);
        part->show();
    }
}

Dialog::~Dialog()
{
    RememberPlace();
}

// The first window of a kind opens at its template place, or where the user last moved one
// of its kind; one more while others of its kind are open steps down and right of the
// latest of them by a title bar's height, so that each can be seen. Always on a screen.
void Dialog::PlaceWindow()
{
    static quint64 openings = 0;
    opening_ = ++openings;
    if (!template_.placed) {
        return;
    }
    const Dialog* latest = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* other = qobject_cast<Dialog*>(top);
        if (other != nullptr && other != this && other->isVisible() &&
            other->template_.name.compare(template_.name, Qt::CaseInsensitive) == 0 &&
            (latest == nullptr || other->opening_ > latest->opening_)) {
            latest = other;
        }
    }
    // Places are those of the window's inside, below its title bar: the window system
    // knows the frame only once the window is on the screen, and a frame's corner given
    // back as the inside's would raise the window by a title bar at each opening.
    QPoint place = geometry().topLeft();
    if (latest != nullptr) {
        place = latest->geometry().topLeft() + QPoint(latest->TitleBarHeight(), latest->TitleBarHeight());
    } else if (const std::optional<QPoint> saved = SavedPlace(template_.name)) {
        place = *saved;
    }
    placedAt_ = KeptOnScreen(QRect(place, size()));
    setGeometry(QRect(placedAt_, size()));
}

// The height of the title bar the window manager gave the window: its frame above the
// inside, where that is more than the border below it; the style's guess while the window
// has no title bar yet (not on the screen, or no window manager).
int Dialog::TitleBarHeight() const
{
    // Asked of the window itself: a widget keeps the frame it first saw, which is none when
    // the window manager framed the window without moving its inside.
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    return frame.top() > frame.bottom() ? frame.top() : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
}

// A window that leaves where the framework put it has been moved by the user: its place
// becomes its kind's. Looked at as it goes, not at each move: while a window manager frames
// a new window, the inside's place passes through others that nobody chose.
void Dialog::RememberPlace()
{
    if (opening_ != 0 && template_.placed && !remembered_ && geometry().topLeft() != placedAt_) {
        SavePlace(template_.name, geometry().topLeft());
    }
    remembered_ = true;
}

void Dialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    RememberPlace();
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
    // A modal dialog waits in an event loop, where another window's command could run.
    assert(!FolderHoldActive() && "a modal dialog inside a hold on the data folder");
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
    if (!event->spontaneous() && opening_ == 0) {
        PlaceWindow();
    }
    if (!event->spontaneous()) {
        remembered_ = false;
    }
    QDialog::showEvent(event);
    if (firstTabStop_ != nullptr && !event->spontaneous() && !shownBefore_) {
        shownBefore_ = true;
        firstTabStop_->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace telvara::ui
