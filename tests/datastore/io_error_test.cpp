/*
 * Exercises the single pending I/O error that record file operations leave behind, and the fatal
 * stop that a later check turns it into. Failures are provoked with files in a temporary folder,
 * by opening a name that does not exist or reading from an empty file, and are then observed
 * through TakeIoError, TakePending or IoCheck. Most tests stay in their own process because the
 * stop is turned into an exception, while the death tests let a child process exit and match its
 * status and stderr. The pending error outlives the call that set it, so the order of calls inside
 * each test matters.
 */
#include "datastore_test_util.h"
#include "io_error.h"
#include "record_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Pending;
using test::ReadBytes;
using test::ReadFileBytes;
using test::TakePending;
using test::WriteBytes;

// Size of one record in bytes. kRecordBytes has exactly this length, so writing it once adds one
// whole record and Size(), which counts records, gives 1.
constexpr int kRecord = 4;
const Bytes kRecordBytes{0x0A, 0x0B, 0x0C, 0x0D};

class PendingErrorTest : public ::testing::Test {
protected:
    // The tests use bare file names, so the folder has to be in place before any file is opened.
    // Members are destroyed in reverse order, which means the catcher goes before the folder.
    test::TempFolder folder;
    test::StopCatcher catcher;
};

TEST_F(PendingErrorTest, TakeIoErrorReturnsTheCodeOnceThenZero)
{
    RecordFile missing("missing.dat", kRecord);
    missing.Open();
    EXPECT_EQ(TakeIoError(), ENOENT);
    // Taking the code also clears it, so the second call finds nothing pending.
    EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(PendingErrorTest, IoCheckWithNothingPendingGoesOn)
{
    RecordFile file("a.dat", kRecord);
    file.Create();
    EXPECT_NO_THROW(IoCheck());
}

// A checked call stops on what an earlier unchecked call left, even though its own
// operation ran and succeeded; the stop names the file that failed.
TEST_F(PendingErrorTest, UncheckedFailureThenSuccessfulCheckedCallStopsWithTheUncheckedFailure)
{
    RecordFile missing("missing.dat", kRecord);
    missing.Open();
    RecordFile good("good.dat", kRecord);
    good.Create();
    // The comma operator runs the write first and the check second, both inside the expected stop.
    // The check throws ENOENT for missing.dat, and the bytes compared below show that the write to
    // good.dat was carried out all the same.
    EXPECT_STOPS((WriteBytes(good, kRecordBytes), IoCheck()), ENOENT, "missing.dat");
    EXPECT_EQ(ReadFileBytes("good.dat"), kRecordBytes);
}

TEST_F(PendingErrorTest, LaterFailureReplacesTheCodeAndFileOfAnOlderOne)
{
    RecordFile missing("missing.dat", kRecord);
    missing.Open();
    RecordFile empty("empty.dat", kRecord);
    empty.Create();
    Bytes buffer(kRecord);
    // Asking for four bytes from an empty file leaves kReadShort. Code and file name change
    // together: ENOENT with missing.dat becomes kReadShort with empty.dat, never a mix of the two.
    ReadBytes(empty, buffer);
    EXPECT_EQ(TakePending(), (Pending{kReadShort, "empty.dat"}));
}

TEST_F(PendingErrorTest, SuccessfulOperationsLeaveAnOlderCodePending)
{
    RecordFile missing("missing.dat", kRecord);
    missing.Open();
    RecordFile good("good.dat", kRecord);
    good.Create();
    WriteBytes(good, kRecordBytes);
    good.Seek(0);
    Bytes buffer(kRecord);
    ReadBytes(good, buffer);
    // Results are dropped here and in the next line, as only the effect on the pending error
    // counts.
    good.Size();
    good.AtEnd();
    good.Close();
    EXPECT_EQ(TakePending(), (Pending{ENOENT, "missing.dat"}));
}

// Every operation runs whatever is pending; none of them looks at the code first.
TEST_F(PendingErrorTest, OperationsRunWhileAnErrorIsPending)
{
    RecordFile missing("missing.dat", kRecord);
    missing.Open();
    RecordFile file("a.dat", kRecord);
    file.Create();
    WriteBytes(file, kRecordBytes);
    file.Seek(0);
    Bytes buffer(kRecord);
    ReadBytes(file, buffer);
    // The buffer began as four zero bytes, so equality proves that the read really filled it while
    // ENOENT was pending.
    EXPECT_EQ(buffer, kRecordBytes);
    EXPECT_EQ(file.Size(), 1);
    EXPECT_EQ(TakeIoError(), ENOENT);
}

struct DescribedCode {
    int code;
    // True for codes the program defines itself, false for errno values. It decides which
    // description the test expects.
    bool ours;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// DescribedCode.
void PrintTo(const DescribedCode& c, std::ostream* out)
{
    *out << "code " << c.code << (c.ours ? ", our own" : ", the system's");
}

class StopReportTest : public PendingErrorTest, public ::testing::WithParamInterface<DescribedCode> {};

// A type of its own for the exception, so that the handler catches only what the test's reporter
// threw. It holds the report by value, which keeps it valid after FatalStop has been unwound.
struct ReportSeen {
    StopReport report;
};

TEST_P(StopReportTest, ReporterIsShownTheCodeFileAndDescription)
{
    const int code = GetParam().code;
    // Throwing is what brings control back to the test: a reporter that returns lets FatalStop end
    // the process.
    SetStopReporter([](const StopReport& report) { throw ReportSeen{report}; });
    try {
        FatalStop(code, "message.dat");
    } catch (const ReportSeen& seen) {
        EXPECT_EQ(seen.report.code, code);
        EXPECT_EQ(seen.report.fileName, "message.dat");
        if (GetParam().ours) {
            // Several of our codes are also errno values on Linux (100 is ENETDOWN):
            // the system's text would be misleading.
            EXPECT_FALSE(seen.report.description.empty());
            EXPECT_NE(seen.report.description, std::strerror(code));
        } else {
            EXPECT_EQ(seen.report.description, std::strerror(code));
        }
        return;
    }
    FAIL() << "the reporter was not called";
}

// The code number becomes the test name, ENOENT giving Code2, so a code may be listed only once.
INSTANTIATE_TEST_SUITE_P(Codes, StopReportTest,
                         ::testing::Values(DescribedCode{ENOENT, false}, DescribedCode{ENOSPC, false},
                                           DescribedCode{EIO, false}, DescribedCode{EISDIR, false},
                                           DescribedCode{kReadShort, true}, DescribedCode{kWriteShort, true},
                                           DescribedCode{kFileNotOpen, true}, DescribedCode{kRangeError, true},
                                           DescribedCode{kArithmeticOverflow, true}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(PendingErrorTest, OurOwnCodesHaveDistinctDescriptions)
{
    // A set drops equal texts, so five entries remain only if all five descriptions differ.
    const std::set<std::string> texts{DescribeFailure(kReadShort), DescribeFailure(kWriteShort),
                                      DescribeFailure(kFileNotOpen), DescribeFailure(kRangeError),
                                      DescribeFailure(kArithmeticOverflow)};
    EXPECT_EQ(texts.size(), 5u);
}

TEST_F(PendingErrorTest, StopWithoutAFileReportsNoFileName)
{
    SetStopReporter([](const StopReport& report) { throw ReportSeen{report}; });
    try {
        FatalStop(kArithmeticOverflow);
    } catch (const ReportSeen& seen) {
        EXPECT_EQ(seen.report.code, kArithmeticOverflow);
        // With no file argument the name is empty.
        EXPECT_EQ(seen.report.fileName, "");
        return;
    }
    FAIL() << "the reporter was not called";
}

// The real end of the process, seen from outside. No StopCatcher here: FatalStop must
// really end the child process.
class FatalStopEndDeathTest : public ::testing::Test {
protected:
    // In this style the child runs the test binary anew up to the death test, instead of carrying
    // on from a plain fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

class FatalStopDeathTest : public FatalStopEndDeathTest, public ::testing::WithParamInterface<int> {};

TEST_P(FatalStopDeathTest, EndsTheProcessWithTheCodeAsExitStatus)
{
    const int code = GetParam();
    // An exit status keeps only the low eight bits, so a code above 255 could not match here. The
    // pattern also wants the code before the file name on stderr.
    EXPECT_EXIT(FatalStop(code, "message.dat"), ::testing::ExitedWithCode(code),
                std::to_string(code) + ".*message\\.dat");
}

INSTANTIATE_TEST_SUITE_P(Codes, FatalStopDeathTest,
                         ::testing::Values(kReadShort, kWriteShort, kFileNotOpen, kRangeError, kArithmeticOverflow,
                                           ENOENT, ENOSPC, EIO),
                         [](const auto& info) { return "Code" + std::to_string(info.param); });

// A reporter that returns (the shell's stop message) does not keep the program alive.
TEST_F(FatalStopEndDeathTest, EndsTheProcessEvenWhenTheReporterReturns)
{
    EXPECT_EXIT(
        {
            SetStopReporter([](const StopReport& r) {
                // The pattern below expects this exact layout, with 28 being ENOSPC on Linux. The
                // brackets and the dot are escaped there because it is a regular expression.
                std::fprintf(stderr, "shown %d [%s] %s\n", r.code, r.fileName.c_str(), r.description.c_str());
            });
            FatalStop(ENOSPC, "phone.dat");
        },
        ::testing::ExitedWithCode(ENOSPC), "shown 28 \\[phone\\.dat\\] " + std::string(std::strerror(ENOSPC)));
}

// An unchecked failure followed by a checked call that succeeds ends the real process
// with the unchecked call's code.
TEST_F(FatalStopEndDeathTest, CheckedCallEndsTheProcessOnAnEarlierUncheckedFailure)
{
    EXPECT_EXIT(
        {
            // The child makes its own folder; the reporter removes it, as nothing
            // runs after the stop.
            auto* folder = new test::TempFolder;
            SetStopReporter([folder](const StopReport& r) {
                // The error_code overloads keep a failed clean-up from throwing out of the
                // reporter, which would hide the exit status under test. The working directory
                // moves to the root first, so the process no longer stands in the folder being
                // removed.
                std::error_code ignored;
                fs::current_path("/", ignored);
                fs::remove_all(folder->Path(), ignored);
                std::fprintf(stderr, "stopped %d [%s]\n", r.code, r.fileName.c_str());
            });
            RecordFile missing("missing.dat", kRecord);
            missing.Open();
            RecordFile good("good.dat", kRecord);
            good.Create();
            IoCheck();
        },
        ::testing::ExitedWithCode(ENOENT), "stopped 2 \\[missing\\.dat\\]");
}

}  // namespace
}  // namespace telvara
