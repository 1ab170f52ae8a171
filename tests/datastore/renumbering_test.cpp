#include "renumbering.h"

#include "data_store.h"
#include "datastore_test_util.h"
#include "journal_bytes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::Int16Field;
using test::Pending;
using test::ReadFileBytes;
using test::RunStopping;
using test::TakePending;
using test::WriteFileBytes;

template <class Record>
Bytes BytesOf(const Record& record)
{
    return Bytes(record.Bytes().begin(), record.Bytes().end());
}

// A message whose every byte but the id tells it apart, with bytes a renumbering must keep:
// text after a terminator, a Reserved word that is not 0, a deletion mark.
MessageRecord Message(std::int16_t id, std::string_view forUser, int serial)
{
    MessageRecord message;
    message.SetForUser(forUser);
    message.SetCallerName("Caller " + std::to_string(serial));
    message.SetPhone("555-" + std::to_string(1000 + serial));
    message.SetText("Call back\r\nabout \x93order\x94 " + std::to_string(serial));
    message.Bytes()[MessageRecord::kTextAt + 200] = 0xA7;
    message.SetPostedBy("N/A");
    message.SetUrgent(static_cast<std::int16_t>(serial % 2));
    message.SetTime("9:05 AM");
    message.SetDate("03/07/2024");
    message.SetReserved(static_cast<std::int16_t>(serial));
    message.SetMessageId(id);
    return message;
}

UserRecord User(std::string_view name, std::int16_t lastReadId)
{
    UserRecord user;
    user.SetName(name);
    user.SetLastReadId(lastReadId);
    user.Bytes()[30] = 0x5A;  // after the terminator
    return user;
}

// What the three files and the renumbering's own file hold, or the folder's state before a
// renumbering and the one it must leave.
struct Folder {
    std::vector<MessageRecord> messages;
    std::vector<UserRecord> users;
    std::int16_t counter = 0;
    std::optional<Bytes> renumbering;  // renumber.dat, absent when none

    Bytes MessageBytes() const
    {
        Bytes all;
        for (const MessageRecord& m : messages) {
            all.insert(all.end(), m.Bytes().begin(), m.Bytes().end());
        }
        return all;
    }
    Bytes UserBytes() const
    {
        Bytes all;
        for (const UserRecord& u : users) {
            all.insert(all.end(), u.Bytes().begin(), u.Bytes().end());
        }
        return all;
    }
    void Write() const
    {
        WriteFileBytes("message.dat", MessageBytes());
        WriteFileBytes("user.dat", UserBytes());
        WriteFileBytes("msgid.dat", Int16Field(counter));
        if (renumbering) {
            WriteFileBytes("renumber.dat", *renumbering);
        }
    }
    bool OnDisk() const
    {
        const bool renumberingAsIs = renumbering ? fs::exists("renumber.dat") && ReadFileBytes("renumber.dat") == *renumbering
                                                 : !fs::exists("renumber.dat");
        return ReadFileBytes("message.dat") == MessageBytes() && ReadFileBytes("user.dat") == UserBytes() &&
               ReadFileBytes("msgid.dat") == Int16Field(counter) && renumberingAsIs;
    }
};

