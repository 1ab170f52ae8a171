/*
 * Checks against real files how a DataStore starts up, closes and swaps the content of a file,
 * mostly by comparing whole files byte for byte. The fixture gives each test a temporary folder
 * and a catcher that turns a program stop into an exception; tests write raw file images, run the
 * store and read the files back. The tests of interrupted work first count the operations of a
 * clean run, then repeat the work in a fresh folder for each k up to that count with operation k
 * failing. Fault injection is shared state, so it is armed just before the step under test and
 * cleared before files are inspected. The order of the kDataFiles table is part of several
 * expectations.
 */
#include "data_store.h"
#include "datastore_test_util.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <span>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::Filled;
using test::Int16Field;
using test::Pending;
using test::ReadFileBytes;
using test::RunStopping;
using test::TakePending;
using test::TextField;
using test::WriteBytes;
using test::WriteFileBytes;

// Copies the record's bytes into a buffer of its own, so the result outlives the record and can be
// written as a file image or compared with one.
template <class Record>
Bytes BytesOf(const Record& record)
{
    return Bytes(record.Bytes().begin(), record.Bytes().end());
}

Bytes MessageWithId(std::int16_t id)
{
    MessageRecord message;
    message.SetForUser("Ann");
    message.SetCallerName("Caller " + std::to_string(id));
    message.SetMessageId(id);
    return BytesOf(message);
}

