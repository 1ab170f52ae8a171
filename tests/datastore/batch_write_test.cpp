// RecordBatchWriter: records gathered and written in stretches of 64 KiB, with every
// failure of a stretch's write stopping where it happened.

#include "datastore_test_util.h"
#include "record_file.h"
#include "records.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <span>
#include <string>

namespace telvara {
namespace {

using test::Bytes;
using test::Concat;
using test::Pending;
using test::ReadBytes;
using test::ReadFileBytes;
using test::TakePending;
using test::WriteFileBytes;

constexpr int kRecord = MessageRecord::kSize;
// Whole message records in one 64 KiB stretch.
constexpr int kPerStretch = static_cast<int>(RecordFile::kReadAhead) / kRecord;
// Two full stretches and part of a third.
constexpr int kRecords = 2 * kPerStretch + 40;

// Record i of a run: no two records alike, and no record the same byte throughout.
Bytes RecordOf(int i)
{
    Bytes bytes(static_cast<std::size_t>(kRecord));
    for (int j = 0; j < kRecord; ++j) {
        bytes[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 3 + j * 13 + 5);
    }
    return bytes;
}

Bytes RecordsOf(int first, int count)
{
    Bytes all;
    for (int i = first; i < first + count; ++i) {
        const Bytes one = RecordOf(i);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// The template Add takes a record class; raw bytes go through a span.
void Add(RecordBatchWriter& batch, const Bytes& record)
{
    batch.Add(std::span<const std::uint8_t>(record));
}

class BatchWriteTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::StopCatcher catcher;
};

// The records reach the file in their order from the file's position, a stretch at a time
// and the rest at Flush, and reads afterwards see them.
TEST_F(BatchWriteTest, WritesTheRecordsInOrderAStretchPerWrite)
{
    const Bytes before = RecordsOf(1000, 3);
    WriteFileBytes("a.dat", before);
    RecordFile file("a.dat", kRecord);
    file.Open();
    Bytes record(static_cast<std::size_t>(kRecord));
    ReadBytes(file, record);
    file.Seek(file.Size());
    ASSERT_EQ(TakePending(), Pending{});

    fault::Clear();
    RecordBatchWriter batch(file);
    for (int i = 0; i < kRecords; ++i) {
        Add(batch, RecordOf(i));
        ASSERT_EQ(TakePending(), Pending{});
        if (i == kPerStretch - 2) {
            EXPECT_EQ(ReadFileBytes("a.dat"), before) << "written before its stretch was full";
        }
        if (i == kPerStretch - 1) {
            EXPECT_EQ(ReadFileBytes("a.dat"), Concat({before, RecordsOf(0, kPerStretch)}));
        }
    }
    batch.Flush();
    EXPECT_EQ(TakePending(), Pending{});
    EXPECT_EQ(fault::OperationsRun(), 3) << "one write per stretch";
    const Bytes after = Concat({before, RecordsOf(0, kRecords)});
    EXPECT_EQ(ReadFileBytes("a.dat"), after);

    // A second Flush has nothing to write.
    batch.Flush();
    EXPECT_EQ(fault::OperationsRun(), 3);

    EXPECT_EQ(file.Position(), 3 + kRecords);
    EXPECT_EQ(file.Size(), 3 + kRecords);
    EXPECT_TRUE(file.AtEnd());
    // The first record read earlier was buffered with the old end: the reads see the new one.
    file.Seek(1);
    Bytes read;
    while (!file.AtEnd()) {
        ReadBytes(file, record);
        read.insert(read.end(), record.begin(), record.end());
    }
    EXPECT_EQ(TakePending(), Pending{});
    EXPECT_EQ(read, Bytes(after.begin() + kRecord, after.end()));
}

struct StretchFault {
    std::string name;
    long write;      // which stretch's write fails, from 1
    long bytesTaken; // -1: it fails with EIO; else the disk takes that many bytes of it
    int code;
};

void PrintTo(const StretchFault& c, std::ostream* out)
{
    *out << c.name;
}

class BatchWriteFault : public BatchWriteTest, public ::testing::WithParamInterface<StretchFault> {};

// A failed stretch stops the program at the Add or Flush that wrote it, with the file
// holding exactly the stretches written before it.
TEST_P(BatchWriteFault, StopsThereWithTheEarlierStretchesWhole)
{
    const StretchFault& c = GetParam();
    RecordFile file("a.dat", kRecord);
    file.Create();
    ASSERT_EQ(TakePending(), Pending{});
    if (c.bytesTaken < 0) {
        fault::FailOperation(c.write, c.code);
    } else {
        fault::CutWriteShort(c.write, c.bytesTaken);
    }
    RecordBatchWriter batch(file);
    int added = 0;
    const auto writeAll = [&] {
        for (; added < kRecords; ++added) {
            Add(batch, RecordOf(added));
            IoCheck();
        }
        batch.Flush();
        IoCheck();
    };
    EXPECT_STOPS(writeAll(), c.code, "a.dat");
    // The Add that fills the failing stretch, or the Flush after the last Add.
    const int full = static_cast<int>(c.write) * kPerStretch;
    EXPECT_EQ(added, full <= kRecords ? full - 1 : kRecords) << "stopped at another record";
    EXPECT_EQ(ReadFileBytes("a.dat"), RecordsOf(0, static_cast<int>(c.write - 1) * kPerStretch));
    fault::Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, BatchWriteFault,
    ::testing::Values(StretchFault{"FirstFails", 1, -1, EIO}, StretchFault{"SecondFails", 2, -1, ENOSPC},
                      StretchFault{"LastAtFlushFails", 3, -1, EIO},
                      StretchFault{"FirstCutShort", 1, kRecord * 10 + 3, kWriteShort},
                      StretchFault{"SecondCutAtARecordBoundary", 2, kRecord * 20, kWriteShort},
                      StretchFault{"LastAtFlushCutShort", 3, 1, kWriteShort}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace telvara
