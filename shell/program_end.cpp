/*
 * Ends the process without running destructors or exit handlers, unless an installed override
 * throws first.
 */
#include "program_end.h"

#include <cstdio>
#include <cstdlib>

namespace telvara {
namespace {

std::function<void(int)>& EndOverride()
{
    static std::function<void(int)> end;
    return end;
}

}  // namespace

void EndProgram(int status)
{
    if (EndOverride()) {
        EndOverride()(status);
    }
    // _Exit need not flush stdio buffers, so pending output is written here.
    std::fflush(nullptr);
    std::_Exit(status);
}

void SetProgramEndForTesting(std::function<void(int)> end)
{
    EndOverride() = std::move(end);
}

}  // namespace telvara
