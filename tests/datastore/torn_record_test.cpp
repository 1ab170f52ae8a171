#include "data_store.h"
#include "datastore_test_util.h"
#include "records.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::ReadFileBytes;
using test::RunStopping;
using test::WriteFileBytes;

// A record that some program could have written: every byte set, none zero.
Bytes Sound(std::size_t size, std::uint8_t from)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(1 + (from + i * 7) % 250);
    }
    return bytes;
}

// The torn forms of each file: all zeros, as ext4 leaves a record whose data never reached
// the disk, and for messages and phone entries the fields that tell the record is nobody's
// with the rest still set. (A user may be named "": only zeros throughout tell a torn one.)
struct TornCase {
    const char* name;
    const char* file;
    std::size_t recordSize;
    std::function<Bytes()> torn;
};

void PrintTo(const TornCase& c, std::ostream* out)
{
    *out << c.name;
}

Bytes WithZeros(Bytes record, std::vector<std::pair<std::size_t, std::size_t>> ranges)
{
    for (const auto& [at, length] : ranges) {
        std::fill(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(at + length), 0);
    }
    return record;
}

const std::vector<TornCase> kTornCases{
    {"UserOfZeros", "user.dat", UserRecord::kSize, [] { return Bytes(UserRecord::kSize, 0); }},
    {"MessageOfZeros", "message.dat", MessageRecord::kSize, [] { return Bytes(MessageRecord::kSize, 0); }},
    {"MessageForNobodyWithIdZero", "message.dat", MessageRecord::kSize,
     [] {
         return WithZeros(Sound(MessageRecord::kSize, 5),
                          {{MessageRecord::kForUserAt, 1}, {MessageRecord::kMessageIdAt, 2}});
     }},
    {"PhoneEntryOfZeros", "phone.dat", PhoneRecord::kSize, [] { return Bytes(PhoneRecord::kSize, 0); }},
    {"PhoneEntryWithoutALetter", "phone.dat", PhoneRecord::kSize,
     [] { return WithZeros(Sound(PhoneRecord::kSize, 9), {{PhoneRecord::kSortLetterAt, 1}}); }},
};

class TornRecord : public ::testing::TestWithParam<TornCase> {
protected:
    test::TempFolder folder;
    test::StopCatcher catcher;
};

// At the end and in the middle: start-up keeps the torn record's bytes in NAME.torn, the
// file keeps every other record byte for byte and in order, and it says what it did.
TEST_P(TornRecord, IsSetAsideAtStartUpAndEveryOtherRecordStays)
{
    const TornCase& c = GetParam();
    const Bytes first = Sound(c.recordSize, 11);
    const Bytes second = Sound(c.recordSize, 40);
    const Bytes torn = c.torn();
    for (const bool inTheMiddle : {false, true}) {
        SCOPED_TRACE(inTheMiddle ? "in the middle" : "at the end");
        test::TempFolder fresh;
        WriteFileBytes(c.file, inTheMiddle ? Concat({first, torn, second}) : Concat({first, second, torn}));

        DataStore store;
        OpenedFolder opened;
        ASSERT_FALSE(RunStopping([&] { opened = store.OpenAll(); }));
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened.torn.size(), 1u);
        EXPECT_EQ(opened.torn[0].fileName, c.file);
        EXPECT_EQ(opened.torn[0].keptIn, std::string(c.file) + ".torn");
        EXPECT_EQ(opened.torn[0].records, 1u);
        EXPECT_EQ(ReadFileBytes(std::string(c.file) + ".torn"), torn);
        EXPECT_EQ(ReadFileBytes(c.file), Concat({first, second}));
        EXPECT_FALSE(fs::exists("tempuser.dat") || fs::exists("tempmess.dat") || fs::exists("tempphone.dat"));

        // The next start finds nothing more to set aside.
        DataStore next;
        OpenedFolder again;
        ASSERT_FALSE(RunStopping([&] { again = next.OpenAll(); }));
        EXPECT_TRUE(again.torn.empty());
        EXPECT_EQ(ReadFileBytes(c.file), Concat({first, second}));
    }
}

// A user named "" is a user: Setup lists it and can remove it, so start-up keeps it.
TEST(TornRecords, AUserNamedNothingStays)
{
    test::TempFolder folder;
    test::StopCatcher catcher;
    Bytes nameless(UserRecord::kSize, 0);
    nameless[UserRecord::kLastReadIdAt] = 1;
    const Bytes users = Concat({Sound(UserRecord::kSize, 2), nameless});
    WriteFileBytes("user.dat", users);
    DataStore store;
    OpenedFolder opened;
    ASSERT_FALSE(RunStopping([&] { opened = store.OpenAll(); }));
    EXPECT_TRUE(opened.torn.empty());
    EXPECT_EQ(ReadFileBytes("user.dat"), users);
}

INSTANTIATE_TEST_SUITE_P(Forms, TornRecord, ::testing::ValuesIn(kTornCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many torn records, more than one read-ahead stretch of them, among sound ones: all go to
// one file, in their order, and the sound ones stay in theirs.
TEST(TornRecords, ManyAcrossStretchesGoAsideInOrder)
{
    test::TempFolder folder;
    test::StopCatcher catcher;
    Bytes file;
    Bytes kept;
    Bytes torn;
    for (int i = 0; i < 400; ++i) {
        Bytes record = i % 3 == 0 ? WithZeros(Sound(MessageRecord::kSize, static_cast<std::uint8_t>(i)),
                                              {{MessageRecord::kForUserAt, 1}, {MessageRecord::kMessageIdAt, 2}})
                                  : Sound(MessageRecord::kSize, static_cast<std::uint8_t>(i));
        Bytes& to = i % 3 == 0 ? torn : kept;
        to.insert(to.end(), record.begin(), record.end());
        file.insert(file.end(), record.begin(), record.end());
    }
    WriteFileBytes("message.dat", file);
    DataStore store;
    OpenedFolder opened;
    ASSERT_FALSE(RunStopping([&] { opened = store.OpenAll(); }));
    ASSERT_EQ(opened.torn.size(), 1u);
    EXPECT_EQ(opened.torn[0].records, 134u);
    EXPECT_EQ(ReadFileBytes("message.dat"), kept);
    EXPECT_EQ(ReadFileBytes("message.dat.torn"), torn);
}

}  // namespace
}  // namespace telvara
