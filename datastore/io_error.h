#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace telvara {

// Codes of our own; every other failure code is the operating system's errno, unchanged.
inline constexpr int kReadShort = 100;      // fewer bytes than a whole record could be read
inline constexpr int kWriteShort = 101;     // fewer bytes than a whole record could be written
inline constexpr int kFileNotOpen = 103;    // operation on a closed file
inline constexpr int kNotRegularFile = 104; // a file of the folder is a link, a FIFO, a device, ...
inline constexpr int kRangeError = 201;     // a value outside its allowed range
inline constexpr int kArithmeticOverflow = 215;

// What the stop message shows.
struct StopReport {
    int code = 0;
    std::string fileName;     // empty when the stop has no file behind it
    std::string description;  // the operating system's text, or ours for our own codes
};

// Shows the stop message. Installed by the shell; the default writes to standard error.
// A reporter may throw to unwind instead of ending the process (tests use this).
using StopReporter = std::function<void(const StopReport&)>;
void SetStopReporter(StopReporter reporter);
// The reporter installed now (empty for the default), for one that adds a step before it.
StopReporter CurrentStopReporter();
// The default report: one line on standard error.
void WriteStopReport(const StopReport& report);

// Records a failed file operation as the one pending I/O error of the process. A
// description, when given, is what the stop message says in place of the code's own text.
void SetIoError(int code, std::string_view fileName, std::string_view description = {});

// Returns the pending I/O error code and clears it.
int TakeIoError();

// The pending I/O error code, left pending.
int PendingIoError();

namespace detail {
// Read on every file operation and every check, so kept where a call can see them inline.
inline int pendingCode = 0;
struct FaultPlan {
    long operationsRun = 0;
    long failAt = 0;
    int code = 0;
    // Bytes a planned short write puts into the file; -1 when the plan is a failure.
    long writeLimit = -1;
    // Every Read from operation failAt on fails, as on a disk that went bad; the other
    // operations work, and the failAt-th fails only if it is a Read.
    bool readsKeepFailing = false;
};
inline FaultPlan faultPlan;
[[noreturn]] void StopOnPendingError();
}  // namespace detail

// True while an I/O error is pending. A run of unchecked calls asks before it writes: after
// a failure its place in the file may no longer be the one it counted, and a write there
// would land on another record.
inline bool IoErrorPending()
{
    return detail::pendingCode != 0;
}

// The I/O check of a checked call: stops the program if an I/O error is pending.
inline void IoCheck()
{
    if (detail::pendingCode != 0) [[unlikely]] {
        detail::StopOnPendingError();
    }
}

// Shows the stop message and ends the process at once with the code as its exit status.
[[noreturn]] void FatalStop(int code, std::string_view fileName = {}, std::string_view description = {});

std::string DescribeFailure(int code);

// Test seam: every file operation first asks whether it must fail, and with which code.
// Counting costs one increment per operation; nothing fails unless a test arms it.
namespace fault {
// Makes the n-th file operation from now (1 = the next one) fail with the code.
void FailOperation(long n, int code);
// Makes the n-th file operation from now, which must be a Write, put only the first
// `bytes` bytes of its record into the file and then find the disk full.
void CutWriteShort(long n, long bytes);
// Makes every Read from the n-th file operation from now on fail with the code, while the
// other operations work: a disk whose surface went bad.
void FailEveryReadFrom(long n, int code);
void Clear();
// Number of file operations run since the last Clear or FailOperation.
long OperationsRun();
}  // namespace fault

// Called at the start of every file operation: 0, or the code it must fail with.
inline int NextOperationFault()
{
    detail::FaultPlan& plan = detail::faultPlan;
    ++plan.operationsRun;
    return plan.operationsRun == plan.failAt && !plan.readsKeepFailing ? plan.code : 0;
}
// Called at the start of every Read in place of NextOperationFault: the same answer, or
// the code of reads that keep failing.
inline int NextReadFault()
{
    const int code = NextOperationFault();
    const detail::FaultPlan& plan = detail::faultPlan;
    return plan.readsKeepFailing && plan.operationsRun >= plan.failAt ? plan.code : code;
}
// Called at the start of a read of `count` records at once (ReadInPlace), each counted as
// one Read: 0 with count cut back to the records before the first that must fail, which
// then fails at the next call; or that code, when it is the first of them.
inline int NextReadFaults(std::size_t& count)
{
    detail::FaultPlan& plan = detail::faultPlan;
    const long first = plan.operationsRun + 1;
    const long failing = plan.readsKeepFailing && plan.failAt < first ? first : plan.failAt;
    if (plan.code == 0 || failing < first || failing >= first + static_cast<long>(count)) {
        plan.operationsRun += static_cast<long>(count);
        return 0;
    }
    if (failing == first) {
        plan.operationsRun = first;
        return plan.code;
    }
    count = static_cast<std::size_t>(failing - first);
    plan.operationsRun = failing - 1;
    return 0;
}
// Called at the start of every Write in place of NextOperationFault: the same answer,
// and in byteLimit how many bytes the write may put into the file before the disk is
// full (left as it is unless a short write is planned for this operation).
int NextWriteFault(std::size_t& byteLimit);

}  // namespace telvara