// Joins the records in the order of the ids, without sorting or dropping duplicates, so a test
// controls which id comes last. An empty list gives no bytes, which stands for an empty
// message.dat.
Bytes MessagesWithIds(const std::vector<std::int16_t>& ids)
{
    Bytes all;
    for (const std::int16_t id : ids) {
        const Bytes one = MessageWithId(id);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

Bytes UserNamed(std::string_view name, std::int16_t lastReadId)
{
    UserRecord user;
    user.SetName(name);
    user.SetLastReadId(lastReadId);
    return BytesOf(user);
}

// The data files in the order start-up opens them, with their places in the store.
struct DataFile {
    const char* name;
    // A pointer to member rather than to a file, so that one table serves every store a test
    // builds: store.*data.file picks the file in that store.
    RecordFile DataStore::*file;
};
// The order counts: CloseAllFailing takes an entry's index as the number of the close to fail, and
// FirstStartCreatesTheFilesInOrder drops the last entry because it must be msgid.dat. A new file
// also needs the Range in the CloseAllFailing instantiation extended.
const std::vector<DataFile> kDataFiles{
    {"user.dat", &DataStore::userFile},   {"message.dat", &DataStore::messageFile},
    {"dial.cfg", &DataStore::dialFile},   {"phone.dat", &DataStore::phoneFile},
    {"msgid.dat", &DataStore::idFile},
};

class DataStoreTest : public ::testing::Test {
protected:
    // Files are named without a path in these tests, so they depend on this folder being the
    // current one. It is declared before the catcher and so outlives it.
    test::TempFolder folder;
    test::StopCatcher catcher;
};

TEST_F(DataStoreTest, FirstStartInAnEmptyFolderCreatesTheFiveFiles)
{
    DataStore store;
    store.OpenAll();
    for (const DataFile& data : kDataFiles) {
        SCOPED_TRACE(data.name);
        EXPECT_TRUE((store.*data.file).IsOpen());
        ASSERT_TRUE(fs::exists(data.name));
    }
    EXPECT_EQ(ReadFileBytes("user.dat"), Bytes{});
    EXPECT_EQ(ReadFileBytes("message.dat"), Bytes{});
    EXPECT_EQ(ReadFileBytes("dial.cfg"), Bytes{});
    EXPECT_EQ(ReadFileBytes("phone.dat"), Bytes{});
    // A new counter starts at 1, stored as two bytes with the low byte first.
    EXPECT_EQ(ReadFileBytes("msgid.dat"), (Bytes{0x01, 0x00}));
    EXPECT_FALSE(fs::exists("tempmess.dat"));
    EXPECT_FALSE(fs::exists("dial.tmp"));
    EXPECT_EQ(TakePending(), Pending{});
}

// Failing each operation of a first start in turn shows the order of creation: the stop
// names the file being created, the files before it exist, and none after it. msgid.dat
// is there, empty, from the first lock on: the start-up's hold locks the counter file.
TEST_F(DataStoreTest, FirstStartCreatesTheFilesInOrder)
{
    long operations = 0;
    {
        test::TempFolder clean;
        DataStore store;
        // Cleared once the store is built, so the count covers the steps of OpenAll alone and
        // operation 1 in the loop below is its first step.
        fault::Clear();
        store.OpenAll();
        operations = fault::OperationsRun();
    }
    ASSERT_GT(operations, 0);

    const std::vector<DataFile> createdInOrder(kDataFiles.begin(), kDataFiles.end() - 1);
    std::vector<std::string> stopOrder;
    for (long k = 1; k <= operations; ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k));
        // Each k needs a folder of its own: files left by the run before would turn this into a
        // later start, with other steps and another count.
        test::TempFolder fresh;
        std::optional<test::Stopped> stop;
        {
            DataStore store;
            fault::FailOperation(k, EIO);
            stop = RunStopping([&] { store.OpenAll(); });
            // Cleared while the store is still alive, so that neither its destruction nor the
            // checks that follow can meet the injected failure.
            fault::Clear();
        }
        EXPECT_TRUE(fs::exists("msgid.dat"));
        std::vector<bool> exists;
        for (const DataFile& data : createdInOrder) {
            exists.push_back(fs::exists(data.name));
        }
        // The files that exist must form an unbroken run from the front of the table. {true, true,
        // false, false} passes; {true, false, true, false} fails at i = 2, where a file exists
        // without the one before it. This is checked for runs without a stop as well.
        for (std::size_t i = 1; i < exists.size(); ++i) {
            EXPECT_TRUE(exists[i - 1] || !exists[i]) << createdInOrder[i].name << " exists before "
                                                     << createdInOrder[i - 1].name;
        }
        if (!stop) {
            continue;  // an unchecked Open that fails is answered by Create
        }
        EXPECT_EQ(stop->code, EIO);
        if (std::find(stopOrder.begin(), stopOrder.end(), stop->fileName) != stopOrder.end()) {
            continue;  // a later step on a file already made
        }
        // The first stop on a file is at its creation: the files before it in the start-up
        // order exist, it and those after it don't. The scratch files come before all.
        stopOrder.push_back(stop->fileName);
        // Finds how many data files must exist at this stop. For dial.cfg the search ends at 2, so
        // user.dat and message.dat must exist while dial.cfg and phone.dat must not. A name
        // outside the table runs the search to 4; it then stays 4 for the last steps and becomes 0
        // for a scratch file.
        std::size_t at = 0;
        while (at < createdInOrder.size() && createdInOrder[at].name != stop->fileName) {
            ++at;
        }
        if (at == createdInOrder.size()) {
            // msgid.dat is made last, and the folder's entries are flushed after all.
            at = stop->fileName == "msgid.dat" || stop->fileName == "." ? createdInOrder.size() : 0;
        }
        for (std::size_t i = 0; i < createdInOrder.size(); ++i) {
            EXPECT_EQ(exists[i], i < at) << createdInOrder[i].name << " when stopping on " << stop->fileName;
        }
    }
    EXPECT_EQ(stopOrder,
              (std::vector<std::string>{"dial.tmp", "tempmess.dat", "tempuser.dat", "renumber.tmp", "tempphone.dat", "renumber.jnl",
                                         "user.dat", "message.dat", "dial.cfg", "phone.dat", "msgid.dat", "."}));
}

