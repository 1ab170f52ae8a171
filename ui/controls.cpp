#include "controls.h"

#include "cp1252.h"
#include "dialog.h"
#include "list_order.h"
#include "scrolling_static.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace telvara::ui {
namespace {

// The control of the id as the widget type the code expects; a template that disagrees
// with the code is a programming error.
template <class W>
W* Bind(const Dialog& dialog, int id)
{
    auto* widget = qobject_cast<W*>(dialog.ControlWidget(id));
    if (widget == nullptr) {
        throw std::logic_error(QStringLiteral("template %1 has no control %2 of kind %3")
                                   .arg(dialog.Template().name).arg(id).arg(W::staticMetaObject.className())
                                   .toStdString());
    }
    return widget;
}

// How long a button pressed by its key shows down, as Qt's own shortcut press does.
constexpr int kShortcutPressMs = 100;

// Hands the events of the widgets it watches to a function; true from it keeps an event.
class KeyWatcher : public QObject {
public:
    KeyWatcher(QObject* parent, std::function<bool(QObject*, QEvent*)> filter)
        : QObject(parent), filter_(std::move(filter))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> filter_;
};

static_assert(ListWidget::kNoTag == ItemList::kNoTag);

std::int32_t TagOf(const QVariant& data)
{
    return data.isValid() ? data.value<std::int32_t>() : ItemList::kNoTag;
}

// At most max - 1 characters of the text, as a get-text call with a buffer of max bytes.
std::string Truncated(const QString& text, int max)
{
    return ToCp1252(text.left(std::max(max - 1, 0)));
}

}  // namespace

Edit::Edit(Dialog& dialog, int id, int textSize)
{
    const int limit = textSize > 0 ? textSize - 1 : 0;
    lines_ = qobject_cast<MultiLineEdit*>(dialog.ControlWidget(id));
    if (lines_ != nullptr) {
        lines_->SetLimit(limit);
        return;
    }
    line_ = Bind<LineEdit>(dialog, id);
    line_->SetLimit(limit);
}

std::string Edit::GetText(int max) const
{
    return Truncated(lines_ != nullptr ? lines_->StoredText() : line_->text(), max);
}

void Edit::SetText(std::string_view text)
{
    if (lines_ != nullptr) {
        lines_->ShowStored(FromCp1252(text));
    } else {
        line_->ShowStored(FromCp1252(text));
    }
}

void Edit::Clear()
{
    SetText({});
}

void Edit::Insert(std::string_view text)
{
    if (lines_ != nullptr) {
        lines_->InsertStored(FromCp1252(text));
    } else {
        line_->InsertStored(FromCp1252(text));
    }
}

void Edit::OnChanged(std::function<void()> action)
{
    if (lines_ != nullptr) {
        QObject::connect(lines_, &QPlainTextEdit::textChanged, lines_, action);
    } else {
        QObject::connect(line_, &QLineEdit::textChanged, line_, [action](const QString&) { action(); });
    }
}

Static::Static(Dialog& dialog, int id)
{
    scrolling_ = qobject_cast<ScrollingStatic*>(dialog.ControlWidget(id));
    if (scrolling_ == nullptr) {
        label_ = Bind<QLabel>(dialog, id);
    }
}

std::string Static::GetText(int max) const
{
    return Truncated(scrolling_ != nullptr ? scrolling_->ShownText() : label_->text(), max);
}

void Static::SetText(std::string_view text)
{
    if (scrolling_ != nullptr) {
        scrolling_->SetShownText(FromCp1252(text));
    } else {
        label_->setText(FromCp1252(text));
    }
}

void Static::Clear()
{
    SetText({});
}

