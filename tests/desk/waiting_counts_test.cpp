/*
 * Checks how many stored messages a WaitingScanner finds waiting per user, and which ones it
 * reports as newly arrived for the desk user. The tests build user.dat and message.dat from plain
 * structs or raw records, call Rescan and compare the result with a hand-worked expectation. The
 * files are the input of a scan, so they must be written before it. The arrival tests rewrite them
 * between two scans of one scanner, because what is new depends on what that scanner saw before.
 */
#include "record_file.h"
#include "records.h"
#include "case_name.h"
#include "temp_folder.h"
#include "waiting_counts.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace telvara {
namespace {

// A message waits when its id is above lastRead: with lastRead 3, ids 2 and 3 are read and 4
// waits.
struct User {
    std::string name;
    std::int16_t lastRead;
};
struct Message {
    std::string forUser;
    std::int16_t id;
    // Tests that leave the text out get messages for one name that differ by id alone.
    std::string text = "text";
    // Nonzero marks the record as deleted: it stays in the file but must not be counted.
    std::int16_t deleted = 0;
};

// The record type supplies the record size, so one helper serves both files. It returns void
// because ASSERT_EQ needs that; a failed assertion leaves only this helper, and the calling test
// goes on.
template <class Record>
void WriteAll(const char* name, const std::vector<Record>& records)
{
    RecordFile file(name, Record::kSize);
    // Must start the file afresh: the arrival tests write a shorter list over a longer one and
    // expect the old records gone. With no records it still runs, which gives the empty_files case
    // its files.
    file.Create();
    for (const Record& record : records) {
        file.Write(record);
    }
    ASSERT_EQ(TakeIoError(), 0);
}

void WriteUsers(const std::vector<User>& users)
{
    // Fields that are not set below keep the record's default contents.
    std::vector<UserRecord> records(users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        records[i].SetName(users[i].name);
        records[i].SetLastReadId(users[i].lastRead);
    }
    WriteAll("user.dat", records);
}

void WriteMessages(const std::vector<Message>& messages)
{
    std::vector<MessageRecord> records(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        records[i].SetForUser(messages[i].forUser);
        records[i].SetMessageId(messages[i].id);
        records[i].SetText(messages[i].text);
        records[i].SetDeleted(messages[i].deleted);
    }
    WriteAll("message.dat", records);
}

using Counts = std::vector<std::pair<std::string, int>>;

// One set of files with its expected scan. total is the sum of the counts in waiting, while listed
// also holds the users with nothing waiting.
struct CountCase {
    const char* name;
    std::vector<User> users;
    std::vector<Message> messages;
    Counts waiting;  // the users with messages waiting, in user.dat's order
    std::vector<std::string> listed;  // every user, each name once
    int total;
};

class Counting : public ::testing::TestWithParam<CountCase> {
protected:
    // The record files are named without a folder, so the fixture keeps a temporary folder for as
    // long as the test runs.
    test::TempFolder folder_;
};

TEST_P(Counting, CountsTheMessagesAboveTheLastRecordsLastReadId)
{
    WriteUsers(GetParam().users);
    WriteMessages(GetParam().messages);
    WaitingScanner scanner;
    const WaitingScanner::Scan scan = scanner.Rescan();
    EXPECT_EQ(scan.counts.waiting, GetParam().waiting);
    EXPECT_EQ(scan.counts.users, GetParam().listed.size());
    EXPECT_EQ(scanner.UserNames(), GetParam().listed);
    EXPECT_EQ(scan.counts.total, GetParam().total);
    // This is the scanner's first scan and no desk user has been chosen, so stored messages are
    // counted but not reported as arrived.
    EXPECT_TRUE(scan.arrived.empty());
}

// A recount handed the last counts gives what a first scan gives, whatever they held: more
// or fewer users, a name that is the start of another, the same names with other counts.
TEST_P(Counting, GivesTheSameCountsWhenHandedTheLastOnes)
{
    WriteUsers(GetParam().users);
    WriteMessages(GetParam().messages);
    WaitingScanner scanner;
    // One scanner serves the whole loop, so from the second pass on it also carries its own state
    // from earlier scans. The last entry is the right answer itself, the case of nothing having
    // changed.
    for (Counts previous : {Counts{}, Counts{{"An", 4}}, Counts{{"Ann", 9}, {"Bob", 2}, {"Cy", 1}, {"Dee", 0}, {"Eve", 5}},
                            Counts{{"Ann ", 1}, {std::string(35, 'x'), 3}}, GetParam().waiting}) {
        WaitingCounts last;
        last.waiting = previous;
        // No case expects 7 users or a total of 99, so a figure carried over instead of recounted
        // shows up as a failure.
        last.users = 7;
        last.total = 99;
        const WaitingScanner::Scan scan = scanner.Rescan(std::move(last));
        // The size of the list handed in tells which pass failed.
        EXPECT_EQ(scan.counts.waiting, GetParam().waiting) << previous.size();
        EXPECT_EQ(scan.counts.users, GetParam().listed.size()) << previous.size();
        EXPECT_EQ(scan.counts.total, GetParam().total) << previous.size();
    }
}

// In the_last_record_of_a_name_counts Ann is stored with last read 9 and later with 2. The 2
// holds, so of her ids 2 and 3 only 3 waits; Bob's 4 is above his 1, which makes the total 2. Ann
// is still listed once, ahead of Bob, at the place of her first record.
INSTANTIATE_TEST_SUITE_P(
    Cases, Counting,
    ::testing::Values(
        CountCase{"empty_files", {}, {}, {}, {}, 0},
        CountCase{"new_user_has_every_message", {{"Ann", 1}}, {{"Ann", 2}, {"Ann", 3}}, {{"Ann", 2}}, {"Ann"}, 2},
        CountCase{"ids_up_to_last_read_are_read", {{"Ann", 3}}, {{"Ann", 2}, {"Ann", 3}, {"Ann", 4}}, {{"Ann", 1}},
                  {"Ann"}, 1},
        CountCase{"the_last_record_of_a_name_counts", {{"Ann", 9}, {"Bob", 1}, {"Ann", 2}},
                  {{"Ann", 2}, {"Ann", 3}, {"Bob", 4}}, {{"Ann", 1}, {"Bob", 1}}, {"Ann", "Bob"}, 2},
        CountCase{"users_with_nothing_waiting_are_left_out_the_rest_in_file_order",
                  {{"Ann", 1}, {"Bob", 5}, {"Cy", 1}, {"Dee", 1}},
                  {{"Dee", 2}, {"Bob", 3}, {"Cy", 4}, {"Dee", 5}},
                  {{"Cy", 1}, {"Dee", 2}},
                  {"Ann", "Bob", "Cy", "Dee"},
                  3},
        CountCase{"removed_users_are_not_listed_nor_counted", {{" ", 1}, {"Cy", 1}}, {{" ", 2}, {"Cy", 3}},
                  {{"Cy", 1}}, {"Cy"}, 1},
        CountCase{"names_match_exactly", {{"Ann", 1}}, {{"ann", 2}, {"Ann ", 3}}, {}, {"Ann"}, 0},
        CountCase{"messages_for_names_not_held_wait_for_nobody", {{"Ann", 1}}, {{"Zed", 2}, {"", 3}}, {}, {"Ann"}, 0},
        CountCase{"a_record_marked_deleted_does_not_wait", {{"Ann", 1}}, {{"Ann", 2, "x", 1}, {"Ann", 3}},
                  {{"Ann", 1}}, {"Ann"}, 1},
        CountCase{"repeated_old_ids_each_count", {{"Ann", 2}}, {{"Ann", 5}, {"Ann", 3}, {"Ann", 5, "again"}},
                  {{"Ann", 3}}, {"Ann"}, 3}),
    test::CaseName());

// Ann is the desk user, with last read 1, unless a test changes it. The first Rescan of a test
// sets what is already known; later ones report against it.
class Arrivals : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteUsers({{"Ann", 1}, {"Bob", 1}});
        scanner_.SetDeskUser("Ann");
    }
    // Declared before scanner_, so it is built first and destroyed last.
    test::TempFolder folder_;
    WaitingScanner scanner_;
};