TEST_F(DataStoreTest, StartKeepsExistingFilesAndOpensThemAtRecordZero)
{
    const Bytes users = Concat({UserNamed("Ann", 7), UserNamed(" ", 3)});
    const Bytes messages = MessagesWithIds({6, 7});
    DialConfig dial;
    dial.SetPort("COM2");
    dial.SetBaudRate("9600");
    dial.SetDialPrefix("ATDT");
    PhoneRecord phone;
    phone.SetSortLetter('B');
    phone.SetName("Bell");
    WriteFileBytes("user.dat", users);
    WriteFileBytes("message.dat", messages);
    WriteFileBytes("dial.cfg", BytesOf(dial));
    WriteFileBytes("phone.dat", BytesOf(phone));
    WriteFileBytes("msgid.dat", Int16Field(7));

    DataStore store;
    store.OpenAll();
    EXPECT_EQ(ReadFileBytes("user.dat"), users);
    EXPECT_EQ(ReadFileBytes("message.dat"), messages);
    EXPECT_EQ(ReadFileBytes("dial.cfg"), BytesOf(dial));
    EXPECT_EQ(ReadFileBytes("phone.dat"), BytesOf(phone));
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(7));

    // The reads come without a Seek, so getting the first record's values shows where each file
    // stands after the start. A user file left at its second record would not give Ann.
    store.userFile.Read(store.user);
    EXPECT_EQ(store.user.Name(), "Ann");
    store.dialFile.Read(store.dial);
    EXPECT_EQ(store.dial.Port(), "COM2");
    store.phoneFile.Read(store.phone);
    EXPECT_EQ(store.phone.Name(), "Bell");
    store.idFile.Read(store.messageId);
    EXPECT_EQ(store.messageId.Value(), 7);
    EXPECT_EQ(TakePending(), Pending{});
}

struct CounterMendCase {
    std::string name;
    std::vector<std::int16_t> ids;
    std::size_t partialTail;  // bytes of an incomplete last record
    // What msgid.dat must hold after the start: the highest id among the whole records, but at
    // least 1. Ids {5, 9, -3, 3} give 9, and {-4, 0} give 1.
    std::int16_t counter;
};

// GoogleTest finds this overload through the parameter's type and prints the case name in failure
// messages instead of a dump of the struct.
void PrintTo(const CounterMendCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingCounter : public DataStoreTest, public ::testing::WithParamInterface<CounterMendCase> {};

// A msgid.dat made anew must not hand out ids already stored in message.dat.
TEST_P(MissingCounter, StartsAboveEveryIdInTheMessageFile)
{
    // The tail is the first partialTail bytes of one record, so partialTail must not exceed the
    // size of a message record. With 0 the tail is empty, and then no message.dat.tail may appear.
    const Bytes cut = MessageWithId(30000);
    const Bytes tail(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(GetParam().partialTail));
    const Bytes whole = MessagesWithIds(GetParam().ids);
    WriteFileBytes("message.dat", Concat({whole, tail}));

    DataStore store;
    store.OpenAll();
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(GetParam().counter));
    // A partial last record is cut off into message.dat.tail before the ids are counted.
    EXPECT_EQ(ReadFileBytes("message.dat"), whole);
    EXPECT_EQ(fs::exists("message.dat.tail"), !tail.empty());
    if (!tail.empty()) {
        EXPECT_EQ(ReadFileBytes("message.dat.tail"), tail);
    }
    EXPECT_EQ(TakePending(), Pending{});
}

// The counter holds the highest id in use, not the next free one: {2, 3, 8} gives 8. The case with
// 32767 also shows that nothing is added during the scan, as one more would not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    MessageFiles, MissingCounter,
    ::testing::Values(CounterMendCase{"Empty", {}, 0, 1},
                      CounterMendCase{"OneMessage", {2}, 0, 2},
                      CounterMendCase{"InOrder", {2, 3, 8}, 0, 8},
                      // Ids out of order: the highest, not the last.
                      CounterMendCase{"OutOfOrder", {5, 9, -3, 3}, 0, 9},
                      CounterMendCase{"NoPositiveId", {-4, 0}, 0, 1},
                      CounterMendCase{"LargestId", {12, 32767, 40}, 0, 32767},
                      // The incomplete record holds id 30000 in bytes that are cut off.
                      CounterMendCase{"PartialTail", {4, 7}, 100, 7},
                      CounterMendCase{"PartialTailOnly", {}, 415, 1}),
    [](const auto& info) { return info.param.name; });