int ItemList::Add(std::string_view text, std::int32_t tag)
{
    const QString item = FromCp1252(text);
    int at = ItemCount();
    if (sorted_) {
        // After every item that does not sort after the new one, as a sorted list inserts;
        // the items are in that order already, so the place is found by halving.
        int low = 0;
        int high = at;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (Item(middle).compare(item, Qt::CaseInsensitive) <= 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        at = low;
    }
    InsertItem(at, item, tag);
    return at;
}

void ItemList::AddTexts(const std::vector<std::string>& texts)
{
    std::vector<Line> lines;
    lines.reserve(texts.size());
    for (const std::string& text : texts) {
        lines.push_back({text});
    }
    AddAll(lines);
}

void ItemList::AddAll(const std::vector<Line>& lines)
{
    if (sorted_ && ItemCount() > 0) {
        // Lines that go in among items already there: one at a time.
        for (const Line& line : lines) {
            Add(line.text, line.tag);
        }
        return;
    }
    std::vector<std::size_t> order(lines.size());
    if (sorted_) {
        std::vector<std::string_view> texts;
        texts.reserve(lines.size());
        for (const Line& line : lines) {
            texts.emplace_back(line.text);
        }
        // Equal lines stay in the order they came, as Add puts a line after its equals.
        order = SortedOrder(texts);
    } else {
        std::iota(order.begin(), order.end(), std::size_t{0});
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    std::vector<std::int32_t> tags;
    tags.reserve(lines.size());
    for (const std::size_t i : order) {
        texts.append(FromCp1252(lines[i].text));
        tags.push_back(lines[i].tag);
    }
    AppendItems(texts, tags);
}

void ItemList::Delete(int index)
{
    if (index >= 0 && index < ItemCount()) {
        RemoveItem(index);
    }
}

void ItemList::Clear()
{
    RemoveAll();
}

void ItemList::SetSelected(int index)
{
    Select(index >= 0 && index < ItemCount() ? index : -1);
}

int ItemList::SelectedIndex() const
{
    return Selection();
}

int ItemList::SelectedText(std::string& buffer, int max) const
{
    const int index = Selection();
    if (index < 0) {
        return -1;
    }
    buffer = ToCp1252(Item(index).left(std::max(max, 0)));
    return static_cast<int>(buffer.size());
}

int ItemList::SelectByPrefix(std::string_view prefix, int start)
{
    const QString wanted = FromCp1252(prefix);
    const int count = ItemCount();
    if (count == 0) {
        return -1;
    }
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int step = 0; step < count; ++step) {
        const int index = (first + step) % count;
        if (Item(index).startsWith(wanted, Qt::CaseInsensitive)) {
            Select(index);
            return index;
        }
    }
    return -1;
}

int ItemList::Count() const
{
    return ItemCount();
}

std::string ItemList::ItemText(int index) const
{
    return index >= 0 && index < ItemCount() ? ToCp1252(Item(index)) : std::string();
}

std::int32_t ItemList::Tag(int index) const
{
    return index >= 0 && index < ItemCount() ? ItemTag(index) : kNoTag;
}

ListBox::ListBox(Dialog& dialog, int id) : list_(Bind<ListWidget>(dialog, id))
{
    sorted_ = list_->property("sorted").toBool();
}

void ListBox::Focus()
{
    list_->setFocus(Qt::OtherFocusReason);
}

int ListBox::ItemCount() const { return list_->count(); }
QString ListBox::Item(int index) const { return list_->item(index)->text(); }
std::int32_t ListBox::ItemTag(int index) const { return list_->Tag(index); }

void ListBox::InsertItem(int index, const QString& text, std::int32_t tag)
{
    list_->insertItem(index, text);
    list_->SetTags(index, {tag});
}

void ListBox::AppendItems(const QStringList& texts, const std::vector<std::int32_t>& tags)
{
    const int first = list_->count();
    list_->addItems(texts);
    list_->SetTags(first, tags);
}

void ListBox::RemoveItem(int index)
{
    // Deleting the selected line leaves no selection; Qt's list would select the next one.
    const bool selected = list_->item(index)->isSelected();
    delete list_->takeItem(index);
    if (selected) {
        list_->clearSelection();
    }
}
void ListBox::RemoveAll() { list_->clear(); }

int ListBox::Selection() const
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void ListBox::Select(int index)
{
    if (index < 0) {
        list_->clearSelection();
        return;
    }
    list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

ComboBox::ComboBox(Dialog& dialog, int id) : combo_(Bind<QComboBox>(dialog, id))
{
    sorted_ = combo_->property("sorted").toBool();
}

int ComboBox::ItemCount() const { return combo_->count(); }
QString ComboBox::Item(int index) const { return combo_->itemText(index); }
std::int32_t ComboBox::ItemTag(int index) const { return TagOf(combo_->itemData(index, Qt::UserRole)); }

void ComboBox::InsertItem(int index, const QString& text, std::int32_t tag)
{
    // Adding selects nothing; Qt's combo box would select the first item it gets.
    const bool noneSelected = combo_->currentIndex() < 0;
    combo_->insertItem(index, text, tag);
    if (noneSelected) {
        combo_->setCurrentIndex(-1);
    }
}

void ComboBox::AppendItems(const QStringList& texts, const std::vector<std::int32_t>& tags)
{
    const bool noneSelected = combo_->currentIndex() < 0;
    const int first = combo_->count();
    combo_->insertItems(first, texts);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        combo_->setItemData(first + static_cast<int>(i), tags[i], Qt::UserRole);
    }
    if (noneSelected) {
        combo_->setCurrentIndex(-1);
    }
}

void ComboBox::RemoveItem(int index)
{
    // As for a list box: the selection goes with the selected item instead of moving on.
    const bool selected = combo_->currentIndex() == index;
    combo_->removeItem(index);
    if (selected) {
        combo_->setCurrentIndex(-1);
    }
}
void ComboBox::RemoveAll() { combo_->clear(); }
int ComboBox::Selection() const { return combo_->currentIndex(); }
void ComboBox::Select(int index) { combo_->setCurrentIndex(index); }

void ComboBox::OnSelectionChange(std::function<void()> action)
{
    QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_, [action = std::move(action)] { action(); });
}