TEST_F(Arrivals, OnlyMessagesNotInTheLastScanAreNew)
{
    WriteMessages({{"Ann", 2, "old"}});
    EXPECT_TRUE(scanner_.Rescan().arrived.empty()) << "what was there at the first scan is not new";

    // Bob's message is new in the file too, but only the desk user's arrivals are reported, hence
    // one.
    WriteMessages({{"Ann", 2, "old"}, {"Bob", 3}, {"Ann", 4, "new"}});
    const auto arrived = scanner_.Rescan().arrived;
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived.front().Text(), "new");
    EXPECT_TRUE(scanner_.Rescan().arrived.empty()) << "told once";
}

// The id alone cannot identify a message: both records have id 2 and only the text tells them
// apart.
TEST_F(Arrivals, AnOldIdStoredAgainWithOtherContentIsNew)
{
    WriteMessages({{"Ann", 2, "before the counter was lost"}});
    scanner_.Rescan();
    WriteMessages({{"Ann", 2, "before the counter was lost"}, {"Ann", 2, "after"}});
    const auto arrived = scanner_.Rescan().arrived;
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived.front().Text(), "after");
}

// Message c moves from the third record to the second, so a record's position cannot decide what
// is new either.
TEST_F(Arrivals, ADeleteThatMovesTheKeptMessagesMakesNoneNew)
{
    WriteMessages({{"Ann", 2, "a"}, {"Ann", 3, "b"}, {"Ann", 4, "c"}});
    scanner_.Rescan();
    WriteMessages({{"Ann", 2, "a"}, {"Ann", 4, "c"}});
    const auto scan = scanner_.Rescan();
    EXPECT_TRUE(scan.arrived.empty());
    EXPECT_EQ(scan.counts.For("Ann"), 2);
}