// The stored counter 4 lies below the message id 9, so a start that recounted would write 9. Only
// a counter without a value is worked out from the messages.
TEST_F(DataStoreTest, StartLeavesAnExistingCounterAlone)
{
    WriteFileBytes("message.dat", MessagesWithIds({5, 9}));
    WriteFileBytes("msgid.dat", Int16Field(4));
    DataStore store;
    store.OpenAll();
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(4));
    EXPECT_EQ(TakePending(), Pending{});
}

// Whatever step of a start is cut short, the next start finds the users and messages
// as they were and numbers new messages above the stored ones.
TEST_F(DataStoreTest, StartStoppedAtAnyPointLosesNothingAndKeepsNumberingAbove)
{
    const Bytes users = UserNamed("Ann", 5);
    const Bytes messages = MessagesWithIds({5, 9});
    // Writes into the current folder, so it must be called after the TempFolder of the run is
    // made. msgid.dat is left out, which makes the start work out the counter.
    const auto prepare = [&] {
        WriteFileBytes("user.dat", users);
        WriteFileBytes("message.dat", messages);
    };

    long operations = 0;
    {
        test::TempFolder clean;
        prepare();
        DataStore store;
        fault::Clear();
        store.OpenAll();
        operations = fault::OperationsRun();
        ASSERT_EQ(ReadFileBytes("msgid.dat"), Int16Field(9));
    }

    for (long k = 1; k <= operations; ++k) {
        test::TempFolder fresh;
        prepare();
        std::optional<test::Stopped> stop;
        {
            DataStore store;
            fault::FailOperation(k, EIO);
            stop = RunStopping([&] { store.OpenAll(); });
            fault::Clear();
        }
        SCOPED_TRACE("failing operation " + std::to_string(k) +
                     (stop ? " stopped on " + stop->fileName : std::string(" without a stop")));
        {
            // The stopped store is gone by now, and the fault is cleared, so this start sees only
            // what the first one left on disk. It has to reach its end without a stop.
            DataStore next;
            ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
        }
        EXPECT_EQ(ReadFileBytes("user.dat"), users);
        EXPECT_EQ(ReadFileBytes("message.dat"), messages);
        // A stopped start can leave msgid.dat present but empty. Getting 9 here shows that the
        // next start does not take such a file for a finished counter, nor restart at 1 below the
        // stored ids.
        EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(9));
    }
}

TEST_F(DataStoreTest, StartRemovesALeftoverDialScratchFile)
{
    DialConfig dial;
    dial.SetPort("COM1");
    WriteFileBytes("dial.cfg", BytesOf(dial));
    WriteFileBytes("dial.tmp", Filled(DialConfig::kSize, 0x41));
    DataStore store;
    store.OpenAll();
    EXPECT_FALSE(fs::exists("dial.tmp"));
    EXPECT_EQ(ReadFileBytes("dial.cfg"), BytesOf(dial));
}

// A deletion stopped before its rename leaves the survivors in tempmess.dat and message.dat
// as it was: the start keeps message.dat and drops the scratch copy, whatever it holds.
TEST_F(DataStoreTest, StartRemovesALeftoverMessageScratchFileAndKeepsTheMessages)
{
    const Bytes messages = MessagesWithIds({2, 3, 4});
    WriteFileBytes("message.dat", messages);
    // The leftovers are a complete set of survivors, a piece shorter than one record, and an empty
    // file. All three rounds share one folder, so each also starts from the message.dat that the
    // previous round left.
    for (const Bytes& leftover : {MessagesWithIds({2, 4}), Bytes(100, 0x41), Bytes{}}) {
        SCOPED_TRACE(std::to_string(leftover.size()) + " bytes left in tempmess.dat");
        WriteFileBytes("tempmess.dat", leftover);
        DataStore store;
        store.OpenAll();
        EXPECT_FALSE(fs::exists("tempmess.dat"));
        EXPECT_EQ(ReadFileBytes("message.dat"), messages);
        EXPECT_EQ(store.messageFile.Size(), 3);
    }
}

