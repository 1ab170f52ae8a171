#include "io_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace telvara {
namespace {

struct PendingError {
    int code = 0;
    std::string fileName;
};

PendingError& Pending()
{
    static PendingError pending;
    return pending;
}

StopReporter& Reporter()
{
    static StopReporter reporter;
    return reporter;
}

struct FaultPlan {
    long operationsRun = 0;
    long failAt = 0;
    int code = 0;
    // Bytes a planned short write puts into the file; -1 when the plan is a failure.
    long writeLimit = -1;
};

FaultPlan& Plan()
{
    static FaultPlan plan;
    return plan;
}

}  // namespace

void SetStopReporter(StopReporter reporter)
{
    Reporter() = std::move(reporter);
}

void SetIoError(int code, std::string_view fileName)
{
    Pending().code = code;
    Pending().fileName = fileName;
}

int TakeIoError()
{
    return std::exchange(Pending().code, 0);
}

void IoCheck()
{
    if (Pending().code != 0) {
        FatalStop(Pending().code, Pending().fileName);
    }
}

std::string DescribeFailure(int code)
{
    switch (code) {
    case kReadShort: return "A whole record could not be read (end of file reached).";
    case kWriteShort: return "A whole record could not be written (the disk may be full).";
    case kFileNotOpen: return "The file is not open.";
    case kRangeError: return "A value is outside its allowed range.";
    case kArithmeticOverflow: return "A number is too large to be counted.";
    default: return std::strerror(code);
    }
}

void FatalStop(int code, std::string_view fileName)
{
    const StopReport report{code, std::string(fileName), DescribeFailure(code)};
    if (Reporter()) {
        Reporter()(report);
    } else {
        std::fprintf(stderr, "Telvara stopped with code %d%s%s: %s\n", code,
                     fileName.empty() ? "" : " on ", report.fileName.c_str(),
                     report.description.c_str());
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

namespace fault {

void FailOperation(long n, int code)
{
    Plan() = FaultPlan{0, n, code};
}

void CutWriteShort(long n, long bytes)
{
    Plan() = FaultPlan{0, n, 0, bytes};
}

void Clear()
{
    Plan() = FaultPlan{};
}

long OperationsRun()
{
    return Plan().operationsRun;
}

}  // namespace fault

int NextOperationFault()
{
    FaultPlan& plan = Plan();
    ++plan.operationsRun;
    return plan.operationsRun == plan.failAt ? plan.code : 0;
}

int NextWriteFault(std::size_t& byteLimit)
{
    const int code = NextOperationFault();
    const FaultPlan& plan = Plan();
    if (plan.operationsRun == plan.failAt && plan.writeLimit >= 0) {
        byteLimit = static_cast<std::size_t>(plan.writeLimit);
    }
    return code;
}

}  // namespace telvara
