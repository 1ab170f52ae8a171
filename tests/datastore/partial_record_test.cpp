#include "data_store.h"
#include "datastore_test_util.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::Pending;
using test::ReadFileBytes;
using test::RunStopping;
using test::TakePending;
using test::WriteFileBytes;

// Bytes that differ from record to record and from place to place, so that a cut in the
// wrong place or a tail in the wrong order shows.
Bytes Counting(std::size_t count, std::uint8_t from)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(from + i * 7);
    }
    return bytes;
}

struct TailCase {
    const char* name;
    int recordSize;
    int wholeRecords;
    std::size_t tailBytes;
};

void PrintTo(const TailCase& c, std::ostream* out)
{
    *out << c.name << " with " << c.wholeRecords << " records and " << c.tailBytes << " bytes";
}

class PartialRecordTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::StopCatcher catcher;
};

class PartialLastRecord : public PartialRecordTest, public ::testing::WithParamInterface<TailCase> {};

// The file keeps its whole records byte for byte, the cut bytes are in NAME.tail byte for
// byte, start-up says what it did, and the file can be scanned to its end again.
TEST_P(PartialLastRecord, IsCutOffIntoATailFileAtStartUp)
{
    const TailCase& c = GetParam();
    const Bytes whole = Counting(static_cast<std::size_t>(c.recordSize * c.wholeRecords), 1);
    const Bytes tail = Counting(c.tailBytes, 200);
    WriteFileBytes(c.name, Concat({whole, tail}));

    DataStore store;
    const std::vector<TailCut> cuts = store.OpenAll().cuts;

    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].fileName, c.name);
    EXPECT_EQ(cuts[0].keptIn, std::string(c.name) + ".tail");
    EXPECT_EQ(cuts[0].bytes, c.tailBytes);
    EXPECT_EQ(ReadFileBytes(std::string(c.name) + ".tail"), tail);
    EXPECT_EQ(ReadFileBytes(c.name), whole);

    RecordFile file(c.name, c.recordSize);
    file.Open();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(c.recordSize));
    while (!file.AtEnd()) {
        file.Read(std::span<std::uint8_t>(record));
    }
    EXPECT_EQ(TakePending(), Pending{}) << "a scan to the end meets no partial record";
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, PartialLastRecord,
    ::testing::Values(TailCase{"user.dat", UserRecord::kSize, 3, 1}, TailCase{"user.dat", UserRecord::kSize, 0, 37},
                      TailCase{"message.dat", MessageRecord::kSize, 2, 1},
                      TailCase{"message.dat", MessageRecord::kSize, 1, 415},
                      TailCase{"phone.dat", PhoneRecord::kSize, 4, 50},
                      TailCase{"phone.dat", PhoneRecord::kSize, 0, 88}),
    [](const auto& info) {
        std::string name = info.param.name;
        name.erase(name.find('.'), 1);
        return name + "_" + std::to_string(info.param.wholeRecords) + "Records" +
               std::to_string(info.param.tailBytes) + "Bytes";
    });

// dial.cfg and msgid.dat are read at record 0 only, and one too short counts as holding
// none: their bytes stay where they are.
TEST_F(PartialRecordTest, TheFilesReadAtRecordZeroOnlyAreLeftAsTheyAre)
{
    const Bytes dial = Counting(DialConfig::kSize + 4, 1);
    const Bytes counter = Counting(MessageIdCounter::kSize + 1, 1);
    WriteFileBytes("dial.cfg", dial);
    WriteFileBytes("msgid.dat", counter);
    DataStore store;
    EXPECT_TRUE(store.OpenAll().cuts.empty());
    EXPECT_EQ(ReadFileBytes("dial.cfg"), dial);
    EXPECT_EQ(ReadFileBytes("msgid.dat"), counter);
    EXPECT_FALSE(fs::exists("dial.cfg.tail"));
    EXPECT_FALSE(fs::exists("msgid.dat.tail"));
}

TEST_F(PartialRecordTest, FilesOfWholeRecordsAreLeftAsTheyAreWithNoTailFile)
{
    const Bytes users = Counting(2 * UserRecord::kSize, 1);
    const Bytes messages = Counting(MessageRecord::kSize, 9);
    WriteFileBytes("user.dat", users);
    WriteFileBytes("message.dat", messages);
    DataStore store;
    EXPECT_TRUE(store.OpenAll().cuts.empty());
    EXPECT_EQ(ReadFileBytes("user.dat"), users);
    EXPECT_EQ(ReadFileBytes("message.dat"), messages);
    for (const auto& entry : fs::directory_iterator(".")) {
        EXPECT_EQ(entry.path().string().find(".tail"), std::string::npos) << entry.path();
    }
}

