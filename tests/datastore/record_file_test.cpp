/*
 * Exercises RecordFile against real files in a temporary working directory. Tests put known bytes
 * on disk, run operations, then compare both the returned data and the file's raw bytes. A failing
 * operation leaves a pending error made of a code and a file name, which TakePending collects and
 * clears; IoCheck turns a pending error into a stop, which EXPECT_STOPS catches. Failures come
 * from three sources: real system errors, calls on a closed file, and faults armed through the
 * fault plan, which must be armed after any setup operation that should succeed.
 */
#include "datastore_test_util.h"
#include "record_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::Filled;
using test::Pending;
using test::ReadBytes;
using test::ReadFileBytes;
using test::TakePending;
using test::WriteBytes;
using test::WriteFileBytes;

// Positions and sizes count records of this many bytes, so Seek(1) means byte 4 and a file of 11
// bytes has Size 2.
constexpr int kRecord = 4;
// The three records share no byte value, so reading or overwriting the wrong record, or starting
// at the wrong byte, shows up in a comparison.
const Bytes kFirst{0x01, 0x02, 0x03, 0x04};
const Bytes kSecond{0x11, 0x12, 0x13, 0x14};
const Bytes kThird{0x21, 0x22, 0x23, 0x24};

class RecordFileTest : public ::testing::Test {
protected:
    // Relative names such as "a.dat" resolve inside this folder, because it is the working
    // directory while the test runs.
    test::TempFolder folder;
    // Makes a stop arrive as the exception test::Stopped, so that a test can observe it and go on.
    test::StopCatcher catcher;
};

TEST_F(RecordFileTest, OpenOrCreateOnMissingFileLeavesAnEmptyOpenFile)
{
    RecordFile file("a.dat", kRecord);
    // True means the file had to be created; the test for an existing file expects false from the
    // same call.
    EXPECT_TRUE(file.OpenOrCreate());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadFileBytes("a.dat"), Bytes{});
    EXPECT_EQ(file.Size(), 0);
    EXPECT_TRUE(file.AtEnd());
    // The failed Open's code was taken, so nothing is left to stop a later checked call.
    EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(RecordFileTest, OpenOrCreateOnExistingFileKeepsItsContentAtRecordZero)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    RecordFile file("a.dat", kRecord);
    EXPECT_FALSE(file.OpenOrCreate());
    EXPECT_EQ(file.Position(), 0);
    // Reading through the same object, with no Seek first, shows that the file is open and placed
    // at its first record.
    Bytes buffer(kRecord);
    ReadBytes(file, buffer);
    EXPECT_EQ(buffer, kFirst);
    EXPECT_EQ(ReadFileBytes("a.dat"), Concat({kFirst, kSecond}));
    EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(RecordFileTest, OpenOrCreateStopsWithTheSystemCodeWhenCreateFailsToo)
{
    // Running as root, permission bits stop nothing; a directory under the name does.
    fs::create_directory("a.dat");
    RecordFile file("a.dat", kRecord);
    // OpenOrCreate stops by itself here, with no IoCheck after it, unlike Read and Write, which
    // only leave a pending error.
    EXPECT_STOPS(file.OpenOrCreate(), EISDIR, "a.dat");
    EXPECT_FALSE(file.IsOpen());
}

// Losing a data file because its Open failed for a passing reason (not its absence)
// is the worst outcome at start-up: the file must be kept, and the failure must stop.
TEST_F(RecordFileTest, OpenOrCreateNeverEmptiesAnExistingFileWhoseOpenFails)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    RecordFile file("a.dat", kRecord);
    // Only the first operation, the Open inside OpenOrCreate, is made to fail, so a Create after
    // it would succeed. If each Open failure were taken for a missing file, that Create would cut
    // the 8 bytes to none.
    fault::FailOperation(1, EIO);
    try {
        file.OpenOrCreate();
    } catch (const test::Stopped&) {
        // Stopping on the Open's failure is a sound answer too.
    }
    EXPECT_EQ(ReadFileBytes("a.dat"), Concat({kFirst, kSecond}));
}

