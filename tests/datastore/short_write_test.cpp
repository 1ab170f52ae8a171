// A write that the disk takes only in part: an append is undone, so that the file never
// ends in a partial record that would stop every later scan of it.

#include "datastore_test_util.h"
#include "record_file.h"
#include "records.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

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

Bytes Records(int recordSize, int count)
{
    Bytes all;
    for (int i = 0; i < count; ++i) {
        const Bytes one = Filled(static_cast<std::size_t>(recordSize), static_cast<std::uint8_t>(0x10 + i));
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Reads every record from the start as a scan does; the code a checked scan would stop with.
int ScanCode(RecordFile& file)
{
    file.Open();
    Bytes record(static_cast<std::size_t>(file.RecordSize()));
    while (!file.AtEnd()) {
        ReadBytes(file, record);
        if (const int code = TakeIoError(); code != 0) {
            return code;
        }
    }
    return TakeIoError();
}

struct AppendCase {
    std::string name;
    int recordSize;
    int records;
    int partialBytes;  // of a partial record already at the end, which the append overwrites
    long bytesTaken;   // what the disk takes of the new records
    // How the file is brought to the append: each leaves the length known or not.
    std::function<void(RecordFile&)> position;
    // Records the append writes: more than one go in one WriteRecords.
    int appended = 1;
};

// Writes that many records of the value at the current position, as the case appends them.
void Append(RecordFile& file, int count, std::uint8_t value)
{
    const Bytes records = Filled(static_cast<std::size_t>(file.RecordSize() * count), value);
    if (count == 1) {
        WriteBytes(file, records);
    } else {
        file.WriteRecords(records);
    }
}

void PrintTo(const AppendCase& c, std::ostream* out)
{
    *out << c.name;
}

const auto kSeekToSize = [](RecordFile& f) { f.Seek(f.Size()); };
const auto kScanThenAppend = [](RecordFile& f) {
    Bytes record(static_cast<std::size_t>(f.RecordSize()));
    while (!f.AtEnd()) {
        ReadBytes(f, record);
    }
    TakeIoError();  // the partial record, where there is one
    f.Seek(f.Size());
};
// Straight after Open: the file has not told its length yet.
const auto kSeekBlind = [](RecordFile& f) { f.Seek(3); };

class ShortAppend : public ::testing::TestWithParam<AppendCase> {
protected:
    test::TempFolder folder;
    test::StopCatcher catcher;
};

TEST_P(ShortAppend, CutsTheFileBackAndStopsWithShortWrite)
{
    const AppendCase& c = GetParam();
    const Bytes before = Concat({Records(c.recordSize, c.records),
                                 Filled(static_cast<std::size_t>(c.partialBytes), 0xEE)});
    WriteFileBytes("a.dat", before);
    RecordFile file("a.dat", c.recordSize);
    file.Open();
    c.position(file);
    ASSERT_EQ(TakePending(), Pending{});

    fault::CutWriteShort(1, c.bytesTaken);
    EXPECT_STOPS((Append(file, c.appended, 0x77), IoCheck()), kWriteShort, "a.dat");
    EXPECT_EQ(ReadFileBytes("a.dat").size(), before.size());
    if (c.partialBytes == 0) {
        EXPECT_EQ(ReadFileBytes("a.dat"), before);
        // The next start can scan the file to its end and append again.
        EXPECT_EQ(ScanCode(file), 0);
        file.Seek(file.Size());
        WriteBytes(file, Filled(static_cast<std::size_t>(c.recordSize), 0x78));
        EXPECT_EQ(TakePending(), Pending{});
        EXPECT_EQ(ReadFileBytes("a.dat"), Concat({before, Filled(static_cast<std::size_t>(c.recordSize), 0x78)}));
    } else {
        // The old partial record was overwritten in place before the disk filled: what it
        // held is not kept, but the file is no longer than it was.
        const Bytes disk = ReadFileBytes("a.dat");
        EXPECT_TRUE(std::equal(before.begin(), before.end() - c.partialBytes, disk.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortAppend,
    ::testing::Values(AppendCase{"UserOneByteTaken", UserRecord::kSize, 3, 0, 1, kSeekToSize},
                      AppendCase{"UserAllButOneByteTaken", UserRecord::kSize, 3, 0, UserRecord::kSize - 1, kSeekToSize},
                      AppendCase{"MessageHalfTaken", MessageRecord::kSize, 3, 0, 208, kSeekToSize},
                      AppendCase{"MessageAfterAScan", MessageRecord::kSize, 3, 0, 100, kScanThenAppend},
                      AppendCase{"PhoneLengthNotAskedYet", PhoneRecord::kSize, 3, 0, 40, kSeekBlind},
                      AppendCase{"EmptyFile", MessageRecord::kSize, 0, 0, 10, kSeekToSize},
                      AppendCase{"OverAPartialLastRecord", UserRecord::kSize, 3, 5, 20, kScanThenAppend},
                      AppendCase{"SeveralCutInsideTheFirst", MessageRecord::kSize, 3, 0, 100, kSeekToSize, 4},
                      AppendCase{"SeveralCutAfterTwoWholeRecords", UserRecord::kSize, 3, 0, 2 * UserRecord::kSize + 5,
                                 kSeekToSize, 4},
                      AppendCase{"SeveralCutAtARecordBoundary", UserRecord::kSize, 3, 0, 2 * UserRecord::kSize,
                                 kScanThenAppend, 4},
                      AppendCase{"SeveralWithTheLengthNotAskedYet", PhoneRecord::kSize, 3, 0, PhoneRecord::kSize + 1,
                                 kSeekBlind, 3},
                      AppendCase{"SeveralOnAnEmptyFile", MessageRecord::kSize, 0, 0, MessageRecord::kSize, kSeekToSize,
                                 2},
                      AppendCase{"SeveralOverAPartialLastRecord", UserRecord::kSize, 3, 5, 60, kScanThenAppend, 3}),
    [](const auto& info) { return info.param.name; });

// Nothing of the record reaching the disk leaves nothing to cut; the code is the same.
TEST(ShortWriteTest, AnAppendTheDiskTakesNothingOfLeavesTheFileAsItWas)
{
    test::TempFolder folder;
    test::StopCatcher catcher;
    WriteFileBytes("a.dat", Records(4, 2));
    RecordFile file("a.dat", 4);
    file.Open();
    file.Seek(file.Size());
    fault::CutWriteShort(1, 0);
    WriteBytes(file, Filled(4, 0x77));
    EXPECT_EQ(TakePending(), (Pending{kWriteShort, "a.dat"}));
    EXPECT_EQ(ReadFileBytes("a.dat"), Records(4, 2));
}

// Overwriting a record inside the file adds no partial record at the end: the bytes the
// disk took stay in the record (the old ones are not kept anywhere), and the length stays.
TEST(ShortWriteTest, AnOverwriteCutShortKeepsTheLengthAndWhatWasWritten)
{
    test::TempFolder folder;
    test::StopCatcher catcher;
    WriteFileBytes("a.dat", Records(4, 3));
    RecordFile file("a.dat", 4);
    file.Open();
    Bytes record(4);
    ReadBytes(file, record);
    file.Seek(1);
    fault::CutWriteShort(1, 2);
    WriteBytes(file, Filled(4, 0x77));
    EXPECT_EQ(TakePending(), (Pending{kWriteShort, "a.dat"}));
    EXPECT_EQ(ReadFileBytes("a.dat"), (Bytes{0x10, 0x10, 0x10, 0x10, 0x77, 0x77, 0x11, 0x11, 0x12, 0x12, 0x12, 0x12}));
    // What is read afterwards is what the disk holds, not what the buffer held before.
    file.Seek(1);
    ReadBytes(file, record);
    EXPECT_EQ(record, (Bytes{0x77, 0x77, 0x11, 0x11}));
    EXPECT_EQ(TakePending(), Pending{});
}

// Several records from inside the file to past its end, cut short past the end: the file
// goes back to its old length, and the record inside keeps what the disk took.
TEST(ShortWriteTest, SeveralRecordsFromInsideCutShortPastTheEndGoBackToTheOldLength)
{
    test::TempFolder folder;
    test::StopCatcher catcher;
    WriteFileBytes("a.dat", Records(4, 3));
    RecordFile file("a.dat", 4);
    file.Open();
    Bytes record(4);
    ReadBytes(file, record);
    file.Seek(2);
    fault::CutWriteShort(1, 6);
    file.WriteRecords(Filled(12, 0x77));
    EXPECT_EQ(TakePending(), (Pending{kWriteShort, "a.dat"}));
    const Bytes expected = Concat({Records(4, 2), Filled(4, 0x77)});
    EXPECT_EQ(ReadFileBytes("a.dat"), expected);
    EXPECT_EQ(ScanCode(file), 0);
    file.Seek(2);
    ReadBytes(file, record);
    EXPECT_EQ(record, Filled(4, 0x77));
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(TakePending(), Pending{});
}

// Inside the file, several records cut short keep the length and the bytes the disk took.
TEST(ShortWriteTest, SeveralRecordsOverwrittenAndCutShortKeepTheLength)
{
    test::TempFolder folder;
    test::StopCatcher catcher;
    WriteFileBytes("a.dat", Records(4, 4));
    RecordFile file("a.dat", 4);
    file.Open();
    file.Seek(1);
    fault::CutWriteShort(1, 5);
    file.WriteRecords(Filled(8, 0x77));
    EXPECT_EQ(TakePending(), (Pending{kWriteShort, "a.dat"}));
    const Bytes expected{0x10, 0x10, 0x10, 0x10, 0x77, 0x77, 0x77, 0x77, 0x77, 0x12, 0x12, 0x12, 0x13, 0x13, 0x13, 0x13};
    EXPECT_EQ(ReadFileBytes("a.dat"), expected);
    file.Seek(0);
    Bytes all(16);
    for (int i = 0; i < 4; ++i) {
        Bytes record(4);
        ReadBytes(file, record);
        std::copy(record.begin(), record.end(), all.begin() + 4 * i);
    }
    EXPECT_EQ(all, expected);
    EXPECT_EQ(TakePending(), Pending{});
}

// A small tmpfs mounted in the test's folder, which becomes the working directory.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where) : path_(where)
    {
        fs::create_directory(path_);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            error_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~SmallFileSystem()
    {
        if (mounted_) {
            fs::current_path(previous_);
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    fs::path path_;
    fs::path previous_;
    bool mounted_ = false;
    std::string error_;
};

// Fills the file system with one file, a page at a time, until it is full.
void FillUp(const char* name)
{
    std::ofstream out(name, std::ios::binary);
    const std::vector<char> page(4096, 'x');
    while (out.write(page.data(), static_cast<std::streamsize>(page.size()))) {
        out.flush();
    }
}

// On a real disk that fills up: user.dat ends 30 bytes before the end of its last page,
// so an added user's 38-byte record, or the first of several written at once, goes in
// only in part.
class FullFileSystem : public ::testing::TestWithParam<int> {};

TEST_P(FullFileSystem, AnAppendLeavesTheFileAsItWas)
{
    const int appended = GetParam();
    test::TempFolder folder;
    test::StopCatcher catcher;
    SmallFileSystem small(folder.Path() / "small");
    if (!small.Mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << small.Error() << "); the seam cases stand in";
    }
    constexpr int kUsers = 4096 / UserRecord::kSize;
    const Bytes before = Records(UserRecord::kSize, kUsers);
    WriteFileBytes("user.dat", before);
    FillUp("filler");

    RecordFile file("user.dat", UserRecord::kSize);
    file.Open();
    file.Seek(file.Size());
    ASSERT_EQ(TakePending(), Pending{});
    EXPECT_STOPS((Append(file, appended, 0x77), IoCheck()), kWriteShort, "user.dat");
    EXPECT_EQ(ReadFileBytes("user.dat"), before);
    EXPECT_EQ(ScanCode(file), 0);

    // With room made, the same append goes through.
    fs::remove("filler");
    file.Seek(file.Size());
    Append(file, appended, 0x77);
    EXPECT_EQ(TakePending(), Pending{});
    EXPECT_EQ(ReadFileBytes("user.dat"),
              Concat({before, Filled(static_cast<std::size_t>(UserRecord::kSize * appended), 0x77)}));
}

INSTANTIATE_TEST_SUITE_P(Records, FullFileSystem, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "One" : "Several"; });

}  // namespace
}  // namespace telvara
