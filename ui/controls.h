#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace telvara::ui {

class Dialog;
class LineEdit;
class ListWidget;
class MultiLineEdit;
class ScrollingStatic;

// Typed wrappers over a dialog's template controls, bound once by id in the dialog's
// constructor. Texts are the 8-bit Windows-1252 bytes of the data files.

// A single- or multi-line edit. Bound with text size n, it takes at most n - 1 typed
// characters; a multi-line edit hands its line breaks over as CR LF. Text set or inserted
// by the program is shown as it is, neither cut to the limit nor filtered, and comes back
// from GetText byte for byte while the user leaves it unchanged.
class Edit {
public:
    Edit(Dialog& dialog, int id, int textSize = 0);

    // At most max - 1 characters.
    std::string GetText(int max) const;
    void SetText(std::string_view text);
    void Clear();
    // Replaces the selection; into an empty edit this sets the text.
    void Insert(std::string_view text);
    // Runs the action whenever the text changes, by the user or the program.
    void OnChange(std::function<void()> action);

private:
    LineEdit* line_ = nullptr;
    MultiLineEdit* lines_ = nullptr;
};

// A static text, plain or scrolling. Setting its text shows the bytes as they are, cut to
// nothing and filtered of nothing (a CR LF pair shows as a line break); get text gives back
// what is shown.
class Static {
public:
    Static(Dialog& dialog, int id);

    // At most max - 1 characters.
    std::string GetText(int max) const;
    void SetText(std::string_view text);
    void Clear();

private:
    QLabel* label_ = nullptr;
    ScrollingStatic* scrolling_ = nullptr;
};

// What list boxes and drop-down lists have in common: items added at the end, or in order
// when the template marks the list sorted, one selected item at most. Each item may carry
// a tag, a number stored with it (the record a line stands for).
class ItemList {
public:
    // The tag of an item added without one, and of an index without an item.
    static constexpr std::int32_t kNoTag = -1;
    struct Line {
        std::string text;
        std::int32_t tag = kNoTag;
    };

    virtual ~ItemList() = default;

    // Returns the index the item landed at. A sorted list puts it after every item that
    // does not sort after it, case ignored.
    int Add(std::string_view text, std::int32_t tag = kNoTag);
    // Adds every line in one pass; the list ends exactly as if each had been added by Add
    // in turn, but a sorted list is sorted once instead of searched once per line.
    void AddAll(const std::vector<Line>& lines);
    // AddAll for lines without tags.
    void AddTexts(const std::vector<std::string>& texts);
    // Index -1 (or any index without an item) does nothing.
    void Delete(int index);
    void Clear();
    void SetSelected(int index);
    int SelectedIndex() const;
    // At most max characters; -1, with the buffer untouched, when nothing is selected.
    int SelectedText(std::string& buffer, int max) const;
    // Selects the first item that begins with the text, case ignored, searching from the
    // item after start to the end, then from the top up to start itself. Returns the
    // index selected, or -1 with the selection unchanged when no item matches.
    int SelectByPrefix(std::string_view prefix, int start);
    int Count() const;
    std::string ItemText(int index) const;
    std::int32_t Tag(int index) const;

protected:
    // Read once from the template when the list is bound.
    bool sorted_ = false;

private:
    virtual int ItemCount() const = 0;
    virtual QString Item(int index) const = 0;
    virtual std::int32_t ItemTag(int index) const = 0;
    virtual void InsertItem(int index, const QString& text, std::int32_t tag) = 0;
    // Appends the items in their order, in one step where the widget allows it.
    virtual void AppendItems(const QStringList& texts, const std::vector<std::int32_t>& tags) = 0;
    virtual void RemoveItem(int index) = 0;
    virtual void RemoveAll() = 0;
    virtual int Selection() const = 0;
    virtual void Select(int index) = 0;
};

class ListBox : public ItemList {
public:
    ListBox(Dialog& dialog, int id);

    // Puts the keyboard focus on the list; with nothing selected, its first line is.
    void Focus();

private:
    int ItemCount() const override;
    QString Item(int index) const override;
    std::int32_t ItemTag(int index) const override;
    void InsertItem(int index, const QString& text, std::int32_t tag) override;
    void AppendItems(const QStringList& texts, const std::vector<std::int32_t>& tags) override;
    void RemoveItem(int index) override;
    void RemoveAll() override;
    int Selection() const override;
    void Select(int index) override;

    ListWidget* list_;
};

class ComboBox : public ItemList {
public:
    ComboBox(Dialog& dialog, int id);

    // Runs the action whenever the selection changes, by the user or the program.
    void OnSelectionChange(std::function<void()> action);
    // A disabled list keeps its items and selection but takes no input and shows greyed.
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

private:
    int ItemCount() const override;
    QString Item(int index) const override;
    std::int32_t ItemTag(int index) const override;
    void InsertItem(int index, const QString& text, std::int32_t tag) override;
    void AppendItems(const QStringList& texts, const std::vector<std::int32_t>& tags) override;
    void RemoveItem(int index) override;
    void RemoveAll() override;
    int Selection() const override;
    void Select(int index) override;

    QComboBox* combo_;
};

class CheckBox {
public:
    CheckBox(Dialog& dialog, int id);

    // 1 ticked, 0 not.
    int Get() const;
    void Set(int ticked);

private:
    QCheckBox* box_;
};

// A row of push buttons of which one at most stays down, as tabs do: the one whose choice
// the dialog shows.
class ButtonRow {
public:
    ButtonRow(Dialog& dialog, int firstId, int lastId);
    // The buttons keep the row's address.
    ButtonRow(const ButtonRow&) = delete;
    ButtonRow& operator=(const ButtonRow&) = delete;

    // Holds the button of the id down and lets every other one up; an id outside the row
    // lets them all up.
    void HoldDown(int id);
    // The id of the button held down; -1 for none.
    int HeldDown() const;

private:
    int firstId_;
    std::vector<QPushButton*> buttons_;
    QPushButton* held_ = nullptr;
};

}  // namespace telvara::ui