TEST_F(RecordFileTest, OpenOnAnOpenFileGoesBackToRecordZero)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond, kThird}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    Bytes buffer(kRecord);
    ReadBytes(file, buffer);
    ReadBytes(file, buffer);
    // Two reads of 4 bytes put the file at byte 8, which is record 2. Without this step the later
    // check for position 0 would prove nothing.
    ASSERT_EQ(file.Position(), 2);

    file.Open();
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Position(), 0);
    ReadBytes(file, buffer);
    EXPECT_EQ(buffer, kFirst);
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RecordFileTest, CreateEmptiesAnExistingFile)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    RecordFile file("a.dat", kRecord);
    file.Create();
    EXPECT_EQ(ReadFileBytes("a.dat"), Bytes{});
    EXPECT_EQ(file.Size(), 0);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RecordFileTest, CreateOnAnOpenFileEmptiesItAndStartsAtRecordZero)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    // Moves away from the start first. If Create kept this position, the next Write would land at
    // byte 8 and the file would be 12 bytes long instead of 4.
    file.Seek(2);
    file.Create();
    EXPECT_EQ(file.Position(), 0);
    WriteBytes(file, kThird);
    EXPECT_EQ(ReadFileBytes("a.dat"), kThird);
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RecordFileTest, WriteAfterSeekToSizeAppends)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    // Record numbers start at 0, so the count is also the number of the first free place: 8 bytes
    // hold records 0 and 1, and Seek(2) goes to the end.
    file.Seek(file.Size());
    WriteBytes(file, kThird);
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(file.Position(), 3);
    EXPECT_TRUE(file.AtEnd());
    // Each Write reaches the file at once, with no flush or close.
    EXPECT_EQ(ReadFileBytes("a.dat"), Concat({kFirst, kSecond, kThird}));
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RecordFileTest, WriteAfterSeekInsideOverwritesThatRecordOnly)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond, kThird}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    file.Seek(1);
    // Overwrites bytes 4 to 7. The neighbours on both sides are compared too, so a write of the
    // wrong length or at the wrong place is caught.
    WriteBytes(file, Filled(kRecord, 0xEE));
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(file.Position(), 2);
    EXPECT_EQ(ReadFileBytes("a.dat"), Concat({kFirst, Filled(kRecord, 0xEE), kThird}));
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RecordFileTest, ReadsRecordsInTurnFromASeekPosition)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond, kThird}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    file.Seek(1);
    Bytes buffer(kRecord);
    ReadBytes(file, buffer);
    EXPECT_EQ(buffer, kSecond);
    ReadBytes(file, buffer);
    EXPECT_EQ(buffer, kThird);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RecordFileTest, ReadAtEndFailsWithShortReadAndLeavesTheBufferAlone)
{
    WriteFileBytes("a.dat", kFirst);
    RecordFile file("a.dat", kRecord);
    file.Open();
    file.Seek(1);
    ASSERT_TRUE(file.AtEnd());
    // The fill value does not occur in the file, so a buffer that was cleared or partly filled by
    // the failing Read would differ from it.
    Bytes buffer = Filled(kRecord, 0xAA);
    ReadBytes(file, buffer);
    EXPECT_EQ(buffer, Filled(kRecord, 0xAA));
    EXPECT_EQ(TakePending(), (Pending{kReadShort, "a.dat"}));
}

TEST_F(RecordFileTest, CheckedReadAtEndStopsWithShortRead)
{
    RecordFile file("a.dat", kRecord);
    file.Create();
    Bytes buffer(kRecord);
    // The comma expression makes the read and its check one argument of the macro, and the outer
    // parentheses keep the preprocessor from splitting it at the comma. Read alone only records
    // the error; IoCheck is what stops.
    EXPECT_STOPS((ReadBytes(file, buffer), IoCheck()), kReadShort, "a.dat");
}