Bytes Words(const std::vector<std::int16_t>& words)
{
    Bytes all;
    for (const std::int16_t w : words) {
        const Bytes one = Int16Field(w);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// An office whose counter is used up: ids with gaps, and users whose LastReadIds stand
// on a stored message, on a deleted one, at 1, below 1, above every stored id, and two
// records of one name and a removed user, each with its own value.
Folder UsedUp()
{
    Folder f;
    const std::vector<std::pair<std::int16_t, const char*>> stored{
        {5, "Ann"}, {9, "Bob"}, {10, "Ann"}, {17, "Cy"}, {30000, "Ann"}, {32767, "Bob"}};
    int serial = 0;
    for (const auto& [id, forUser] : stored) {
        f.messages.push_back(Message(id, forUser, ++serial));
    }
    f.users = {User("Ann", 9),   User("Bob", 12), User("Cy", 1),    User("Dee", 32767),
               User("Ann", 4),   User(" ", 17),   User("Eve", 0),   User("Fay", -3),
               User("Gus", 30000), User("Hal", 5)};
    f.counter = 32767;
    return f;
}

// The same office renumbered, written out by hand.
Folder UsedUpRenumbered()
{
    Folder f = UsedUp();
    for (std::size_t i = 0; i < f.messages.size(); ++i) {
        f.messages[i].SetMessageId(static_cast<std::int16_t>(2 + i));
    }
    const std::vector<std::int16_t> lastRead{3, 4, 1, 7, 1, 5, 1, 1, 6, 2};
    for (std::size_t i = 0; i < f.users.size(); ++i) {
        f.users[i].SetLastReadId(lastRead[i]);
    }
    f.counter = 7;
    f.renumbering = test::JournalBytes(1, UsedUp().MessageBytes(), f.MessageBytes(), {5, 9, 10, 17, 30000, 32767},
                                       {9, 12, 1, 32767, 4, 17, 0, -3, 30000, 5});
    return f;
}

// For each user record, which messages (by place in the file) count as read: those whose
// id is at or below its LastReadId.
std::vector<std::vector<bool>> ReadMarks(const Folder& f)
{
    std::vector<std::vector<bool>> marks;
    for (const UserRecord& user : f.users) {
        std::vector<bool> read;
        for (const MessageRecord& message : f.messages) {
            read.push_back(message.MessageId() <= user.LastReadId());
        }
        marks.push_back(read);
    }
    return marks;
}

const std::vector<const char*> kWorkFiles{"tempmess.dat", "tempuser.dat", "renumber.tmp", "renumber.jnl"};

std::vector<std::string> LeftOver()
{
    std::vector<std::string> left;
    for (const char* name : kWorkFiles) {
        if (fs::exists(name)) {
            left.emplace_back(name);
        }
    }
    return left;
}

long OperationsOf(const std::function<void(DataStore&)>& run, const std::function<void()>& prepare)
{
    test::TempFolder clean;
    prepare();
    DataStore store;
    store.OpenAll();
    fault::Clear();
    run(store);
    return fault::OperationsRun();
}

class RenumberingTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::StopCatcher catcher;
};

TEST_F(RenumberingTest, NumbersTheMessagesFromTwoAndMapsEveryLastReadId)
{
    UsedUp().Write();
    DataStore store;
    store.OpenAll();
    RenumberMessages(store);

    const Folder expected = UsedUpRenumbered();
    EXPECT_EQ(ReadFileBytes("message.dat"), expected.MessageBytes());
    EXPECT_EQ(ReadFileBytes("user.dat"), expected.UserBytes());
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(7));
    EXPECT_EQ(ReadFileBytes("renumber.dat"), *expected.renumbering);
    EXPECT_EQ(LeftOver(), std::vector<std::string>{});
    EXPECT_EQ(TakePending(), Pending{});

    // The files stay open for the message that the renumbering made room for.
    store.idFile.Read(store.messageId);
    EXPECT_EQ(store.messageId.Value(), 7);
    store.messageFile.Read(store.message);
    EXPECT_EQ(store.message.MessageId(), 2);
    store.userFile.Read(store.user);
    EXPECT_EQ(store.user.LastReadId(), 3);
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RenumberingTest, EveryUserHasTheSameMessagesReadAndUnread)
{
    const Folder before = UsedUp();
    before.Write();
    DataStore store;
    store.OpenAll();
    RenumberMessages(store);
    store.CloseAll();

    Folder after;
    const Bytes messages = ReadFileBytes("message.dat");
    const Bytes users = ReadFileBytes("user.dat");
    ASSERT_EQ(messages.size(), before.messages.size() * MessageRecord::kSize);
    ASSERT_EQ(users.size(), before.users.size() * UserRecord::kSize);
    after.messages.resize(before.messages.size());
    after.users.resize(before.users.size());
    for (std::size_t i = 0; i < after.messages.size(); ++i) {
        std::copy_n(messages.begin() + static_cast<std::ptrdiff_t>(i * MessageRecord::kSize), MessageRecord::kSize,
                    after.messages[i].Bytes().begin());
    }
    for (std::size_t i = 0; i < after.users.size(); ++i) {
        std::copy_n(users.begin() + static_cast<std::ptrdiff_t>(i * UserRecord::kSize), UserRecord::kSize,
                    after.users[i].Bytes().begin());
    }
    EXPECT_EQ(ReadMarks(after), ReadMarks(before));
}

struct SmallCase {
    std::string name;
    std::vector<std::int16_t> ids;
    std::vector<std::int16_t> lastRead;
    std::vector<std::int16_t> lastReadAfter;
    std::int16_t counterAfter;
};

void PrintTo(const SmallCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenumberingCases : public RenumberingTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(RenumberingCases, MapsTheLastReadIdsAndSetsTheCounter)
{
    const SmallCase& c = GetParam();
    Folder before;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
        before.messages.push_back(Message(c.ids[i], "Ann", static_cast<int>(i)));
    }
    for (const std::int16_t lastRead : c.lastRead) {
        before.users.push_back(User("Ann", lastRead));
    }
    before.counter = 32767;
    before.Write();

    DataStore store;
    store.OpenAll();
    RenumberMessages(store);

    Folder expected = before;
    for (std::size_t i = 0; i < expected.messages.size(); ++i) {
        expected.messages[i].SetMessageId(static_cast<std::int16_t>(2 + i));
    }
    for (std::size_t i = 0; i < expected.users.size(); ++i) {
        expected.users[i].SetLastReadId(c.lastReadAfter[i]);
    }
    EXPECT_EQ(ReadFileBytes("message.dat"), expected.MessageBytes());
    EXPECT_EQ(ReadFileBytes("user.dat"), expected.UserBytes());
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(c.counterAfter));
    EXPECT_EQ(TakePending(), Pending{});
}

