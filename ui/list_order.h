#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace telvara::ui {

// The order a sorted list gives texts of Windows-1252 bytes: Qt's comparison of the texts
// as shown with case ignored (QString::compare with Qt::CaseInsensitive), equal texts in
// the order they came. Returns the indexes of the texts in that order.
std::vector<std::size_t> SortedOrder(const std::vector<std::string_view>& texts);

}  // namespace telvara::ui
