#pragma once

#include "io_error.h"

#include <stdexcept>
#include <string>

namespace telvara::test {

// Thrown in place of ending the process while a StopCatcher is installed.
struct Stopped : std::runtime_error {
    Stopped(int code, std::string fileName, std::string description = {});
    int code;
    std::string fileName;
    std::string description;  // what the stop message says of the failure
};

// While it lives, FatalStop throws Stopped instead of ending the process, so that a test
// can see the code and what the files hold at the moment of the stop. It also clears any
// pending I/O error and fault plan on both ends.
class StopCatcher {
public:
    StopCatcher();
    ~StopCatcher();
    StopCatcher(const StopCatcher&) = delete;
    StopCatcher& operator=(const StopCatcher&) = delete;
};

}  // namespace telvara::test