// At the first scan ids 2 and 3 are already read. The scanner has to remember them all the same,
// or lowering the last read id to 1 would announce both.
TEST_F(Arrivals, MessagesThatWaitAgainAfterTheLastReadIdWentDownAreNotNew)
{
    WriteMessages({{"Ann", 2}, {"Ann", 3}});
    WriteUsers({{"Ann", 3}, {"Bob", 1}});
    scanner_.Rescan();
    WriteUsers({{"Ann", 1}, {"Bob", 1}});
    const auto scan = scanner_.Rescan();
    EXPECT_TRUE(scan.arrived.empty());
    EXPECT_EQ(scan.counts.For("Ann"), 2);
}

TEST_F(Arrivals, ChoosingAnotherDeskUserStartsFromWhatIsStoredForThem)
{
    WriteMessages({{"Bob", 2}});
    scanner_.Rescan();
    // The next scan sets a new starting point for Bob, so his stored id 2 is not announced and
    // only id 3 is afterwards.
    scanner_.SetDeskUser("Bob");
    EXPECT_TRUE(scanner_.Rescan().arrived.empty());
    WriteMessages({{"Bob", 2}, {"Bob", 3}});
    EXPECT_EQ(scanner_.Rescan().arrived.size(), 1u);
}

// Ann has no user record at the first scan, yet her message must be remembered by name, so that
// adding her makes it wait without making it new.
TEST_F(Arrivals, AUserAddedAgainDoesNotMakeTheOldMessagesForTheNameNew)
{
    WriteUsers({{" ", 1}, {"Bob", 1}});
    WriteMessages({{"Ann", 2}});
    scanner_.Rescan();
    WriteUsers({{" ", 1}, {"Bob", 1}, {"Ann", 1}});
    const auto scan = scanner_.Rescan();
    EXPECT_TRUE(scan.arrived.empty());
    EXPECT_EQ(scan.counts.For("Ann"), 1);
}

// Ids drop from 30000 and 30002 to 2 and 4 while the texts stay, so a changed id on kept content
// must not count as an arrival.
TEST_F(Arrivals, ARenumberingElsewhereThatGivesTheKeptMessagesNewIdsMakesNoneNew)
{
    WriteUsers({{"Ann", 1}, {"Bob", 1}});
    WriteMessages({{"Ann", 30000, "a"}, {"Bob", 30001}, {"Ann", 30002, "b"}});
    scanner_.Rescan();
    WriteMessages({{"Ann", 2, "a"}, {"Bob", 3}, {"Ann", 4, "b"}});
    const auto scan = scanner_.Rescan();
    EXPECT_TRUE(scan.arrived.empty());
    EXPECT_EQ(scan.counts.For("Ann"), 2);
}

