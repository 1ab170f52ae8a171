/*
 * Keeps one pending I/O error for the process and turns it into a stop when a checked call finds
 * it. SetIoError stores code, file name and description; TakeIoError clears it, while IoCheck
 * leads through StopOnPendingError to FatalStop, which reports and exits. The fault functions arm
 * a plan that the header's inline functions and NextWriteFault count operations against.
 */
#include "io_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace telvara {
namespace {

// The file of the pending error; its code is detail::pendingCode.
std::string& PendingFileName()
{
    static std::string name;
    return name;
}

// What the stop message says of the pending error, when not the code's own text.
std::string& PendingDescription()
{
    static std::string description;
    return description;
}

StopReporter& Reporter()
{
    static StopReporter reporter;
    return reporter;
}

}  // namespace

void SetStopReporter(StopReporter reporter)
{
    Reporter() = std::move(reporter);
}

StopReporter CurrentStopReporter()
{
    return Reporter();
}

void WriteStopReport(const StopReport& report)
{
    std::fprintf(stderr, "Telvara stopped with code %d%s%s: %s\n", report.code, report.fileName.empty() ? "" : " on ",
                 report.fileName.c_str(), report.description.c_str());
}

void SetIoError(int code, std::string_view fileName, std::string_view description)
{
    // A later failure replaces an earlier one whole: a call without a description empties the old
    // text, so the stop message falls back to DescribeFailure.
    detail::pendingCode = code;
    PendingFileName() = fileName;
    PendingDescription() = description;
}

int TakeIoError()
{
    // Only the code is cleared. The stale name and description do no harm, as they are read only
    // for a code set together with them.
    return std::exchange(detail::pendingCode, 0);
}

int PendingIoError()
{
    return detail::pendingCode;
}

namespace detail {

void StopOnPendingError()
{
    FatalStop(pendingCode, PendingFileName(), PendingDescription());
}

}  // namespace detail

std::string DescribeFailure(int code)
{
    switch (code) {
    case kReadShort: return "A whole record could not be read (end of file reached).";
    case kWriteShort: return "A whole record could not be written (the disk may be full).";
    case kFileNotOpen: return "The file is not open.";
    case kNotRegularFile: return "This is not a regular file.";
    case kRangeError: return "A value is outside its allowed range.";
    case kArithmeticOverflow: return "A number is too large to be counted.";
    default: return std::strerror(code);
    }
}

void FatalStop(int code, std::string_view fileName, std::string_view description)
{
    const StopReport report{code, std::string(fileName),
                            description.empty() ? DescribeFailure(code) : std::string(description)};
    // A reporter that throws leaves here, so the process goes on with the pending code still set.
    if (Reporter()) {
        Reporter()(report);
    } else {
        WriteStopReport(report);
    }
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(code);
}

namespace fault {

void FailOperation(long n, int code)
{
    detail::faultPlan = detail::FaultPlan{0, n, code};
}

void CutWriteShort(long n, long bytes)
{
    // The code stays 0 so that the write is not refused outright; the limit alone marks the plan.
    detail::faultPlan = detail::FaultPlan{0, n, 0, bytes};
}

void FailEveryReadFrom(long n, int code)
{
    detail::faultPlan = detail::FaultPlan{0, n, code, -1, true};
}

void Clear()
{
    detail::faultPlan = detail::FaultPlan{};
}

long OperationsRun()
{
    return detail::faultPlan.operationsRun;
}

}  // namespace fault

int NextWriteFault(std::size_t& byteLimit)
{
    const int code = NextOperationFault();
    const detail::FaultPlan& plan = detail::faultPlan;
    // Compared after NextOperationFault has counted this write. After CutWriteShort(3, 10), the
    // third operation finds 3 == 3, sets byteLimit to 10 and returns 0.
    if (plan.operationsRun == plan.failAt && plan.writeLimit >= 0) {
        byteLimit = static_cast<std::size_t>(plan.writeLimit);
    }
    return code;
}

}  // namespace telvara
