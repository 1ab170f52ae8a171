/*
 * Turns a reported stop into a Stopped exception while a StopCatcher lives, clearing error and
 * fault state at both ends.
 */
#include "stop_catcher.h"

namespace telvara::test {

Stopped::Stopped(int c, std::string file, std::string text)
    : std::runtime_error("stopped with code " + std::to_string(c) + " on " + file), code(c), fileName(std::move(file)),
      description(std::move(text))
{
}

StopCatcher::StopCatcher()
{
    TakeIoError();
    fault::Clear();
    SetStopReporter([](const StopReport& report) { throw Stopped(report.code, report.fileName, report.description); });
}

StopCatcher::~StopCatcher()
{
    // Installs an empty reporter, not the previous one, so catchers do not nest.
    SetStopReporter({});
    TakeIoError();
    fault::Clear();
}

}  // namespace telvara::test
