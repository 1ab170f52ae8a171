#pragma once

#include <functional>

namespace telvara {

// Ends the program at once with the status. Nothing of the program runs afterwards: no
// handler that waits in a message box of another window resumes.
[[noreturn]] void EndProgram(int status);

// Test seam: runs instead of ending the process; it must not return (tests throw).
void SetProgramEndForTesting(std::function<void(int)> end);

}  // namespace telvara