TEST_F(RecordFileTest, PartialTrailingRecordIsNotCountedButIsNotTheEnd)
{
    // One byte less than a record: the file has 4 + 4 + 3 = 11 bytes, and 11 / 4 gives 2 whole
    // records.
    const Bytes partial{0x31, 0x32, 0x33};
    WriteFileBytes("a.dat", Concat({kFirst, kSecond, partial}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    EXPECT_EQ(file.Size(), 2);

    Bytes buffer(kRecord);
    ReadBytes(file, buffer);
    ReadBytes(file, buffer);
    ASSERT_EQ(TakePending(), Pending{});
    // In records the position equals Size; in bytes three remain, so not at the end.
    EXPECT_EQ(file.Position(), 2);
    EXPECT_FALSE(file.AtEnd());

    // Refilled so that delivered bytes can be told from untouched ones: the short Read stores the
    // three bytes it got and leaves the fourth at 0xAA.
    buffer = Filled(kRecord, 0xAA);
    ReadBytes(file, buffer);
    EXPECT_EQ(TakePending(), (Pending{kReadShort, "a.dat"}));
    EXPECT_EQ(buffer, (Bytes{0x31, 0x32, 0x33, 0xAA}));
}

TEST_F(RecordFileTest, CloseLeavesTheFileClosed)
{
    RecordFile file("a.dat", kRecord);
    file.Create();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(TakePending(), Pending{});
    // Size is called only for the error it leaves: a closed file reports its own code, along with
    // the name it was constructed with.
    file.Size();
    EXPECT_EQ(TakePending(), (Pending{kFileNotOpen, "a.dat"}));
}

TEST_F(RecordFileTest, EraseDeletesTheFileByName)
{
    WriteFileBytes("a.dat", kFirst);
    RecordFile file("a.dat", kRecord);
    file.Erase();
    EXPECT_FALSE(fs::exists("a.dat"));
    EXPECT_EQ(TakePending(), Pending{});
}

// A disk that is really full: a small tmpfs, filled up, mounted over the test's folder in
// a mount namespace of a child process's own, so that nothing outside the child sees it.
// Where the child may not mount, the test is skipped.
TEST_F(RecordFileTest, WriteOnAFullDiskFailsWithShortWrite)
{
    // An exit status set apart from 0 and 1, by which the child tells the parent that it could not
    // mount, as opposed to a test that passed or failed.
    constexpr int kCannotMount = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters. The private namespace comes first, then "/" is made private so that
        // the new mount does not spread to the parent's namespace. After the tmpfs covers ".", the
        // process still stands in the covered directory, so it must enter the folder again by its
        // path to reach the tmpfs.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", ".", "tmpfs", 0, "size=64k") != 0 || ::chdir(folder.Path().c_str()) != 0) {
            // Leaves without running destructors, here and at the end of the child. The forked
            // copy of the folder object must not clean up the parent's folder, and the child must
            // not return into the test runner.
            std::_Exit(kCannotMount);
        }
        RecordFile file("full.dat", kRecord);
        // Created while there is still room. The file stays empty, so it owns no page yet and even
        // a 4-byte write needs space that the filler will have used up.
        file.Create();
        const Bytes filler(256 * 1024, 0x55);
        std::FILE* fill = std::fopen("filler", "wb");
        // 256 KiB cannot fit into 64 KiB, so a short count from fwrite is the proof that the disk
        // is full. A complete write, or a filler that could not be opened, makes the child report
        // failure.
        const bool filled = fill != nullptr && std::fwrite(filler.data(), 1, filler.size(), fill) < filler.size();
        if (fill != nullptr) {
            std::fclose(fill);
        }
        WriteBytes(file, kFirst);
        // Taken between the two writes so that the error of WriteRecords is seen by itself and not
        // mixed with that of Write.
        const Pending single = TakePending();
        file.WriteRecords(Concat({kFirst, kSecond}));
        const Pending several = TakePending();
        // The parent sees only an exit status, so the details go to stderr, which is unbuffered
        // and therefore survives _Exit.
        std::fprintf(stderr, "filled %d, Write %d, WriteRecords %d\n", filled, single.code, several.code);
        std::_Exit(filled && single == Pending{kWriteShort, "full.dat"} && several == Pending{kWriteShort, "full.dat"}
                       ? 0
                       : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to decode, so this has to hold before
    // WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount) {
        GTEST_SKIP() << "no private tmpfs to stand for a full disk";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write on the full disk did not fail with code 101";
}

// One real system failure: prepare sets up the disk before the RecordFile is constructed, run
// provokes the error without checking it, and code is the errno value expected to be pending
// afterwards.
struct OsFailureCase {
    std::string name;
    std::function<void()> prepare;
    std::function<void(RecordFile&)> run;
    int code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages, instead of a dump of the struct's bytes.
void PrintTo(const OsFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordFileOsFailure : public RecordFileTest, public ::testing::WithParamInterface<OsFailureCase> {};

// The system's own error number is what the pending error and the stop carry.
TEST_P(RecordFileOsFailure, StoresTheSystemErrorNumberUnchanged)
{
    GetParam().prepare();
    RecordFile file("a.dat", kRecord);
    GetParam().run(file);
    EXPECT_EQ(TakePending(), (Pending{GetParam().code, "a.dat"}));
}

// GoogleTest builds test names from the last argument, so a case's name must be unique within its
// suite and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, RecordFileOsFailure,
    ::testing::Values(
        OsFailureCase{"OpenMissing", [] {}, [](RecordFile& f) { f.Open(); }, ENOENT},
        OsFailureCase{"OpenDirectory", [] { fs::create_directory("a.dat"); }, [](RecordFile& f) { f.Open(); }, EISDIR},
        OsFailureCase{"CreateDirectory", [] { fs::create_directory("a.dat"); }, [](RecordFile& f) { f.Create(); }, EISDIR},
        OsFailureCase{"EraseMissing", [] {}, [](RecordFile& f) { f.Erase(); }, ENOENT},
        OsFailureCase{"SeekBeforeStart", [] { WriteFileBytes("a.dat", {}); },
                      [](RecordFile& f) {
                          f.Open();
                          // The Open before it succeeds on the empty file, so the pending EINVAL
                          // can only come from asking for a place before byte 0.
                          f.Seek(-1);
                      },
                      EINVAL}),
    [](const auto& info) { return info.param.name; });

// One operation that must fail on a closed file. A lambda may also check the value returned in
// that case, such as a Size of 0 although the file holds two records.
struct ClosedCase {
    std::string name;
    std::function<void(RecordFile&)> run;
};

void PrintTo(const ClosedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordFileClosed : public RecordFileTest, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(RecordFileClosed, FailsWithNotOpenAndLeavesTheFileAlone)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    // Once opened and closed again, as well as never opened.
    RecordFile reopened("a.dat", kRecord);
    // A successful Open followed by Close must bring the object back to the same answers as one
    // that was never opened. The check for no pending error shows that this setup itself went
    // well.
    reopened.Open();
    reopened.Close();
    ASSERT_EQ(TakePending(), Pending{});
    GetParam().run(reopened);
    EXPECT_EQ(TakePending(), (Pending{kFileNotOpen, "a.dat"}));

    RecordFile fresh("a.dat", kRecord);
    GetParam().run(fresh);
    EXPECT_EQ(TakePending(), (Pending{kFileNotOpen, "a.dat"}));
    // Covers both runs: neither object may have reopened the file behind the caller's back and
    // written kThird into it.
    EXPECT_EQ(ReadFileBytes("a.dat"), Concat({kFirst, kSecond}));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RecordFileClosed,
    ::testing::Values(
        ClosedCase{"Read",
                   [](RecordFile& f) {
                       Bytes b = Filled(kRecord, 0xAA);
                       ReadBytes(f, b);
                       EXPECT_EQ(b, Filled(kRecord, 0xAA));
                   }},
        ClosedCase{"Write", [](RecordFile& f) { WriteBytes(f, kThird); }},
        ClosedCase{"WriteRecords", [](RecordFile& f) { f.WriteRecords(Concat({kThird, kFirst})); }},
        ClosedCase{"Seek", [](RecordFile& f) { f.Seek(0); }},
        ClosedCase{"Size", [](RecordFile& f) { EXPECT_EQ(f.Size(), 0); }},
        ClosedCase{"Position", [](RecordFile& f) { f.Position(); }},
        // A scan that asks AtEnd on a broken file must end.
        ClosedCase{"AtEnd", [](RecordFile& f) { EXPECT_TRUE(f.AtEnd()); }},
        ClosedCase{"Close", [](RecordFile& f) { f.Close(); }},
        ClosedCase{"Sync", [](RecordFile& f) { f.Sync(); }}),
    [](const auto& info) { return info.param.name; });

// One operation and the outcome of its injected failure. startsOpen says whether the file is
// opened before the fault is armed, and failedName is the name the pending error must carry.
struct InjectedCase {
    std::string name;
    bool startsOpen;
    std::function<void(RecordFile&)> run;
    std::string failedName;
    // Whether the file is open afterwards; unset where another test covers it.
    std::optional<bool> openAfter;
};

void PrintTo(const InjectedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordFileInjected : public RecordFileTest, public ::testing::WithParamInterface<InjectedCase> {};

// An armed fault makes the operation fail with the planted code, and the operating
// system never sees the operation: the files on disk stay exactly as they were.
TEST_P(RecordFileInjected, FailsWithThePlantedCodeWithoutTouchingTheFiles)
{
    const Bytes content = Concat({kFirst, kSecond});
    WriteFileBytes("a.dat", content);
    RecordFile file("a.dat", kRecord);
    if (GetParam().startsOpen) {
        file.Open();
        ASSERT_EQ(TakePending(), Pending{});
    }
    // Armed after the optional Open, so that number 1 is the operation under test and not its
    // setup.
    fault::FailOperation(1, EIO);
    GetParam().run(file);
    // Checked before Position is called below, because that call is counted as well. Exactly one
    // means that the method did not retry or go on after its failure.
    EXPECT_EQ(fault::OperationsRun(), 1);
    EXPECT_EQ(TakePending(), (Pending{EIO, GetParam().failedName}));
    EXPECT_EQ(ReadFileBytes("a.dat"), content);
    EXPECT_FALSE(fs::exists("b.dat"));
    if (GetParam().openAfter) {
        EXPECT_EQ(file.IsOpen(), *GetParam().openAfter);
    }
    if (file.IsOpen()) {
        // Still at record 0: the failed operation did not move the position.
        EXPECT_EQ(file.Position(), 0);
    }
}

// Return values are checked against a file of two records at record 0, so Size 0 and AtEnd true
// can only be the answers given on failure. WriteRecords passes three records, more than the file
// holds, so any part that got through would change its content.
INSTANTIATE_TEST_SUITE_P(
    Operations, RecordFileInjected,
    ::testing::Values(
        InjectedCase{"Open", false, [](RecordFile& f) { f.Open(); }, "a.dat", false},
        InjectedCase{"Create", false, [](RecordFile& f) { f.Create(); }, "a.dat", false},
        InjectedCase{"Read", true,
                     [](RecordFile& f) {
                         Bytes b = Filled(kRecord, 0xAA);
                         ReadBytes(f, b);
                         EXPECT_EQ(b, Filled(kRecord, 0xAA));
                     },
                     "a.dat", true},
        InjectedCase{"Write", true, [](RecordFile& f) { WriteBytes(f, kThird); }, "a.dat", true},
        InjectedCase{"WriteRecords", true, [](RecordFile& f) { f.WriteRecords(Concat({kThird, kThird, kThird})); },
                     "a.dat", true},
        InjectedCase{"Seek", true, [](RecordFile& f) { f.Seek(1); }, "a.dat", true},
        InjectedCase{"Size", true, [](RecordFile& f) { EXPECT_EQ(f.Size(), 0); }, "a.dat", true},
        InjectedCase{"Position", true, [](RecordFile& f) { f.Position(); }, "a.dat", true},
        InjectedCase{"AtEnd", true, [](RecordFile& f) { EXPECT_TRUE(f.AtEnd()); }, "a.dat", true},
        InjectedCase{"Close", true, [](RecordFile& f) { f.Close(); }, "a.dat", std::nullopt},
        InjectedCase{"Erase", false, [](RecordFile& f) { f.Erase(); }, "a.dat", false},
        InjectedCase{"Sync", true, [](RecordFile& f) { f.Sync(); }, "a.dat", true},
        InjectedCase{"RenameOver", false,
                     [](RecordFile& f) {
                         // Never opened and not present on disk. The test expects the error under
                         // the source's name, "a.dat", and no "b.dat" afterwards.
                         RecordFile target("b.dat", kRecord);
                         f.RenameOver(target);
                     },
                     "a.dat", false},
        InjectedCase{"SyncWorkingDirectory", false, [](RecordFile&) { SyncWorkingDirectory(); }, ".", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(RecordFileTest, PlantedFaultHitsExactlyTheNthOperation)
{
    WriteFileBytes("a.dat", Concat({kFirst, kSecond}));
    RecordFile file("a.dat", kRecord);
    file.Open();
    // Size runs one operation per call here, so calls 1 and 2 succeed, call 3 fails with ENOSPC
    // and returns 0, and call 4 succeeds again: a plan strikes once and leaves the file usable.
    fault::FailOperation(3, ENOSPC);
    EXPECT_EQ(file.Size(), 2);
    EXPECT_EQ(file.Size(), 2);
    EXPECT_EQ(TakePending(), Pending{});
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(TakePending(), (Pending{ENOSPC, "a.dat"}));
    EXPECT_EQ(file.Size(), 2);
    EXPECT_EQ(TakePending(), Pending{});
    EXPECT_EQ(fault::OperationsRun(), 4);
}

TEST_F(RecordFileTest, ClearedFaultPlanFailsNothing)
{
    WriteFileBytes("a.dat", kFirst);
    RecordFile file("a.dat", kRecord);
    fault::FailOperation(1, EIO);
    fault::Clear();
    file.Open();
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(TakePending(), Pending{});
    // Operations are still counted when no fault is armed.
    EXPECT_EQ(fault::OperationsRun(), 1);
}

TEST_F(RecordFileTest, CheckedWriteThatFailsStopsAndWritesNothing)
{
    RecordFile file("a.dat", kRecord);
    file.Create();
    WriteBytes(file, kFirst);
    // A planted code may be one of RecordFile's own codes as well as an errno value.
    fault::FailOperation(1, kWriteShort);
    EXPECT_STOPS((WriteBytes(file, kSecond), IoCheck()), kWriteShort, "a.dat");
    EXPECT_EQ(ReadFileBytes("a.dat"), kFirst);
}

// The file counts as closed after Close even when the close reports an error.
TEST_F(RecordFileTest, CloseThatFailsStillLeavesTheFileClosed)
{
    WriteFileBytes("a.dat", kFirst);
    RecordFile file("a.dat", kRecord);
    file.Open();
    fault::FailOperation(1, EIO);
    file.Close();
    EXPECT_EQ(TakePending(), (Pending{EIO, "a.dat"}));
    EXPECT_FALSE(file.IsOpen());
    // A second view of the same state: the file must also refuse work with the not-open code, not
    // merely answer false from IsOpen.
    file.Size();
    EXPECT_EQ(TakePending(), (Pending{kFileNotOpen, "a.dat"}));
}

// Counts this process's open descriptors from Linux's /proc. The iterator holds a descriptor of
// its own during the scan, so the result is one too high; only the difference between two calls is
// meaningful.
int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Open first closes an open file; a failure of that close must not keep the old
// descriptor alive next to the new one.
TEST_F(RecordFileTest, OpenOnAnOpenFileWhoseCloseFailsReleasesTheOldDescriptor)
{
    WriteFileBytes("a.dat", kFirst);
    RecordFile file("a.dat", kRecord);
    file.Open();
    const int before = OpenDescriptorCount();
    // Number 1 is the close of the old file inside Open. The open that follows succeeds, so the
    // object ends up open while the close's EIO is still pending.
    fault::FailOperation(1, EIO);
    file.Open();
    EXPECT_EQ(TakePending(), (Pending{EIO, "a.dat"}));
    EXPECT_TRUE(file.IsOpen());
    // One descriptor released and one gained leaves the count as it was; an old descriptor left
    // behind would make it before + 1.
    EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace telvara