INSTANTIATE_TEST_SUITE_P(
    Files, RenumberingCases,
    ::testing::Values(SmallCase{"NoMessages", {}, {1, 40, -2}, {1, 1, 1}, 1},
                      SmallCase{"NoUsers", {7, 8}, {}, {}, 3},
                      SmallCase{"AlreadyFromTwo", {2, 3, 4}, {1, 3, 9}, {1, 3, 4}, 4},
                      // Another tool's file, ids out of order: file order gives the new
                      // ids, and a place maps to the highest new id at or below it.
                      SmallCase{"OutOfOrder", {9, 3, 5}, {1, 3, 4, 5, 9}, {1, 3, 3, 4, 4}, 4},
                      SmallCase{"RepeatedId", {4, 4, 6}, {3, 4, 5, 6}, {1, 3, 3, 4}, 4},
                      SmallCase{"NegativeIds", {-5, -1, 8}, {-6, -5, 0, 8}, {1, 2, 3, 4}, 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(RenumberingTest, RefusesMoreMessagesThanIdsAndTouchesNothing)
{
    Folder full;
    full.counter = 32767;
    for (int i = 0; i < 32767; ++i) {
        full.messages.push_back(Message(static_cast<std::int16_t>(i < 32766 ? i + 2 : 32767), "Ann", i));
    }
    full.users = {User("Ann", 12)};
    full.Write();
    DataStore store;
    store.OpenAll();
    EXPECT_STOPS(RenumberMessages(store), kArithmeticOverflow, "message.dat");
    EXPECT_TRUE(full.OnDisk());
    EXPECT_EQ(LeftOver(), std::vector<std::string>{});
}

TEST_F(RenumberingTest, TakesTheMostMessagesThatHaveIds)
{
    Folder full;
    full.counter = 32767;
    for (int i = 0; i < 32766; ++i) {
        full.messages.push_back(Message(static_cast<std::int16_t>(i + 2), "Ann", i));
    }
    full.messages[0].SetMessageId(-7);
    full.users = {User("Ann", 32767)};
    full.Write();
    DataStore store;
    store.OpenAll();
    RenumberMessages(store);
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(32767));
    store.messageFile.Seek(32765);
    store.messageFile.Read(store.message);
    EXPECT_EQ(store.message.MessageId(), 32767);
    store.messageFile.Seek(0);
    store.messageFile.Read(store.message);
    EXPECT_EQ(store.message.MessageId(), 2);
    EXPECT_EQ(TakePending(), Pending{});
}

// A record cut short (by another tool, or a disk) is not thrown away: the renumbering
// stops before it changes a file.
TEST_F(RenumberingTest, StopsOnAPartialLastRecordBeforeAnyChange)
{
    for (const char* cut : {"message.dat", "user.dat"}) {
        SCOPED_TRACE(cut);
        test::TempFolder fresh;
        const Folder before = UsedUp();
        before.Write();
        const Bytes whole = ReadFileBytes(cut);
        DataStore store;
        store.OpenAll();
        // Written by another tool while Telvara runs: start-up has already had its look.
        Bytes bytes = whole;
        bytes.resize(bytes.size() + 3, 0x41);
        WriteFileBytes(cut, bytes);
        EXPECT_STOPS(RenumberMessages(store), kReadShort, cut);
        EXPECT_EQ(ReadFileBytes(cut), bytes);
        EXPECT_FALSE(fs::exists("renumber.jnl"));
        store.CloseAll();
        // The next start cuts the partial record off and keeps it beside the file.
        DataStore next;
        next.OpenAll();
        EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(cut), whole);
        EXPECT_EQ(ReadFileBytes(std::string(cut) + ".tail"), Bytes(3, 0x41));
    }
}

// A stop at any file operation of a renumbering, on a failing or a full disk, then a start:
// the folder is wholly in the old numbering or wholly in the new one, and once a stop
// leaves the new one, every later stop does too.
TEST_F(RenumberingTest, AStopAtAnyOperationLeavesTheOldNumberingOrTheNew)
{
    const Folder before = UsedUp();
    const Folder after = UsedUpRenumbered();
    const long operations = OperationsOf(RenumberMessages, [&] { before.Write(); });
    ASSERT_GT(operations, 30);

    for (const int code : {EIO, ENOSPC}) {
        bool renumbered = false;
        for (long k = 1; k <= operations; ++k) {
            test::TempFolder fresh;
            before.Write();
            std::optional<test::Stopped> stop;
            {
                DataStore store;
                store.OpenAll();
                fault::FailOperation(k, code);
                stop = RunStopping([&] { RenumberMessages(store); });
                fault::Clear();
            }
            SCOPED_TRACE("code " + std::to_string(code) + ", failing operation " + std::to_string(k) +
                         (stop ? " on " + stop->fileName : std::string()));
            ASSERT_TRUE(stop) << "every operation of a renumbering is checked";
            EXPECT_EQ(stop->code, code);
            {
                DataStore next;
                ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
            }
            const bool isNew = after.OnDisk();
            EXPECT_TRUE(isNew || before.OnDisk());
            EXPECT_TRUE(isNew || !renumbered) << "back in the old numbering after a later stop";
            renumbered = renumbered || isNew;
            EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        }
        EXPECT_TRUE(renumbered) << "no stop came after the renumbering took effect";
    }
}

// A start that finds a renumbering stopped halfway and is itself stopped at any point of
// its repair: the start after it still ends in one numbering.
TEST_F(RenumberingTest, AStopDuringTheRepairIsRepairedByTheNextStart)
{
    const Folder before = UsedUp();
    const Folder after = UsedUpRenumbered();
    const long operations = OperationsOf(RenumberMessages, [&] { before.Write(); });

    // Leaves the folder as a stop at operation k of a renumbering left it.
    const auto stopRenumberingAt = [&](long k) {
        before.Write();
        DataStore store;
        store.OpenAll();
        fault::FailOperation(k, EIO);
        RunStopping([&] { RenumberMessages(store); });
        fault::Clear();
    };

    int halfway = 0;
    for (long k = 1; k <= operations; ++k) {
        long repairOperations = 0;
        {
            test::TempFolder probe;
            stopRenumberingAt(k);
            if (!fs::exists("renumber.jnl")) {
                continue;
            }
            ++halfway;
            DataStore store;
            fault::Clear();
            store.OpenAll();
            repairOperations = fault::OperationsRun();
        }
        for (long j = 1; j <= repairOperations; ++j) {
            SCOPED_TRACE("renumbering stopped at " + std::to_string(k) + ", start stopped at " + std::to_string(j));
            test::TempFolder fresh;
            stopRenumberingAt(k);
            {
                DataStore start;
                fault::FailOperation(j, EIO);
                RunStopping([&] { start.OpenAll(); });
                fault::Clear();
            }
            {
                DataStore next;
                ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
            }
            EXPECT_TRUE(after.OnDisk() || before.OnDisk());
            EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        }
    }
    EXPECT_GT(halfway, 5) << "stops that leave a journal behind";
}

TEST_F(RenumberingTest, AStartWithoutAJournalChangesNothing)
{
    Folder f = UsedUp();
    f.renumbering = Words({3, 1, 4, 1});
    f.Write();
    DataStore store;
    store.OpenAll();
    EXPECT_TRUE(f.OnDisk());
}

// What a power loss may leave of a renumbering, where the renames of message.dat and
// user.dat share one folder flush: either one of them, with the journal. The start ends
// in the numbering that message.dat is in, and so does the start after one stopped at any
// operation of that repair.
TEST_F(RenumberingTest, AStartMendsUserDatWhenOnlyOneOfTheTwoRenamesReachedTheDisk)
{
    const Folder before = UsedUp();
    const Folder after = UsedUpRenumbered();
    struct Case {
        const char* left;
        const Folder& messages;
        const Folder& users;
        const Folder& expected;
    };
    for (const Case& c : {Case{"user.dat's rename alone", before, after, before},
                          Case{"message.dat's rename alone", after, before, after}}) {
        const auto leaveMixed = [&] {
            Folder mixed = before;
            mixed.messages = c.messages.messages;
            mixed.users = c.users.users;
            mixed.Write();
            WriteFileBytes("renumber.jnl", *after.renumbering);
        };
        long repairOperations = 0;
        {
            SCOPED_TRACE(c.left);
            test::TempFolder fresh;
            leaveMixed();
            DataStore store;
            fault::Clear();
            ASSERT_FALSE(RunStopping([&] { store.OpenAll(); }));
            repairOperations = fault::OperationsRun();
            EXPECT_TRUE(c.expected.OnDisk());
            EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        }
        for (long j = 1; j <= repairOperations; ++j) {
            SCOPED_TRACE(std::string(c.left) + ", start stopped at " + std::to_string(j));
            test::TempFolder fresh;
            leaveMixed();
            {
                DataStore start;
                fault::FailOperation(j, EIO);
                RunStopping([&] { start.OpenAll(); });
                fault::Clear();
            }
            {
                DataStore next;
                ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
            }
            EXPECT_TRUE(c.expected.OnDisk());
            EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        }
    }
}

// A journal that does not prove it belongs to this folder, in either of the two states a
// genuine one could find the folder in.
struct ForeignJournalCase {
    const char* name;
    std::function<Bytes()> journal;
    const char* reason;  // part of what the report says was found
};

void PrintTo(const ForeignJournalCase& c, std::ostream* out)
{
    *out << c.name;
}

// This folder's own journal, as a renumbering of UsedUp() writes it.
Bytes OwnJournal()
{
    return *UsedUpRenumbered().renumbering;
}

// Another office with as many messages and users, renumbered: its journal is whole and
// checks out, but it is not this folder's.
Bytes OtherFoldersJournal()
{
    Folder other = UsedUp();
    for (MessageRecord& m : other.messages) {
        m.SetCallerName("Someone else");
    }
    Folder renumbered = other;
    for (std::size_t i = 0; i < renumbered.messages.size(); ++i) {
        renumbered.messages[i].SetMessageId(static_cast<std::int16_t>(2 + i));
    }
    return test::JournalBytes(1, other.MessageBytes(), renumbered.MessageBytes(), {5, 9, 10, 17, 30000, 32767},
                              {10511, 1, 1, 1, 1, 1, 1, 1, 1, 1});
}

Bytes Cut(Bytes bytes, std::size_t less)
{
    bytes.resize(bytes.size() - less);
    return bytes;
}

const std::vector<ForeignJournalCase> kForeignJournals{
    {"AnotherFoldersJournal", OtherFoldersJournal, "other messages"},
    // Made by hand in the layout of ours, with every LastReadId at the top, but without
    // knowing the messages' digests.
    {"HandmadeWithOurLayout",
     [] {
         return test::JournalBytes(1, Bytes{}, Bytes{}, {5, 9, 10, 17, 30000, 32767},
                                   std::vector<std::int16_t>(10, 32767));
     },
     "other messages"},
    // In the earlier version's layout, its counts fitting this folder: there is nothing to
    // check such a journal by.
    {"EarlierVersionsLayout",
     [] {
         return Words({1, 6, 5, 9, 10, 17, 30000, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767,
                       32767, 32767});
     },
     "earlier version"},
    {"CutShortByOneWord", [] { return Cut(OwnJournal(), 2); }, "cut short or damaged"},
    {"CutShortByOneByte", [] { return Cut(OwnJournal(), 1); }, "cut short or damaged"},
    {"CutToItsHeader", [] { return Cut(OwnJournal(), OwnJournal().size() - 30); }, "cut short or damaged"},
    {"OneByteChanged",
     [] {
         Bytes b = OwnJournal();
         b[40] ^= 0x01;
         return b;
     },
     "checksum"},
    {"Garbage",
     [] {
         std::mt19937 random(7);
         Bytes b(5000);
         for (std::uint8_t& byte : b) {
             byte = static_cast<std::uint8_t>(random());
         }
         return b;
     },
     "not a renumbering journal"},
    {"OneMebibyteOfZeros", [] { return Bytes(1 << 20, 0); }, "far larger"},
    {"Empty", [] { return Bytes{}; }, "is empty"},
    {"OneWordOfZero", [] { return Bytes(2, 0); }, "cut short or damaged"},
};

class ForeignJournal : public RenumberingTest, public ::testing::WithParamInterface<ForeignJournalCase> {
protected:
    ForeignJournal()
    {
        SetSetAsideJournalReporter([this](const SetAsideJournal& report) { reports.push_back(report); });
    }
    ~ForeignJournal() override { SetSetAsideJournalReporter(nullptr); }

    std::vector<SetAsideJournal> reports;
};

// At start-up, in the old numbering or the new: the journal is never applied; it is kept
// under a name of its own, said once, and the desk works on.
TEST_P(ForeignJournal, IsSetAsideAtStartUpAndNothingElseChanges)
{
    for (const Folder& state : {UsedUp(), UsedUpRenumbered()}) {
        test::TempFolder fresh;
        reports.clear();
        state.Write();
        const Bytes journal = GetParam().journal();
        WriteFileBytes("renumber.jnl", journal);
        {
            DataStore store;
            ASSERT_FALSE(RunStopping([&] { store.OpenAll(); }));
            // Every byte of the data files as it was, so every user's unread set too.
            EXPECT_TRUE(state.OnDisk()) << "a file changed";
            EXPECT_FALSE(fs::exists("renumber.jnl"));
            EXPECT_EQ(ReadFileBytes("renumber.jnl.set-aside"), journal);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].keptAs, "renumber.jnl.set-aside");
            EXPECT_NE(reports[0].reason.find(GetParam().reason), std::string::npos) << reports[0].reason;
            // The desk goes on: a hold, a renumbering.
            const auto hold = store.Exclusive();
            ASSERT_TRUE(hold);
            ASSERT_FALSE(RunStopping([&] { RenumberMessages(store); }));
            EXPECT_EQ(reports.size(), 1u) << "said once";
        }
        // Another one later goes beside the first, which stays as it is.
        WriteFileBytes("renumber.jnl", journal);
        DataStore next;
        ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
        EXPECT_EQ(ReadFileBytes("renumber.jnl.set-aside"), journal);
        EXPECT_EQ(ReadFileBytes("renumber.jnl.set-aside.1"), journal);
        EXPECT_EQ(TakePending(), Pending{});
    }
}

