#include "stop_catcher.h"

namespace telvara::test {

Stopped::Stopped(int c, std::string file)
    : std::runtime_error("stopped with code " + std::to_string(c) + " on " + file), code(c), fileName(std::move(file))
{
}

StopCatcher::StopCatcher()
{
    TakeIoError();
    fault::Clear();
    SetStopReporter([](const StopReport& report) { throw Stopped(report.code, report.fileName); });
}

StopCatcher::~StopCatcher()
{
    SetStopReporter({});
    TakeIoError();
    fault::Clear();
}

}  // namespace telvara::test
