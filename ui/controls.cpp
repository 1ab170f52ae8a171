/*
 * Carries byte-string texts, integer ids and tags between the program and the Qt widgets a dialog
 * has built from its template. Each wrapper looks its widget up in its constructor and keeps a
 * plain pointer to it, so the dialog's controls must exist before the wrapper and outlive its use.
 * The logic shared by lists (sorted placement, index checks, prefix search) sits in ItemList,
 * which reaches the widget through private virtuals that ListBox and ComboBox implement. Those
 * virtuals mostly trust their index, so the public methods check it first.
 */
#include "controls.h"

#include "cp1252.h"
#include "dialog.h"
#include "list_order.h"
#include "scrolling_static.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace telvara::ui {
namespace {

// The control of the id as the widget type the code expects; a template that disagrees
// with the code is a programming error.
template <class W>
W* Bind(const Dialog& dialog, int id)
{
    // An unknown id gives a null widget and a wrong kind fails the cast, so both end in the same
    // exception.
    auto* widget = qobject_cast<W*>(dialog.ControlWidget(id));
    if (widget == nullptr) {
        throw std::logic_error(QStringLiteral("template %1 has no control %2 of kind %3")
                                   .arg(dialog.Template().name).arg(id).arg(W::staticMetaObject.className())
                                   .toStdString());
    }
    return widget;
}

// ListBox passes tags to and from its widget unchanged, so both sides must mean the same number by
// "no tag".
static_assert(ListWidget::kNoTag == ItemList::kNoTag);

std::int32_t TagOf(const QVariant& data)
{
    // An invalid QVariant would convert to 0, which could be mistaken for a real tag.
    return data.isValid() ? data.value<std::int32_t>() : ItemList::kNoTag;
}

// At most max - 1 characters of the text, as a get-text call with a buffer of max bytes.
std::string Truncated(const QString& text, int max)
{
    // The clamp matters because QString::left returns the whole text for a negative length. A max
    // of 80 gives up to 79 characters, and a max of 1 or 0 gives none.
    return ToCp1252(text.left(std::max(max - 1, 0)));
}

}  // namespace