// Several files cut at one start come back in the order start-up opens them.
TEST_F(PartialRecordTest, EveryFileWithAPartialRecordIsCutAndReportedInFileOrder)
{
    WriteFileBytes("phone.dat", Counting(PhoneRecord::kSize + 5, 3));
    WriteFileBytes("user.dat", Counting(UserRecord::kSize + 2, 4));
    DataStore store;
    const std::vector<TailCut> cuts = store.OpenAll().cuts;
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].fileName, "user.dat");
    EXPECT_EQ(cuts[0].bytes, 2u);
    EXPECT_EQ(cuts[1].fileName, "phone.dat");
    EXPECT_EQ(cuts[1].bytes, 5u);
}

// A tail file from an earlier cut is never written over: the new one takes the next number,
// and a name taken by anything at all (a link among them, which is not followed) is skipped.
TEST_F(PartialRecordTest, AnExistingTailFileGetsTheNextNumberAndStaysAsItWas)
{
    const Bytes earlier = Counting(10, 50);
    const Bytes earlierStill = Counting(4, 90);
    WriteFileBytes("phone.dat.tail", earlier);
    WriteFileBytes("phone.dat.tail.1", earlierStill);
    const fs::path outside = folder.Path() / "elsewhere" / "made.dat";
    fs::create_symlink(outside, "phone.dat.tail.2");
    const Bytes whole = Counting(PhoneRecord::kSize, 1);
    const Bytes tail = Counting(7, 130);
    WriteFileBytes("phone.dat", Concat({whole, tail}));

    DataStore store;
    const std::vector<TailCut> cuts = store.OpenAll().cuts;

    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].keptIn, "phone.dat.tail.3");
    EXPECT_EQ(ReadFileBytes("phone.dat.tail.3"), tail);
    EXPECT_EQ(ReadFileBytes("phone.dat.tail"), earlier);
    EXPECT_EQ(ReadFileBytes("phone.dat.tail.1"), earlierStill);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("phone.dat.tail.2")));
    EXPECT_FALSE(fs::exists(outside.parent_path()));
    EXPECT_EQ(ReadFileBytes("phone.dat"), whole);
}

// A stop at any step of the cut loses no byte: the tail is in the data file still, or in
// a tail file already, and the next start finishes the cut.
TEST_F(PartialRecordTest, AStopAtEveryStepOfTheCutLosesNoByte)
{
    const Bytes whole = Counting(3 * UserRecord::kSize, 1);
    const Bytes tail = Counting(11, 170);
    const auto tailFiles = [] {
        std::vector<Bytes> found;
        for (const char* name : {"user.dat.tail", "user.dat.tail.1"}) {
            if (fs::exists(name)) {
                found.push_back(ReadFileBytes(name));
            }
        }
        return found;
    };

    long operations = 0;
    {
        test::TempFolder clean;
        WriteFileBytes("user.dat", Concat({whole, tail}));
        DataStore store;
        fault::Clear();
        store.OpenAll();
        operations = fault::OperationsRun();
    }
    bool sawUncut = false;
    bool sawCut = false;
    for (long k = 1; k <= operations; ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k) + " of " + std::to_string(operations));
        test::TempFolder fresh;
        WriteFileBytes("user.dat", Concat({whole, tail}));
        {
            DataStore store;
            fault::FailOperation(k, EIO);
            RunStopping([&] { store.OpenAll(); });
            fault::Clear();
        }
        const Bytes left = ReadFileBytes("user.dat");
        const std::vector<Bytes> kept = tailFiles();
        const bool keptWhole = !kept.empty() && kept.front() == tail;
        if (left == whole) {
            sawCut = true;
            EXPECT_TRUE(keptWhole) << "cut before its bytes were kept";
        } else {
            sawUncut = true;
            EXPECT_EQ(left, Concat({whole, tail}));
        }

        DataStore next;
        ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
        EXPECT_EQ(ReadFileBytes("user.dat"), whole);
        const std::vector<Bytes> after = tailFiles();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), tail) << "the last tail file written holds the whole tail";
    }
    EXPECT_TRUE(sawUncut);
    EXPECT_TRUE(sawCut);
}

}  // namespace
}  // namespace telvara
