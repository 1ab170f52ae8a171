#pragma once

#include "io_error.h"

namespace telvara {

// The stop message of a failed file operation: modal over every window, giving the code,
// the file and the system's description of the error.
void ShowStopBox(const StopReport& report);

}  // namespace telvara