Edit::Edit(Dialog& dialog, int id, int textSize)
{
    // The size counts one place for a terminator, so 21 lets 20 characters be typed.
    const int limit = textSize > 0 ? textSize - 1 : 0;
    // A failed cast is normal here, so it does not go through Bind; only when the control is no
    // single-line edit either does Bind throw. Afterwards exactly one of the two pointers is set,
    // which every other method relies on.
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

void Edit::OnChange(std::function<void()> action)
{
    if (lines_ != nullptr) {
        // The widget is also the connection's context, so the action lives until the widget is
        // destroyed, and whatever it refers to must last as long. A further call adds an action
        // and does not replace the earlier one.
        QObject::connect(lines_, &QPlainTextEdit::textChanged, lines_, [action = std::move(action)] { action(); });
    } else {
        QObject::connect(line_, &QLineEdit::textChanged, line_, [action = std::move(action)] { action(); });
    }
}

Static::Static(Dialog& dialog, int id)
{
    // A template static with a vertical scroll bar is built as a ScrollingStatic, any other as a
    // QLabel, so one of the two must match.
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
            // Equality moves right, so a new item lands behind its equals. With Adams, Baker,
            // baker, Cole, adding BAKER looks at index 2 (equal, low becomes 3), then at index 3
            // (Cole, high becomes 3), and lands at 3.
            if (Item(middle).compare(item, Qt::CaseInsensitive) <= 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        at = low;
    }
    InsertItem(at, item, tag);
    // The index holds only until the list next changes: a later insertion or removal ahead of the
    // item shifts it.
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
    // The bulk path below can only append, so it keeps a sorted list in order only when the list
    // starts empty.
    if (sorted_ && ItemCount() > 0) {
        // Lines that go in among items already there: one at a time.
        for (const Line& line : lines) {
            Add(line.text, line.tag);
        }
        return;
    }
    // Holds, for each place in the list, the index of the line that goes there: Cole, Adams, Baker
    // sorted gives 1, 2, 0.
    std::vector<std::size_t> order(lines.size());
    if (sorted_) {
        // The views borrow the bytes of the lines instead of copying them. The order found must
        // agree with the comparison in Add, whose halving search depends on it later.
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
    // Both vectors are filled in the same order, since position alone pairs a text with its tag.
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
    // An index without an item becomes -1, which clears the selection instead of leaving it as it
    // was.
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
    // The full max counts here, with no place kept for a terminator as in Truncated: a max of 5
    // gives up to 5 characters. A selected item with an empty text returns 0, distinct from the -1
    // for no selection.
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
    // With 5 items and start 3, the search visits 4, 0, 1, 2, 3. With start 4, first is 5 and the
    // remainder wraps it to 0. Start itself comes last, so repeating a search with a single match
    // finds that item again.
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
    // The property is set when the dialog builds the control and only tells ItemList to place
    // items in order; without it the list counts as unsorted.
    sorted_ = list_->property("sorted").toBool();
}

void ListBox::Focus()
{
    list_->setFocus(Qt::OtherFocusReason);
}

int ListBox::ItemCount() const { return list_->count(); }
// QListWidget::item returns null for an index without an item, so the caller must have checked the
// range.
QString ListBox::Item(int index) const { return list_->item(index)->text(); }
std::int32_t ListBox::ItemTag(int index) const { return list_->Tag(index); }

void ListBox::InsertItem(int index, const QString& text, std::int32_t tag)
{
    list_->insertItem(index, text);
    // The tag is set by index, so the item has to be in the list first.
    list_->SetTags(index, {tag});
}

void ListBox::AppendItems(const QStringList& texts, const std::vector<std::int32_t>& tags)
{
    // Taken before the items go in, the old count is the index of the first new one.
    const int first = list_->count();
    list_->addItems(texts);
    list_->SetTags(first, tags);
}

void ListBox::RemoveItem(int index)
{
    // Deleting the selected line leaves no selection; Qt's list would select the next one.
    const bool selected = list_->item(index)->isSelected();
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list_->takeItem(index);
    if (selected) {
        list_->clearSelection();
    }
}
void ListBox::RemoveAll() { list_->clear(); }

int ListBox::Selection() const
{
    // Asks for the selected items and not the current row, because Qt keeps a current row even
    // after the selection is cleared.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void ListBox::Select(int index)
{
    if (index < 0) {
        list_->clearSelection();
        return;
    }
    // Moves the current row and the selection together, so the keyboard carries on from the
    // selected line.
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
    // Qt stores the last argument under Qt::UserRole, the role ItemTag reads.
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
    // insertItems takes texts only, so the tags follow by position: the text at i has landed at
    // first + i.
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
    // The comparison above has to come first, as removing an item can change the current index.
    combo_->removeItem(index);
    if (selected) {
        combo_->setCurrentIndex(-1);
    }
}
void ComboBox::RemoveAll() { combo_->clear(); }
int ComboBox::Selection() const { return combo_->currentIndex(); }
// QComboBox uses -1 for no selection just as ItemList does, so the index passes through unchanged.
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
    // Any number but 0 ticks the box, and Get then returns 1 whatever the number was.
    box_->setChecked(ticked != 0);
}

ButtonRow::ButtonRow(Dialog& dialog, int firstId, int lastId) : firstId_(firstId)
{
    // Both ends are included, and every id between them must be a push button or Bind throws. The
    // button at position k has the id firstId + k, which HoldDown and HeldDown count on.
    for (int id = firstId; id <= lastId; ++id) {
        QPushButton* button = Bind<QPushButton>(dialog, id);
        // Checked is how a push button stays down; a press only ever holds one down, and
        // the row's owner says which.
        button->setCheckable(true);
        // Clicking the held button would let it up, so it is put down again at once; the second
        // signal this raises has down true and does nothing. The handler reads held_ through this,
        // so the row must live as long as its buttons can toggle.
        QObject::connect(button, &QPushButton::toggled, button, [this, button](bool down) {
            if (!down && button == held_) {
                button->setChecked(true);
            }
        });
        buttons_.push_back(button);
    }
}

void ButtonRow::HoldDown(int id)
{
    const int index = id - firstId_;
    // With a first id of 200 and three buttons, 201 picks index 1, while 199 and 203 fall outside
    // and hold none.
    held_ = index >= 0 && static_cast<std::size_t>(index) < buttons_.size() ? buttons_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
    // held_ must already have its new value here: if it still named the old button, the toggled
    // handler would push that one down again as it is let up.
    for (QPushButton* button : buttons_) {
        button->setChecked(button == held_);
    }
}

int ButtonRow::HeldDown() const
{
    // No button in the row is null, so a null held_ is not found and gives -1.
    const auto found = std::find(buttons_.begin(), buttons_.end(), held_);
    return found == buttons_.end() ? -1 : firstId_ + static_cast<int>(found - buttons_.begin());
}

}  // namespace telvara::ui