TEST_F(DataStoreTest, StartStopsWhenTheDialScratchCannotBeRemoved)
{
    // A directory under the scratch name makes the removal fail with something other than a
    // missing file. That user.dat does not exist afterwards shows that the scratch files are dealt
    // with before any data file is made.
    fs::create_directory("dial.tmp");
    DataStore store;
    EXPECT_STOPS(store.OpenAll(), EISDIR, "dial.tmp");
    EXPECT_FALSE(fs::exists("user.dat"));
}

TEST_F(DataStoreTest, RemoveIfPresentIgnoresOnlyAMissingFile)
{
    RecordFile scratch("dial.tmp", DialConfig::kSize);
    EXPECT_NO_THROW(RemoveIfPresent(scratch));
    EXPECT_EQ(TakePending(), Pending{});

    WriteFileBytes("dial.tmp", Filled(DialConfig::kSize, 0));
    RemoveIfPresent(scratch);
    EXPECT_FALSE(fs::exists("dial.tmp"));

    // The file is already gone here, so without the fault this call would pass quietly as the
    // first one did. The injected EIO shows that a different error code still stops.
    fault::FailOperation(1, EIO);
    EXPECT_STOPS(RemoveIfPresent(scratch), EIO, "dial.tmp");
}

TEST_F(DataStoreTest, CloseAllClosesTheFiveFiles)
{
    DataStore store;
    store.OpenAll();
    store.CloseAll();
    for (const DataFile& data : kDataFiles) {
        EXPECT_FALSE((store.*data.file).IsOpen()) << data.name;
    }
    EXPECT_EQ(ReadFileBytes("msgid.dat"), (Bytes{0x01, 0x00}));
}

class CloseAllFailing : public DataStoreTest, public ::testing::WithParamInterface<std::size_t> {};

// Each close is checked: the first failure stops on its file and later files stay open.
TEST_P(CloseAllFailing, StopsOnTheFailingFileAndLeavesLaterFilesOpen)
{
    const std::size_t failing = GetParam();
    DataStore store;
    store.OpenAll();
    // Operations count from 1 and the table from 0: index 2 fails operation 3, the close of
    // dial.cfg. This holds only while CloseAll runs one counted operation per file, in table
    // order.
    fault::FailOperation(static_cast<long>(failing) + 1, EIO);
    EXPECT_STOPS(store.CloseAll(), EIO, kDataFiles[failing].name);
    // The failing file itself is in neither branch: the test makes no promise about whether it
    // still counts as open.
    for (std::size_t i = 0; i < kDataFiles.size(); ++i) {
        if (i < failing) {
            EXPECT_FALSE((store.*kDataFiles[i].file).IsOpen()) << kDataFiles[i].name;
        } else if (i > failing) {
            EXPECT_TRUE((store.*kDataFiles[i].file).IsOpen()) << kDataFiles[i].name;
        }
    }
}

