// The read-ahead buffer of RecordFile against a plain model of the file: whatever mix of
// reads, writes, seeks, appends, replacements and failures runs, every read returns what
// the file holds at that moment, and the file holds what the writes put there.

#include "data_store.h"
#include "datastore_test_util.h"
#include "record_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::Pending;
using test::ReadBytes;
using test::TakePending;
using test::WriteBytes;
using test::WriteFileBytes;

constexpr const char* kFileName = "a.dat";
constexpr std::uint8_t kUntouched = 0xAA;

// The file's bytes in one read: the runs below compare the whole file thousands of times.
Bytes DiskBytes()
{
    std::ifstream in(kFileName, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(std::filesystem::file_size(kFileName)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(in) << "cannot read " << kFileName;
    return bytes;
}

// The content of a record written with a tag: no two tags give the same bytes, and no
// record holds the same byte at every place, so a record read from a wrong offset shows.
Bytes Pattern(int recordSize, int tag)
{
    Bytes bytes(static_cast<std::size_t>(recordSize));
    for (int j = 0; j < recordSize; ++j) {
        bytes[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(tag * 37 + (tag >> 8) * 5 + j * 11 + 1);
    }
    return bytes;
}

Bytes Records(int recordSize, int count, int firstTag)
{
    Bytes all;
    for (int i = 0; i < count; ++i) {
        const Bytes one = Pattern(recordSize, firstTag + i);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

enum class Kind {
    Open, Create, Read, Write, WriteRun, Seek, SeekToSize, AtEnd, Size, Position, Close, Replace, Scan, ReadInPlace, ScanInPlace
};

// One step of a case. Write takes a tag; Seek a record; WriteRun and Replace a count and
// a first tag.
struct Step {
    Kind kind;
    int arg = 0;
    int arg2 = 0;
};

Step Open() { return {Kind::Open}; }
Step Create() { return {Kind::Create}; }
Step Read() { return {Kind::Read}; }
Step Write(int tag) { return {Kind::Write, tag}; }
// Records of the tags firstTag, firstTag + 1, ... in one WriteRecords.
Step WriteRun(int count, int firstTag) { return {Kind::WriteRun, count, firstTag}; }
Step Seek(int record) { return {Kind::Seek, record}; }
Step SeekToSize() { return {Kind::SeekToSize}; }
Step AtEnd() { return {Kind::AtEnd}; }
Step Size() { return {Kind::Size}; }
Step Position() { return {Kind::Position}; }
Step Close() { return {Kind::Close}; }
Step Replace(int count, int firstTag) { return {Kind::Replace, count, firstTag}; }
// AtEnd and Read in turn until AtEnd says the end or a Read fails.
Step Scan() { return {Kind::Scan}; }
// Up to `most` records without a copy.
Step ReadInPlace(int most) { return {Kind::ReadInPlace, most}; }
// ReadInPlace of up to `most` at a time until it answers none.
Step ScanInPlace(int most) { return {Kind::ScanInPlace, most}; }

// What the file must hold and where its position must stand.
struct Model {
    Bytes content;
    std::int64_t position = 0;
    bool open = false;
};

// Runs steps on a real RecordFile and on the model side by side and compares every
// answer, the pending error after every operation, and at the end the file's bytes.
// With a planted fault, the failed operation is expected to change nothing but what
// the failure policy says (a failed Close still closes; Open and Create close first).
class Runner {
public:
    Runner(int recordSize, Bytes initial)
        : recordSize_(recordSize), file_(kFileName, recordSize), scratch_("a.tmp", recordSize)
    {
        model_.content = std::move(initial);
        WriteFileBytes(kFileName, model_.content);
    }

    // Plants a fault at the k-th file operation from now (0: none).
    void PlantFault(long k)
    {
        faultAt_ = k;
        if (k > 0) {
            fault::FailOperation(k, EIO);
        } else {
            fault::Clear();
        }
    }

    // False when a checked step stopped the program: the run ends there.
    bool Run(const Step& step)
    {
        if (step.kind == Kind::Scan) {
            for (;;) {
                if (!RunOne({Kind::AtEnd}) || lastAtEnd_ || !RunOne({Kind::Read}) || lastReadFailed_) {
                    return !stopped_;
                }
            }
        }
        if (step.kind == Kind::ScanInPlace) {
            while (RunOne(ReadInPlace(step.arg)) && !lastReadFailed_ && !inPlace_.empty()) {
            }
            return !stopped_;
        }
        return RunOne(step);
    }

    void ExpectFileHoldsTheModel() const { EXPECT_EQ(DiskBytes(), model_.content); }
    const Model& ModelState() const { return model_; }
    bool Stopped() const { return stopped_; }

private:
    using Sub = int;  // which file operation of a step, counted from 1

    bool RunOne(const Step& step)
    {
        const long before = fault::OperationsRun();
        operationsBefore_ = before;
        Act(step);
        if (stopped_) {
            return false;
        }
        const long after = fault::OperationsRun();
        const bool faulted = faultAt_ > 0 && before < faultAt_ && faultAt_ <= after;
        const Sub failedSub = faulted ? static_cast<Sub>(faultAt_ - before) : 0;
        Expect(step, failedSub);
        return true;
    }

    void Act(const Step& step)
    {
        switch (step.kind) {
        case Kind::Open: file_.Open(); break;
        case Kind::Create: file_.Create(); break;
        case Kind::Read:
            readBuffer_.assign(static_cast<std::size_t>(recordSize_), kUntouched);
            ReadBytes(file_, readBuffer_);
            break;
        case Kind::Write: WriteBytes(file_, Pattern(recordSize_, step.arg)); break;
        case Kind::WriteRun: file_.WriteRecords(Records(recordSize_, step.arg, step.arg2)); break;
        case Kind::Seek: file_.Seek(step.arg); break;
        case Kind::SeekToSize: answer_ = file_.Size(); file_.Seek(answer_); break;
        case Kind::AtEnd: answer_ = file_.AtEnd() ? 1 : 0; break;
        case Kind::Size: answer_ = file_.Size(); break;
        case Kind::Position: answer_ = file_.Position(); break;
        case Kind::Close: file_.Close(); break;
        case Kind::Replace:
            try {
                ReplaceAtomically(file_, scratch_, [&](RecordFile& scratch) {
                    for (int i = 0; i < step.arg; ++i) {
                        WriteBytes(scratch, Pattern(recordSize_, step.arg2 + i));
                        IoCheck();
                    }
                });
            } catch (const test::Stopped&) {
                // A stop part-way through a replacement leaves the old or the new content.
                TakeIoError();
                const Bytes disk = DiskBytes();
                EXPECT_TRUE(disk == model_.content || disk == Records(recordSize_, step.arg, step.arg2));
                stopped_ = true;
            }
            break;
        case Kind::ReadInPlace: {
            const std::span<const std::uint8_t> records = file_.ReadInPlace(static_cast<std::size_t>(step.arg));
            inPlace_.assign(records.begin(), records.end());
            break;
        }
        case Kind::Scan:
        case Kind::ScanInPlace: break;
        }
    }

    // Checks the answer and the pending error of one step and moves the model on.
    void Expect(const Step& step, Sub failedSub)
    {
        const std::int64_t size = static_cast<std::int64_t>(model_.content.size());
        const std::int64_t record = recordSize_;
        int code = 0;
        lastAtEnd_ = false;
        lastReadFailed_ = false;
        if (failedSub != 0) {
            code = ExpectFailed(step, failedSub);
        } else {
            switch (step.kind) {
            case Kind::Open:
                model_ = {model_.content, 0, true};
                break;
            case Kind::Create:
                model_ = {{}, 0, true};
                break;
            case Kind::Close:
                code = model_.open ? 0 : kFileNotOpen;
                model_.open = false;
                break;
            case Kind::Read: {
                Bytes expected(static_cast<std::size_t>(recordSize_), kUntouched);
                if (!model_.open) {
                    code = kFileNotOpen;
                } else {
                    const std::int64_t available = std::clamp<std::int64_t>(size - model_.position, 0, record);
                    if (available > 0) {
                        std::copy_n(model_.content.begin() + model_.position, available, expected.begin());
                    }
                    model_.position += available;
                    code = available < record ? kReadShort : 0;
                }
                lastReadFailed_ = code != 0;
                EXPECT_EQ(readBuffer_, expected) << "reading at byte " << model_.position;
                break;
            }
            case Kind::Write:
            case Kind::WriteRun:
                if (!model_.open) {
                    code = kFileNotOpen;
                } else {
                    const Bytes bytes = step.kind == Kind::Write ? Pattern(recordSize_, step.arg)
                                                                 : Records(recordSize_, step.arg, step.arg2);
                    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
                    model_.content.resize(std::max<std::size_t>(model_.content.size(), model_.position + length));
                    std::copy(bytes.begin(), bytes.end(), model_.content.begin() + model_.position);
                    model_.position += length;
                }
                break;
            case Kind::Seek:
                code = model_.open ? 0 : kFileNotOpen;
                if (model_.open) {
                    model_.position = step.arg * record;
                }
                break;
            case Kind::SeekToSize:
                code = model_.open ? 0 : kFileNotOpen;
                EXPECT_EQ(answer_, model_.open ? size / record : 0);
                if (model_.open) {
                    model_.position = size / record * record;
                }
                break;
            case Kind::AtEnd:
                code = model_.open ? 0 : kFileNotOpen;
                lastAtEnd_ = !model_.open || model_.position >= size;
                EXPECT_EQ(answer_, lastAtEnd_ ? 1 : 0) << "at byte " << model_.position << " of " << size;
                break;
            case Kind::Size:
                code = model_.open ? 0 : kFileNotOpen;
                EXPECT_EQ(answer_, model_.open ? size / record : 0);
                break;
            case Kind::Position:
                code = model_.open ? 0 : kFileNotOpen;
                EXPECT_EQ(answer_, model_.open ? model_.position / record : 0);
                break;
            case Kind::Replace:
                model_ = {Records(recordSize_, step.arg, step.arg2), 0, true};
                break;
            case Kind::ReadInPlace: {
                Bytes expected;
                if (!model_.open) {
                    code = kFileNotOpen;
                } else {
                    // As many records as the buffer holds, at least one while a whole
                    // record is left, at most as many as asked for.
                    const std::int64_t left = std::max<std::int64_t>(size - model_.position, 0);
                    const std::int64_t most = std::min<std::int64_t>(step.arg, left / record);
                    const std::int64_t count = static_cast<std::int64_t>(inPlace_.size()) / record;
                    EXPECT_EQ(static_cast<std::int64_t>(inPlace_.size()) % record, 0);
                    EXPECT_LE(count, most);
                    EXPECT_GE(count, std::min<std::int64_t>(most, 1));
                    expected.assign(model_.content.begin() + model_.position,
                                    model_.content.begin() + model_.position + std::min(count, most) * record);
                    model_.position += std::min(count, most) * record;
                    if (most == 0 && left > 0 && step.arg > 0) {
                        model_.position += left;
                        code = kReadShort;
                    }
                }
                lastReadFailed_ = code != 0;
                EXPECT_EQ(inPlace_, expected) << "reading in place at byte " << model_.position;
                break;
            }
            case Kind::Scan:
            case Kind::ScanInPlace: break;
            }
        }
        EXPECT_EQ(TakePending(), code == 0 ? Pending{} : (Pending{code, kFileName}));
        EXPECT_EQ(file_.IsOpen(), model_.open);
    }

    // A planted fault: the operation fails before the system sees it. Returns the code
    // left pending.
    int ExpectFailed(const Step& step, Sub failedSub)
    {
        switch (step.kind) {
        case Kind::Open:
        case Kind::Create:
            // On an open file the first operation is the Close, which closes anyway; the
            // Open or Create then runs in full.
            if (model_.open && failedSub == 1) {
                model_ = {step.kind == Kind::Open ? model_.content : Bytes{}, 0, true};
            } else {
                model_.open = false;
            }
            break;
        case Kind::Close: model_.open = false; break;
        case Kind::Read:
            EXPECT_EQ(readBuffer_, Bytes(static_cast<std::size_t>(recordSize_), kUntouched));
            lastReadFailed_ = true;
            break;
        case Kind::AtEnd:
            EXPECT_EQ(answer_, 1);
            lastAtEnd_ = true;
            break;
        case Kind::ReadInPlace:
            EXPECT_TRUE(inPlace_.empty());
            lastReadFailed_ = true;
            break;
        case Kind::SeekToSize:
            // A failed Size answers 0, and the Seek that follows goes to record 0.
            if (failedSub == 1) {
                EXPECT_EQ(answer_, 0);
                if (!model_.open) {
                    return kFileNotOpen;
                }
                model_.position = 0;
            }
            break;
        default: break;
        }
        return EIO;
    }

    int recordSize_;
    RecordFile file_;
    RecordFile scratch_;
    Model model_;
    long faultAt_ = 0;
    Bytes readBuffer_;
    Bytes inPlace_;
    long operationsBefore_ = 0;
    std::int32_t answer_ = 0;
    bool lastAtEnd_ = false;
    bool lastReadFailed_ = false;
    bool stopped_ = false;
};

// A case is built for a record size: the records in the file at the start, the bytes of
// a partial record after them, and the steps.
struct Shape {
    int records;
    int partialBytes;
    std::vector<Step> steps;
};

struct BufferCase {
    std::string name;
    std::function<Shape(int recordSize, int records)> build;
};

void PrintTo(const BufferCase& c, std::ostream* out)
{
    *out << c.name;
}

// The record that straddles the first 64 KiB boundary of the file, or on a file too
// short for one the middle record.
int Straddling(int recordSize, int records)
{
    return std::min(static_cast<int>(RecordFile::kReadAhead) / recordSize, records / 2);
}

// Enough records for a file of about 80 KiB: past one read-ahead stretch.
int RecordsPastOneStretch(int recordSize)
{
    return 80 * 1024 / recordSize;
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<Step> Repeat(int times, const Step& step)
{
    return std::vector<Step>(static_cast<std::size_t>(times), step);
}

const std::vector<BufferCase> kCases{
    {"ScanTheWholeFile", [](int, int n) { return Shape{n, 0, {Open(), Scan(), Read(), AtEnd(), Position()}}; }},
    {"ScanUpToAPartialLastRecord",
     [](int, int n) { return Shape{n, 5, {Open(), Scan(), AtEnd(), Read(), Position(), Size()}}; }},
    {"WriteInsideTheBufferThenReadIt",
     [](int, int n) {
         return Shape{n, 0, {Open(), Read(), Read(), Write(9001), Seek(2), Read(), Seek(1), Read(), Scan()}};
     }},
    {"WriteAcrossTheStretchBoundaryThenScan",
     [](int r, int n) {
         const int s = Straddling(r, n);
         return Shape{n, 0, {Open(), Read(), Seek(s), Write(9002), Seek(s - 1), Write(9003), Seek(s + 1),
                             Write(9004), Seek(0), Scan()}};
     }},
    {"WriteAheadOfTheBufferThenReadOnToIt",
     [](int r, int n) {
         return Shape{n, 0, {Open(), Read(), Seek(Straddling(r, n) + 3), Write(9005), Seek(1), Scan()}};
     }},
    {"AppendAfterAScanThenReadTheNewRecords",
     [](int, int n) {
         return Shape{n, 0, {Open(), Scan(), SeekToSize(), Write(9006), AtEnd(), Write(9007), Seek(n), Read(),
                             AtEnd(), Read(), AtEnd(), Seek(n - 2), Scan(), Size()}};
     }},
    {"AppendOverAPartialLastRecord",
     [](int, int n) { return Shape{n, 7, {Open(), Scan(), SeekToSize(), Write(9008), Seek(0), Scan(), Size()}}; }},
    {"ReadBackwardsFromTheLastRecord",
     [](int, int n) {
         std::vector<Step> steps{Open()};
         for (int i = n - 1; i >= 0; --i) {
             steps.push_back(Seek(i));
             steps.push_back(Read());
         }
         return Shape{n, 0, steps};
     }},
    {"OverwriteEachRecordInTurnThenScan",
     [](int, int n) {
         std::vector<Step> steps{Open()};
         for (int i = 0; i < n; i += 7) {
             steps.push_back(Seek(i));
             steps.push_back(Read());
             steps.push_back(Seek(i));
             steps.push_back(Write(20000 + i));
         }
         return Shape{n, 0, Join({steps, {Open(), Scan()}})};
     }},
    {"CreateOnAnOpenBufferedFile",
     [](int, int n) {
         return Shape{n, 0, Join({{Open(), Read(), Read(), Create(), AtEnd(), Read(), Size()},
                                  Repeat(3, Write(9010)), {Seek(0), Scan(), Read()}})};
     }},
    {"OpenOnAnOpenFileAfterWrites",
     [](int, int n) {
         return Shape{n, 0, {Open(), Scan(), Seek(1), Write(9011), SeekToSize(), Write(9012), Open(), Scan()}};
     }},
    {"ReplaceAnOpenBufferedFile",
     [](int, int n) {
         return Shape{n, 0, Join({{Open()}, Repeat(5, Read()),
                                  {Replace(n / 2, 30000), Position(), Scan(), Seek(3), Replace(2, 31000), AtEnd(),
                                   Size(), Scan(), SeekToSize(), Write(9013), Seek(0), Scan()}})};
     }},
    {"CloseThenUseThenOpenAgain",
     [](int, int n) {
         return Shape{n, 0, {Open(), Read(), Close(), Read(), AtEnd(), Write(9014), Seek(1), Size(), Position(),
                             Close(), Open(), Scan()}};
     }},
    {"WriteSeveralInsideTheBufferThenReadThem",
     [](int, int n) {
         return Shape{n, 0, {Open(), Read(), WriteRun(3, 9100), Position(), Read(), Seek(0), Scan(), Size()}};
     }},
    {"WriteSeveralAcrossTheStretchBoundaryThenScan",
     [](int r, int n) {
         const int s = Straddling(r, n);
         return Shape{n, 0, {Open(), Read(), Seek(s - 2), WriteRun(5, 9200), Position(), Read(), Seek(s - 3),
                             Scan()}};
     }},
    {"AppendMoreThanAStretchAfterAScanThenReadItBack",
     [](int r, int n) {
         const int count = static_cast<int>(RecordFile::kReadAhead) / r + 3;
         return Shape{n, 0, {Open(), Scan(), SeekToSize(), WriteRun(count, 9300), AtEnd(), Size(), Position(),
                             Seek(n - 1), Scan(), Size()}};
     }},
    {"WriteSeveralOverAPartialLastRecord",
     [](int, int n) {
         return Shape{n, 7, {Open(), Scan(), SeekToSize(), WriteRun(2, 9400), AtEnd(), Seek(0), Scan(), Size()}};
     }},
    {"WriteSeveralPastTheEndAfterAWriteInside",
     [](int, int n) {
         return Shape{n, 0, {Open(), Seek(n - 2), Write(9500), WriteRun(4, 9501), Seek(n - 3), Scan(), Size()}};
     }},
    {"EmptyFile",
     [](int, int) {
         return Shape{0, 0, {Open(), AtEnd(), Read(), Size(), Write(9015), AtEnd(), Seek(0), Read(), AtEnd(),
                             Read()}};
     }},
    {"ScanInPlaceTheWholeFile",
     [](int, int n) { return Shape{n, 0, {Open(), ScanInPlace(64), AtEnd(), Read(), Position()}}; }},
    {"ScanInPlaceUpToAPartialLastRecord",
     [](int, int n) { return Shape{n, 5, {Open(), ScanInPlace(7), AtEnd(), ReadInPlace(3), Position(), Size()}}; }},
    {"ReadInPlaceAcrossTheStretchBoundaryAfterWrites",
     [](int r, int n) {
         const int s = Straddling(r, n);
         return Shape{n, 0, {Open(), ReadInPlace(2), Seek(s - 1), WriteRun(3, 9700), Seek(s - 3), ReadInPlace(1000),
                             ReadInPlace(1), ReadInPlace(5), Seek(1), ReadInPlace(1), Read(), ScanInPlace(1000)}};
     }},
    {"ReadInPlaceWhatWasAppendedAfterAScan",
     [](int, int n) {
         return Shape{n, 0, {Open(), ScanInPlace(64), SeekToSize(), WriteRun(3, 9800), Write(9803), Seek(n - 1),
                             ReadInPlace(2), ReadInPlace(10), ReadInPlace(10), AtEnd()}};
     }},
    {"ReadInPlaceOnAClosedOrEmptyFile",
     [](int, int) { return Shape{0, 0, {ReadInPlace(4), Open(), ReadInPlace(4), Write(9900), Seek(0), ReadInPlace(4),
                                        Close(), ReadInPlace(1)}}; }},
    {"EmptyFileWrittenSeveralAtOnce",
     [](int, int) { return Shape{0, 0, {Open(), WriteRun(4, 9600), AtEnd(), Size(), Seek(1), Scan(), Read()}}; }},
};

// Record sizes of message.dat, phone.dat and user.dat.
const std::vector<int> kRecordSizes{MessageRecord::kSize, PhoneRecord::kSize, UserRecord::kSize};

class ReadAheadTest : public ::testing::TestWithParam<std::tuple<BufferCase, int>> {
protected:
    Shape MakeShape(int records) const { return std::get<0>(GetParam()).build(RecordSize(), records); }
    int RecordSize() const { return std::get<1>(GetParam()); }

    Bytes Initial(const Shape& shape) const
    {
        Bytes initial = Records(RecordSize(), shape.records, 1);
        const Bytes tail = Pattern(RecordSize(), 999);
        initial.insert(initial.end(), tail.begin(), tail.begin() + shape.partialBytes);
        return initial;
    }

    // Runs the case on a file of that many records with a fault at operation k (0: none);
    // the number of operations run.
    long RunCase(int records, long faultAt)
    {
        test::TempFolder folder;
        test::StopCatcher catcher;
        const Shape shape = MakeShape(records);
        Runner runner(RecordSize(), Initial(shape));
        runner.PlantFault(faultAt);
        for (const Step& step : shape.steps) {
            if (!runner.Run(step)) {
                break;
            }
            if (HasFatalFailure()) {
                return 0;
            }
        }
        const long run = fault::OperationsRun();
        if (!runner.Stopped()) {
            runner.ExpectFileHoldsTheModel();
        }
        return run;
    }
};

TEST_P(ReadAheadTest, EveryReadReturnsWhatTheFileHolds)
{
    RunCase(RecordsPastOneStretch(RecordSize()), 0);
}

// A failure at any operation changes nothing the next reads see but what the failed
// operation itself stands for. Each fault means a run of the whole case, so the small
// records run on a file that the buffer holds whole; message.dat's records run past the
// end of a stretch.
TEST_P(ReadAheadTest, AFailureAtAnyOperationLeavesTheReadsRight)
{
    const int records = RecordSize() == MessageRecord::kSize ? RecordsPastOneStretch(RecordSize()) : 24;
    const long operations = RunCase(records, 0);
    ASSERT_GT(operations, 0);
    for (long k = 1; k <= operations && !HasFailure(); ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k));
        RunCase(records, k);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kRecordSizes)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
                         });

// A long seeded mix of every step on a file past one read-ahead stretch.
TEST(ReadAheadRandomTest, ALongMixOfStepsKeepsEveryReadRight)
{
    for (const int recordSize : kRecordSizes) {
        SCOPED_TRACE("record size " + std::to_string(recordSize));
        test::TempFolder folder;
        test::StopCatcher catcher;
        const int records = RecordsPastOneStretch(recordSize);
        Runner runner(recordSize, Records(recordSize, records, 1));
        std::mt19937 random(20261222u + static_cast<unsigned>(recordSize));
        auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
        ASSERT_TRUE(runner.Run(Open()));
        int tag = 40000;
        for (int i = 0; i < 4000 && !testing::Test::HasFailure(); ++i) {
            const int roll = pick(100);
            const int size = static_cast<int>(runner.ModelState().content.size()) / recordSize;
            Step step = Read();
            if (roll < 40) {
                step = Read();
            } else if (roll < 55) {
                step = Seek(pick(size + 1));
            } else if (roll < 63) {
                step = Write(++tag);
            } else if (roll < 65) {
                const int count = 1 + pick(200);
                step = WriteRun(count, tag + 1);
                tag += count;
            } else if (roll < 70) {
                step = SeekToSize();
            } else if (roll < 80) {
                step = AtEnd();
            } else if (roll < 85) {
                step = Size();
            } else if (roll < 90) {
                step = Position();
            } else if (roll < 93) {
                step = Open();
            } else if (roll < 94) {
                step = Create();
            } else if (roll < 95) {
                step = Replace(pick(2 * records), ++tag * 2);
            } else if (roll < 96) {
                step = Close();
            } else if (roll < 97) {
                step = Scan();
            } else if (roll < 98) {
                step = ScanInPlace(1 + pick(200));
            } else {
                step = ReadInPlace(1 + pick(200));
            }
            if (!runner.ModelState().open && roll % 2 == 0) {
                step = Open();
            }
            ASSERT_TRUE(runner.Run(step));
        }
        runner.ExpectFileHoldsTheModel();
    }
}

}  // namespace
}  // namespace telvara