void ComboBox::SetEnabled(bool enabled) { combo_->setEnabled(enabled); }
bool ComboBox::IsEnabled() const { return combo_->isEnabled(); }

CheckBox::CheckBox(Dialog& dialog, int id) : box_(Bind<QCheckBox>(dialog, id)) {}

int CheckBox::Get() const
{
    return box_->isChecked() ? 1 : 0;
}

void CheckBox::Set(int ticked)
{
    box_->setChecked(ticked != 0);
}

ButtonRow::ButtonRow(Dialog& dialog, int firstId, int lastId) : firstId_(firstId)
{
    for (int id = firstId; id <= lastId; ++id) {
        QPushButton* button = Bind<QPushButton>(dialog, id);
        // Checked is how a push button stays down; a press only ever holds one down, and
        // the row's owner says which.
        button->setCheckable(true);
        QObject::connect(button, &QPushButton::toggled, button, [this, button](bool down) {
            if (!down && button == held_) {
                button->setChecked(true);
            }
        });
        buttons_.push_back(button);
    }
    // The keys of the row and the Tab stop that follows the keyboard along it.
    keys_ = new KeyWatcher(buttons_.front(), [this](QObject* watched, QEvent* event) {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (event->type() == QEvent::FocusIn) {
            MakeTabStop(button);
        } else if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            // Alt and a letter shows it going down and up and presses it, as for any button,
            // and only then gives it the focus, unless its command put the focus elsewhere:
            // a letter that took the focus while still up would be said as not chosen (Qt's
            // own shortcut handling focuses a button that stays down before pressing it).
            QPointer<QWidget> before = QApplication::focusWidget();
            button->setDown(true);
            QTimer::singleShot(kShortcutPressMs, button, [button, before] {
                button->setDown(false);
                button->click();
                if (QApplication::focusWidget() == before) {
                    button->setFocus(Qt::ShortcutFocusReason);
                }
            });
            return true;
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                return MoveFocus(button, key->key());
            }
        }
        return false;
    });
    for (QPushButton* button : buttons_) {
        button->installEventFilter(keys_);
    }
    MakeTabStop(buttons_.front());
}

// The buttons outlive the row while their dialog takes its widgets down.
ButtonRow::~ButtonRow()
{
    delete keys_;
}

void ButtonRow::MakeTabStop(QPushButton* stop)
{
    for (QPushButton* button : buttons_) {
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Left and Right go to the button before and after in the row's order, Up and Down to the
// nearest one in the line above or below; true when the key was the row's.
bool ButtonRow::MoveFocus(QPushButton* from, int key)
{
    const auto at = std::find(buttons_.begin(), buttons_.end(), from);
    if (at == buttons_.end()) {
        return false;
    }
    QPushButton* to = nullptr;
    switch (key) {
    case Qt::Key_Left:
        to = at == buttons_.begin() ? nullptr : *(at - 1);
        break;
    case Qt::Key_Right:
        to = at + 1 == buttons_.end() ? nullptr : *(at + 1);
        break;
    case Qt::Key_Home:
        to = buttons_.front();
        break;
    case Qt::Key_End:
        to = buttons_.back();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QPoint here = from->geometry().center();
        const int way = key == Qt::Key_Up ? -1 : 1;
        std::pair<int, int> nearest{INT_MAX, INT_MAX};
        for (QPushButton* button : buttons_) {
            const QPoint there = button->geometry().center();
            const int down = (there.y() - here.y()) * way;
            const std::pair<int, int> distance{down, std::abs(there.x() - here.x())};
            if (down > from->height() / 2 && distance < nearest) {
                nearest = distance;
                to = button;
            }
        }
        break;
    }
    default:
        return false;
    }
    if (to != nullptr) {
        to->setFocus(Qt::TabFocusReason);
    }
    return true;
}

void ButtonRow::HoldDown(int id)
{
    const int index = id - firstId_;
    held_ = index >= 0 && static_cast<std::size_t>(index) < buttons_.size() ? buttons_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
    for (QPushButton* button : buttons_) {
        button->setChecked(button == held_);
    }
    if (held_ != nullptr) {
        MakeTabStop(held_);
    }
}

void ButtonRow::Describe(const QString& text)
{
    for (QPushButton* button : buttons_) {
        button->setAccessibleDescription(text);
    }
}

int ButtonRow::HeldDown() const
{
    const auto found = std::find(buttons_.begin(), buttons_.end(), held_);
    return found == buttons_.end() ? -1 : firstId_ + static_cast<int>(found - buttons_.begin());
}

}  // namespace telvara::ui