// Range leaves out its end, so this gives the indexes 0 to 4, one for each entry of kDataFiles.
INSTANTIATE_TEST_SUITE_P(Files, CloseAllFailing, ::testing::Range<std::size_t>(0, 5),
                         [](const auto& info) {
                             std::string name = kDataFiles[info.param].name;
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so user.dat becomes user_dat.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The highest id is in record 0 while the file stands at record 1. A scan from the current
// position would see only 3 and 4 and return 4.
TEST_F(DataStoreTest, HighestMessageIdScansFromTheFirstRecordWhereverThePositionStands)
{
    WriteFileBytes("message.dat", MessagesWithIds({9, 3, 4}));
    DataStore store;
    store.OpenAll();
    store.messageFile.Seek(1);
    EXPECT_EQ(HighestMessageId(store), 9);
    EXPECT_EQ(TakePending(), Pending{});
}

// Fills each record with its own mark byte, so a comparison shows which records a file holds and
// in what order.
Bytes Records(int size, std::initializer_list<std::uint8_t> marks)
{
    Bytes all;
    for (const std::uint8_t mark : marks) {
        const Bytes one = Filled(static_cast<std::size_t>(size), mark);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Writes the records one by one, each write checked.
std::function<void(RecordFile&)> Filler(const Bytes& content)
{
    // Captures the content by value because callers pass temporaries, which are gone before the
    // returned function runs.
    return [content](RecordFile& file) {
        const auto size = static_cast<std::size_t>(file.RecordSize());
        // The content must be a whole number of records, or the last span would reach past its
        // end. Empty content writes nothing.
        for (std::size_t at = 0; at < content.size(); at += size) {
            file.Write(std::span<const std::uint8_t>(content.data() + at, size));
            IoCheck();
        }
    };
}

TEST_F(DataStoreTest, ReplaceAtomicallyLeavesTheNewContentOpenAtRecordZero)
{
    const Bytes oldContent = Records(MessageRecord::kSize, {0x11, 0x12, 0x13});
    const Bytes newContent = Records(MessageRecord::kSize, {0x81, 0x82});
    WriteFileBytes("message.dat", oldContent);
    DataStore store;
    store.OpenAll();
    // Record 2 is the last of the three old records but the end of the new two-record file, so a
    // position carried over from the old file would fail the checks below.
    store.messageFile.Seek(2);

    ReplaceAtomically(store.messageFile, store.tempMessageFile, Filler(newContent));
    EXPECT_EQ(ReadFileBytes("message.dat"), newContent);
    EXPECT_FALSE(fs::exists("tempmess.dat"));
    EXPECT_FALSE(store.tempMessageFile.IsOpen());
    ASSERT_TRUE(store.messageFile.IsOpen());
    EXPECT_EQ(store.messageFile.Position(), 0);
    EXPECT_EQ(store.messageFile.Size(), 2);
    store.messageFile.Read(store.message);
    EXPECT_EQ(BytesOf(store.message), Filled(MessageRecord::kSize, 0x81));
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(DataStoreTest, ReplaceAtomicallyOpensATargetThatWasClosed)
{
    WriteFileBytes("dial.cfg", Records(DialConfig::kSize, {0x11}));
    RecordFile target("dial.cfg", DialConfig::kSize);
    RecordFile scratch("dial.tmp", DialConfig::kSize);
    ReplaceAtomically(target, scratch, Filler(Records(DialConfig::kSize, {0x81})));
    EXPECT_EQ(ReadFileBytes("dial.cfg"), Records(DialConfig::kSize, {0x81}));
    EXPECT_TRUE(target.IsOpen());
    EXPECT_FALSE(fs::exists("dial.tmp"));
}

TEST_F(DataStoreTest, ReplaceAtomicallyWithNothingToFillLeavesAnEmptyTarget)
{
    WriteFileBytes("message.dat", Records(MessageRecord::kSize, {0x11}));
    DataStore store;
    store.OpenAll();
    ReplaceAtomically(store.messageFile, store.tempMessageFile, [](RecordFile&) {});
    EXPECT_EQ(ReadFileBytes("message.dat"), Bytes{});
    EXPECT_TRUE(store.messageFile.AtEnd());
    EXPECT_EQ(TakePending(), Pending{});
}

// One file to replace, with its scratch file. The old and new content must differ, or a single
// result would count as both and the final checks on sawOld and sawNew would prove nothing.
struct ReplacedFile {
    std::string name;
    RecordFile DataStore::*target;
    RecordFile DataStore::*scratch;
    Bytes oldContent;
    Bytes newContent;
};

void PrintTo(const ReplacedFile& c, std::ostream* out)
{
    *out << c.name;
}

class ReplaceStoppedAtEveryPoint : public DataStoreTest, public ::testing::WithParamInterface<ReplacedFile> {};

// A stop at any step of a replacement leaves the old content or the new one under the
// target's name, never a mix, an empty file or no file; the next start copes with it.
TEST_P(ReplaceStoppedAtEveryPoint, LeavesTheOldOrTheNewContentUnderTheTargetName)
{
    const ReplacedFile& param = GetParam();
    // Runs before the fault is armed or the count is cleared, so start-up and the writing of the
    // old content are not among the counted steps: k = 1 is the first operation of
    // ReplaceAtomically.
    const auto prepare = [&](DataStore& store) {
        store.OpenAll();
        RecordFile& target = store.*param.target;
        Filler(param.oldContent)(target);
        target.Open();
        IoCheck();
    };
    // A store built only to ask for the file's name; the name is copied into the string before
    // that store is destroyed.
    const std::string targetName = (DataStore{}.*param.target).Name();

    long operations = 0;
    {
        test::TempFolder clean;
        DataStore store;
        prepare(store);
        fault::Clear();
        ReplaceAtomically(store.*param.target, store.*param.scratch, Filler(param.newContent));
        operations = fault::OperationsRun();
        ASSERT_EQ(ReadFileBytes(targetName), param.newContent);
    }

    bool sawOld = false;
    bool sawNew = false;
    for (long k = 1; k <= operations; ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k) + " of " + std::to_string(operations));
        test::TempFolder fresh;
        {
            DataStore store;
            prepare(store);
            fault::FailOperation(k, EIO);
            const auto stop = RunStopping(
                [&] { ReplaceAtomically(store.*param.target, store.*param.scratch, Filler(param.newContent)); });
            fault::Clear();
            // Unlike a start, where a failed Open may be answered by Create, a replacement has no
            // step whose failure may pass, so each k must give a stop.
            EXPECT_TRUE(stop.has_value()) << "every step is checked";
        }
        ASSERT_TRUE(fs::exists(targetName));
        const Bytes onDisk = ReadFileBytes(targetName);
        EXPECT_TRUE(onDisk == param.oldContent || onDisk == param.newContent)
            << "holds " << onDisk.size() << " bytes";
        sawOld = sawOld || onDisk == param.oldContent;
        sawNew = sawNew || onDisk == param.newContent;

        DataStore next;
        ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
        // The next start must keep whichever content it finds, not finish or undo the replacement,
        // while the scratch files have to be gone.
        EXPECT_EQ(ReadFileBytes(targetName), onDisk);
        EXPECT_FALSE(fs::exists("dial.tmp"));
        EXPECT_FALSE(fs::exists("tempmess.dat"));
    }
    // Stops came both before and after the switch to the new content.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// The two message contents differ in length as well as in bytes, three records against two. Each
// dial content is 5 + 6 + 16 = 27 bytes, which Filler needs to be a whole number of dial records.
INSTANTIATE_TEST_SUITE_P(
    Files, ReplaceStoppedAtEveryPoint,
    ::testing::Values(ReplacedFile{"MessageFile", &DataStore::messageFile, &DataStore::tempMessageFile,
                                   Records(MessageRecord::kSize, {0x11, 0x12, 0x13}),
                                   Records(MessageRecord::kSize, {0x81, 0x82})},
                      ReplacedFile{"DialConfig", &DataStore::dialFile, &DataStore::dialScratchFile,
                                   Concat({TextField("COM1", 5), TextField("2400", 6), TextField("ATM1DT", 16)}),
                                   Concat({TextField("COM2", 5), TextField("19200", 6), TextField("ATDT", 16)})}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace telvara