// Copies are counted, not just recognised: one was known and two are found, so exactly one is new.
TEST_F(Arrivals, ASecondRecordWithTheSameBytesIsNew)
{
    WriteMessages({{"Ann", 2, "same"}});
    scanner_.Rescan();
    WriteMessages({{"Ann", 2, "same"}, {"Ann", 2, "same"}});
    const auto arrived = scanner_.Rescan().arrived;
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived.front().Text(), "same");
}

// A name field reads up to its first zero or its whole width: what lies after the zero is
// no part of the name, and a name of the full width has no zero at all. Names are found by
// a word at a time, so the lengths sit at and around the words' edges.
TEST(NameFields, AreComparedUpToTheFirstZeroOrTheWholeWidth)
{
    test::TempFolder folder;
    const std::string full(UserRecord::kNameWidth, 'X');
    const std::string lastDiffers = full.substr(0, full.size() - 1) + "Y";
    // Writing truncates to the width - 1: the field's bytes are set here as another tool may
    // have left them, the name, a zero if it fits, then the filler, other in each file.
    const auto setField = [](std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
                             const std::string& name, char filler) {
        for (std::size_t i = 0; i < width; ++i) {
            // For Ann with filler 'a' this gives A, n, n, zero, then e, f, g, a and so on. A name
            // as long as the field never reaches the zero branch.
            bytes[offset + i] = i < name.size()    ? static_cast<std::uint8_t>(name[i])
                                : i == name.size() ? 0
                                                   : static_cast<std::uint8_t>(filler + i % 7);
        }
    };
    const std::vector<std::string> names = {"Ann", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", full.substr(0, 35), full};
    std::vector<UserRecord> users(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        setField(users[i].Bytes(), UserRecord::kNameAt, UserRecord::kNameWidth, names[i], 'a');
        users[i].SetLastReadId(1);
    }
    WriteAll("user.dat", users);
    std::vector<std::string> addressed = names;
    // Two of these match nobody: the full name with another last character, and An, which only
    // begins Ann. The middle one spells ABCDEFGHI again and gives that user a second message.
    addressed.insert(addressed.end(), {lastDiffers, "ABCDEFGH" + std::string(1, 'I'), "An"});
    std::vector<MessageRecord> messages(addressed.size());
    for (std::size_t i = 0; i < addressed.size(); ++i) {
        setField(messages[i].Bytes(), MessageRecord::kForUserAt, MessageRecord::kForUserWidth, addressed[i], 'q');
        // Ids start at 2, above the last read id of 1, so whether a message waits depends on its
        // name alone.
        messages[i].SetMessageId(static_cast<std::int16_t>(i + 2));
    }
    // Index 2 is ABCDEFGH, which gets a second message: ten are stored, two match nobody and eight
    // wait.
    messages.push_back(messages[2]);
    WriteAll("message.dat", messages);

    const auto scan = WaitingScanner().Rescan();
    const Counts expected = {{"Ann", 1}, {"ABCDEFG", 1}, {"ABCDEFGH", 2}, {"ABCDEFGHI", 2}, {full.substr(0, 35), 1},
                             {full, 1}};
    EXPECT_EQ(scan.counts.waiting, expected);
    EXPECT_EQ(scan.counts.total, 8);
}

// More users than the table first holds, with names that differ only late: each is found.
TEST(ManyUsers, EveryNameIsFoundAmongThousands)
{
    test::TempFolder folder;
    std::vector<User> users;
    std::vector<Message> messages;
    for (int i = 0; i < 3000; ++i) {
        // The names share their first 31 characters and differ only in the digits after them.
        // Cutting those off would merge users and break the count of 3000.
        users.push_back({"A long name shared by everyone " + std::to_string(i), 1});
        messages.push_back({users.back().name, static_cast<std::int16_t>(i + 2)});
    }
    messages.push_back({users[7].name, 9000});
    // The shared part without a number is nobody's name, so this message adds nothing: 3000 plus
    // the extra one for user 7 gives 3001.
    messages.push_back({"A long name shared by everyone ", 9001});
    WriteUsers(users);
    WriteMessages(messages);
    const auto scan = WaitingScanner().Rescan();
    ASSERT_EQ(scan.counts.users, 3000u);
    EXPECT_EQ(scan.counts.total, 3001);
    EXPECT_EQ(scan.counts.For(users[7].name), 2);
    EXPECT_EQ(scan.counts.For(users[2999].name), 1);
}

}  // namespace
}  // namespace telvara