// Found by a hold of a desk that runs, shared or exclusive: the same, and the hold begins.
TEST_P(ForeignJournal, IsSetAsideByAHoldOfARunningDesk)
{
    const Folder state = UsedUp();
    state.Write();
    DataStore store;
    store.OpenAll();
    for (const bool exclusive : {false, true}) {
        reports.clear();
        const Bytes journal = GetParam().journal();
        WriteFileBytes("renumber.jnl", journal);
        {
            const auto hold = exclusive ? store.Exclusive() : store.Shared();
            ASSERT_TRUE(hold);
            EXPECT_FALSE(fs::exists("renumber.jnl"));
            EXPECT_EQ(HighestMessageId(store), 32767);
        }
        EXPECT_TRUE(state.OnDisk());
        EXPECT_EQ(reports.size(), 1u);
    }
    EXPECT_EQ(ReadFileBytes("renumber.jnl.set-aside.1"), GetParam().journal());
    EXPECT_EQ(TakePending(), Pending{});
}

INSTANTIATE_TEST_SUITE_P(Journals, ForeignJournal, ::testing::ValuesIn(kForeignJournals),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal of this very folder that belongs to a renumbering already done: renumber.dat
// copied back under the journal's name, or the journal of the first renumbering put back
// after a second. Applied, it would take every read mark and the counter back to that time.
struct StaleJournalCase {
    const char* name;
    int renumberings;   // done before the journal is planted
    bool messageTaken;  // a message taken and read after the last one
};

void PrintTo(const StaleJournalCase& c, std::ostream* out)
{
    *out << c.name;
}

class StaleJournal : public RenumberingTest, public ::testing::WithParamInterface<StaleJournalCase> {
protected:
    StaleJournal()
    {
        SetSetAsideJournalReporter([this](const SetAsideJournal& report) { reports.push_back(report); });
    }
    ~StaleJournal() override { SetSetAsideJournalReporter(nullptr); }

    std::vector<SetAsideJournal> reports;
};

TEST_P(StaleJournal, IsSetAsideAndNoReadMarkOrCounterGoesBack)
{
    UsedUp().Write();
    Bytes firstJournal;
    {
        DataStore store;
        ASSERT_FALSE(RunStopping([&] { store.OpenAll(); }));
        for (int i = 0; i < GetParam().renumberings; ++i) {
            const auto hold = store.Exclusive();
            ASSERT_TRUE(hold);
            ASSERT_FALSE(RunStopping([&] { RenumberMessages(store); }));
            if (i == 0) {
                firstJournal = ReadFileBytes("renumber.dat");
            }
        }
    }
    const std::int16_t highest = static_cast<std::int16_t>(1 + UsedUp().messages.size());
    std::int16_t counter = highest;
    if (GetParam().messageTaken) {
        ++counter;
        MessageRecord taken = Message(counter, "Ann", 99);
        Bytes messages = ReadFileBytes("message.dat");
        messages.insert(messages.end(), taken.Bytes().begin(), taken.Bytes().end());
        WriteFileBytes("message.dat", messages);
        WriteFileBytes("msgid.dat", Int16Field(counter));
    }
    // Everybody has read everything since.
    Bytes users = ReadFileBytes("user.dat");
    for (std::size_t at = 0; at + UserRecord::kSize <= users.size(); at += UserRecord::kSize) {
        const Bytes mark = Int16Field(counter);
        std::copy(mark.begin(), mark.end(), users.begin() + static_cast<long>(at + UserRecord::kLastReadIdAt));
    }
    WriteFileBytes("user.dat", users);

    const Bytes journal = GetParam().renumberings == 1 ? ReadFileBytes("renumber.dat") : firstJournal;
    WriteFileBytes("renumber.jnl", journal);
    const Bytes messagesBefore = ReadFileBytes("message.dat");
    const Bytes lastRenumbering = ReadFileBytes("renumber.dat");
    EXPECT_EQ(CheckJournal().verdict, JournalCheck::Verdict::Foreign);

    DataStore next;
    ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
    EXPECT_FALSE(fs::exists("renumber.jnl"));
    EXPECT_EQ(ReadFileBytes("renumber.jnl.set-aside"), journal);
    ASSERT_EQ(reports.size(), 1u);
    // With a message taken since, message.dat no longer holds the journal's messages alone.
    const char* found = GetParam().messageTaken ? "other messages" : "earlier renumbering";
    EXPECT_NE(reports[0].reason.find(found), std::string::npos) << reports[0].reason;
    EXPECT_EQ(ReadFileBytes("user.dat"), users) << "read marks went back";
    EXPECT_EQ(ReadFileBytes("message.dat"), messagesBefore);
    EXPECT_EQ(ReadFileBytes("msgid.dat"), Int16Field(counter)) << "the counter went back";
    EXPECT_EQ(ReadFileBytes("renumber.dat"), lastRenumbering);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, StaleJournal,
    ::testing::Values(StaleJournalCase{"TheLastRenumberingsRecordCopiedBack", 1, false},
                      StaleJournalCase{"TheLastRenumberingsRecordCopiedBackAfterAMessage", 1, true},
                      StaleJournalCase{"TheFirstJournalAfterASecondRenumbering", 2, false},
                      StaleJournalCase{"TheFirstJournalAfterASecondRenumberingAndAMessage", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A link or a folder under the journal's name is moved aside as it is, never followed.
TEST_F(RenumberingTest, ALinkOrAFolderUnderTheJournalsNameIsSetAsideAsItIs)
{
    std::vector<SetAsideJournal> reports;
    SetSetAsideJournalReporter([&](const SetAsideJournal& report) { reports.push_back(report); });
    UsedUp().Write();
    WriteFileBytes("elsewhere.jnl", *UsedUpRenumbered().renumbering);
    fs::create_symlink("elsewhere.jnl", "renumber.jnl");
    {
        DataStore store;
        ASSERT_FALSE(RunStopping([&] { store.OpenAll(); }));
    }
    EXPECT_TRUE(fs::is_symlink("renumber.jnl.set-aside"));
    fs::create_directory("renumber.jnl");
    {
        DataStore store;
        ASSERT_FALSE(RunStopping([&] { store.OpenAll(); }));
    }
    EXPECT_TRUE(fs::is_directory("renumber.jnl.set-aside.1"));
    EXPECT_FALSE(fs::exists("renumber.jnl"));
    EXPECT_TRUE(UsedUp().OnDisk());
    EXPECT_EQ(ReadFileBytes("elsewhere.jnl"), *UsedUpRenumbered().renumbering);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].reason.find("not a plain file"), std::string::npos);
    SetSetAsideJournalReporter(nullptr);
}

// The check reads nothing but the journal's size when that is too large to be one.
TEST_F(RenumberingTest, ACheckOfAnOversizedJournalDoesNotReadIt)
{
    UsedUp().Write();
    WriteFileBytes("renumber.jnl", Bytes(16 << 20, 0));
    fault::Clear();
    const JournalCheck check = CheckJournal();
    EXPECT_EQ(check.verdict, JournalCheck::Verdict::Foreign);
    EXPECT_LT(fault::OperationsRun(), 20);
    EXPECT_TRUE(fs::exists("renumber.jnl")) << "the check moved it";
}

// Our own journal, in each state, checks out, and the check changes nothing.
TEST_F(RenumberingTest, TheCheckTellsThisFoldersJournalInEachStateAndChangesNothing)
{
    for (const auto& [state, verdict] : {std::pair{UsedUp(), JournalCheck::Verdict::Undo},
                                         std::pair{UsedUpRenumbered(), JournalCheck::Verdict::Finish}}) {
        test::TempFolder fresh;
        Folder f = state;
        f.renumbering.reset();
        f.Write();
        EXPECT_EQ(CheckJournal().verdict, JournalCheck::Verdict::None);
        WriteFileBytes("renumber.jnl", OwnJournal());
        EXPECT_EQ(CheckJournal().verdict, verdict);
        EXPECT_TRUE(f.OnDisk());
        EXPECT_EQ(ReadFileBytes("renumber.jnl"), OwnJournal());
    }
}

TEST_F(RenumberingTest, CountsTheRenumberingsAndMapsIdsAcrossTheLastOne)
{
    UsedUp().Write();
    DataStore store;
    store.OpenAll();
    EXPECT_EQ(RenumberingCount(store), 0);
    EXPECT_EQ(RenumberedId(store, 0, 9), std::optional<std::int16_t>(9));

    RenumberMessages(store);
    EXPECT_EQ(RenumberingCount(store), 1);
    // Old ids 5, 9, 10, 17, 30000, 32767 became 2 to 7.
    EXPECT_EQ(RenumberedId(store, 0, 9), std::optional<std::int16_t>(3));
    EXPECT_EQ(RenumberedId(store, 0, 32767), std::optional<std::int16_t>(7));
    EXPECT_EQ(RenumberedId(store, 0, 12), std::nullopt) << "no message had id 12";
    EXPECT_EQ(RenumberedId(store, 1, 3), std::optional<std::int16_t>(3));
    EXPECT_EQ(RenumberedPlace(store, 0, 12), std::optional<std::int16_t>(4));
    EXPECT_EQ(RenumberedPlace(store, 0, 4), std::optional<std::int16_t>(1));
    EXPECT_EQ(RenumberedPlace(store, 0, 1), std::optional<std::int16_t>(1));
    EXPECT_EQ(RenumberedPlace(store, 1, 5), std::optional<std::int16_t>(5));

    // A second renumbering (ids 2 to 7 with 3 deleted): ids seen two renumberings ago
    // can only be found by content.
    store.CloseAll();
    Folder second = UsedUpRenumbered();
    second.messages.erase(second.messages.begin() + 1);
    second.renumbering.reset();
    second.Write();
    store.OpenAll();
    RenumberMessages(store);
    EXPECT_EQ(RenumberingCount(store), 2);
    EXPECT_EQ(RenumberedId(store, 1, 4), std::optional<std::int16_t>(3));
    EXPECT_EQ(RenumberedId(store, 1, 3), std::nullopt);
    EXPECT_EQ(RenumberedPlace(store, 1, 3), std::optional<std::int16_t>(2));
    EXPECT_EQ(RenumberedId(store, 0, 9), std::nullopt);
    EXPECT_EQ(RenumberedPlace(store, 0, 9), std::nullopt);
    EXPECT_EQ(TakePending(), Pending{});
}

// A renumber.dat cut short or damaged maps no id: a window that remembers one finds its
// message by content instead, and nothing stops. One of the earlier layout still maps.
TEST_F(RenumberingTest, ADamagedRecordOfTheLastRenumberingMapsNothingAndStopsNothing)
{
    Folder f = UsedUpRenumbered();
    f.Write();
    DataStore store;
    store.OpenAll();
    for (const Bytes& damaged : {Cut(*f.renumbering, 2), Words({1, 9, 5}), Words({1}),
                                 Concat({Int16Field(1), Bytes(100, 0xFF)})}) {
        WriteFileBytes("renumber.dat", damaged);
        EXPECT_EQ(RenumberingCount(store), 1);
        std::optional<std::optional<std::int16_t>> id;
        std::optional<std::optional<std::int16_t>> place;
        ASSERT_FALSE(RunStopping([&] {
            id = RenumberedId(store, 0, 9);
            place = RenumberedPlace(store, 0, 12);
        }));
        EXPECT_EQ(*id, std::nullopt);
        EXPECT_EQ(*place, std::nullopt);
    }
    WriteFileBytes("renumber.dat", Words({1, 6, 5, 9, 10, 17, 30000, 32767, 9, 12, 1}));
    EXPECT_EQ(RenumberedId(store, 0, 9), std::optional<std::int16_t>(3));
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RenumberingTest, TheCountGoesOnPastItsHighestValue)
{
    Folder f = UsedUp();
    f.renumbering = Words({-1, 0});  // 65535 renumberings
    f.Write();
    DataStore store;
    store.OpenAll();
    EXPECT_EQ(RenumberingCount(store), 65535);
    RenumberMessages(store);
    EXPECT_EQ(RenumberingCount(store), 0);
    EXPECT_EQ(RenumberedId(store, 65535, 10), std::optional<std::int16_t>(4));
    EXPECT_EQ(TakePending(), Pending{});
}

TEST_F(RenumberingTest, TheCountStopsOnAFailureOtherThanAMissingFile)
{
    DataStore store;
    store.OpenAll();
    fault::FailOperation(1, EACCES);
    EXPECT_STOPS(RenumberingCount(store), EACCES, "renumber.dat");
}

// Real processes killed at random moments of a renumbering: the next start finds one
// numbering. Unlike the fault seam, a kill also lands between the system calls of one
// operation. Prints its seed; TELVARA_KILL_SEED repeats a run.
TEST_F(RenumberingTest, AKilledRenumberingLeavesOneNumbering)
{
    Folder before;
    for (int i = 0; i < 2000; ++i) {
        before.messages.push_back(Message(static_cast<std::int16_t>(3 + i * 7), i % 3 == 0 ? "Ann" : "Bob", i));
    }
    for (int i = 0; i < 1500; ++i) {
        before.users.push_back(User(i % 2 == 0 ? "Ann" : "Bob", static_cast<std::int16_t>(i * 11 % 32000)));
    }
    before.counter = 32767;

    // The new numbering, from an undisturbed run in a folder of its own.
    Folder after;
    {
        test::TempFolder clean;
        before.Write();
        DataStore store;
        store.OpenAll();
        RenumberMessages(store);
        after.counter = static_cast<std::int16_t>(before.messages.size() + 1);
        after.messages = before.messages;
        for (std::size_t i = 0; i < after.messages.size(); ++i) {
            after.messages[i].SetMessageId(static_cast<std::int16_t>(2 + i));
        }
        after.users = before.users;
        const Bytes users = ReadFileBytes("user.dat");
        ASSERT_EQ(users.size(), after.users.size() * UserRecord::kSize);
        for (std::size_t i = 0; i < after.users.size(); ++i) {
            std::copy_n(users.begin() + static_cast<std::ptrdiff_t>(i * UserRecord::kSize), UserRecord::kSize,
                        after.users[i].Bytes().begin());
        }
        ASSERT_EQ(ReadMarks(after), ReadMarks(before));
        after.renumbering = ReadFileBytes("renumber.dat");
    }

    // A renumbering in a child process, killed after the delay unless negative; how long
    // the child ran.
    const auto runChild = [&](int delayUs) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                DataStore store;
                store.OpenAll();
                RenumberMessages(store);
            } catch (const test::Stopped&) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        EXPECT_GE(child, 0);
        if (delayUs >= 0) {
            ::usleep(static_cast<useconds_t>(delayUs));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    };
    long undisturbedUs = 0;
    {
        test::TempFolder calibrate;
        before.Write();
        undisturbedUs = runChild(-1);
        ASSERT_TRUE(after.OnDisk());
    }

    const char* given = std::getenv("TELVARA_KILL_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
    std::printf("kill test seed %u (TELVARA_KILL_SEED repeats it); a whole run takes %ld us\n", seed, undisturbedUs);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delayUs(0, undisturbedUs);
    int old = 0;
    int renumbered = 0;
    for (int round = 0; round < 20; ++round) {
        test::TempFolder fresh;
        before.Write();
        const long delay = delayUs(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", kill after " +
                     std::to_string(delay) + " us");
        runChild(static_cast<int>(delay));
        {
            DataStore next;
            ASSERT_FALSE(RunStopping([&] { next.OpenAll(); }));
        }
        const bool isNew = after.OnDisk();
        ASSERT_TRUE(isNew || before.OnDisk());
        EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        (isNew ? renumbered : old) += 1;
    }
    std::printf("kill test: %d rounds left the old numbering, %d the new one\n", old, renumbered);
}

// Another desk (a child process) stopped at each file operation of a renumbering, its lock
// gone with it, while this desk's store runs on: this desk's next hold, shared or
// exclusive, begins on the folder in one numbering, and reads it as it is on the disk.
TEST_F(RenumberingTest, AHoldFinishesARenumberingThatAStoppedDeskLeftHalfway)
{
    const Folder before = UsedUp();
    const Folder after = UsedUpRenumbered();
    const long operations = OperationsOf(RenumberMessages, [&] { before.Write(); });

    int halfway = 0;
    for (const bool exclusive : {false, true}) {
        for (long k = 1; k <= operations; ++k) {
            SCOPED_TRACE(std::string(exclusive ? "exclusive" : "shared") + " hold, other desk stopped at " +
                         std::to_string(k));
            test::TempFolder fresh;
            before.Write();
            DataStore running;
            running.OpenAll();

            const pid_t child = ::fork();
            if (child == 0) {
                DataStore other;
                other.OpenAll();
                const auto hold = other.Exclusive();
                fault::FailOperation(k, EIO);
                RunStopping([&] { RenumberMessages(other); });
                ::_exit(0);  // as a killed desk: nothing more is written, the kernel drops the lock
            }
            ASSERT_GE(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (!fs::exists("renumber.jnl")) {
                continue;
            }
            ++halfway;

            const bool renumbered = ReadFileBytes("message.dat") == after.MessageBytes();
            {
                const auto hold = exclusive ? running.Exclusive() : running.Shared();
                ASSERT_TRUE(hold);
                EXPECT_FALSE(fs::exists("renumber.jnl"));
                EXPECT_TRUE(renumbered ? after.OnDisk() : before.OnDisk());
                EXPECT_EQ(HighestMessageId(running), renumbered ? 7 : 32767);
                running.userFile.Open();
                ASSERT_FALSE(CheckedAtEnd(running.userFile));
                running.userFile.Read(running.user);
                EXPECT_EQ(running.user.LastReadId(), renumbered ? 3 : 9);
            }
            EXPECT_EQ(TakePending(), Pending{});
        }
    }
    EXPECT_GT(halfway, 5) << "stops that leave a journal behind";
}

}  // namespace
}  // namespace telvara
