#pragma once

#include <string>

namespace telvara {

// Whose desk this is, as this login last chose it (in the desktop's settings, never in the
// data folder); empty for nobody's.
std::string SavedDeskUser();
void SaveDeskUser(const std::string& name);

}  // namespace telvara
