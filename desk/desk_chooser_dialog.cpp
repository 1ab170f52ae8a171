/*
 * Fills a list with Nobody and the given names, selects the present desk user's line, and on OK
 * passes the chosen name to the callback. A line's tag, not its position, tells whom it stands
 * for, so Choose reads only the tag once it knows a line is selected.
 */
#include "desk_chooser_dialog.h"

#include <algorithm>

namespace telvara {

DeskChooserDialog::DeskChooserDialog(std::vector<std::string> names, const std::string& deskUser,
                                     std::function<void(const std::string&)> choose)
    : ui::Dialog(kTemplate), names_(std::move(names)), deskUser_(deskUser), choose_(std::move(choose)),
      choices_(*this, kIdChoices)
{
    OnCommand(ui::kIdOk, [this] { Choose(); });
}

void DeskChooserDialog::SetUp()
{
    std::vector<ui::ItemList::Line> lines;
    lines.reserve(names_.size() + 1);
    lines.push_back({"Nobody", kNobody});
    for (std::size_t i = 0; i < names_.size(); ++i) {
        lines.push_back({names_[i], static_cast<std::int32_t>(i)});
    }
    choices_.AddAll(lines);
    int chosen = 0;
    if (!deskUser_.empty()) {
        const auto it = std::ranges::find(names_, deskUser_);
        chosen = it == names_.end() ? 0 : static_cast<int>(it - names_.begin()) + 1;
    }
    choices_.SetSelected(chosen);
    choices_.Focus();
}

// OK (1): the selected line's user, or nobody; nothing selected leaves the desk as it is.
void DeskChooserDialog::Choose()
{
    const int selected = choices_.SelectedIndex();
    if (selected < 0) {
        return;
    }
    const std::int32_t tag = choices_.Tag(selected);
    const std::string name = tag == kNobody ? std::string() : names_[static_cast<std::size_t>(tag)];
    CloseWindow(ui::kIdOk);
    choose_(name);
}

}  // namespace telvara
