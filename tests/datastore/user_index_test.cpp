// The index of user.dat's names: what a build lists, and that a build over a user.dat that
// changed since the last one lists exactly what a first build over it lists, however it
// changed (the second build takes the LastReadIds alone while every name stayed).

#include "file_bytes.h"
#include "io_error.h"
#include "record_file.h"
#include "records.h"
#include "case_name.h"
#include "temp_folder.h"
#include "user_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvara {
namespace {

// What one record of user.dat is to hold. A name of a single space stands for a removed user: the
// record keeps its place in the file, but a build is expected to leave it out of the list.
struct User {
    std::string name;
    std::int16_t lastRead = 0;
    // Bytes after the name's terminator, as another tool may leave them.
    std::string after = {};
};

void WriteUsers(const std::vector<User>& users)
{
    test::Bytes bytes;
    for (const User& user : users) {
        // The zero fill supplies the terminator of a name shorter than its field. With "Ann" and
        // `after` "xyz", the name takes bytes 0 to 2 of the field, byte 3 stays zero and "xyz"
        // starts at byte 4. A name of 36 characters fills the field and has no terminator.
        test::Bytes record(UserRecord::kSize, 0);
        std::ranges::copy(user.name, record.begin() + UserRecord::kNameAt);
        std::ranges::copy(user.after, record.begin() + UserRecord::kNameAt + user.name.size() + 1);
        UserRecord parsed;
        std::ranges::copy(record, parsed.Bytes().begin());
        // Set only after the copy, which replaces the whole record and would wipe the id.
        parsed.SetLastReadId(user.lastRead);
        bytes.insert(bytes.end(), parsed.Bytes().begin(), parsed.Bytes().end());
    }
    test::WriteFileBytes("user.dat", bytes);
}

// Opens the file anew for each build, so only the index carries anything over from the build
// before. A failed ASSERT leaves this helper alone; the calling test runs on.
void Build(UserIndex& index)
{
    RecordFile users("user.dat", UserRecord::kSize);
    users.Open();
    ASSERT_EQ(TakeIoError(), 0);
    index.Build(users);
    ASSERT_EQ(TakeIoError(), 0);
}

struct Listed {
    std::string name;
    std::int16_t lastRead;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this through the namespace of Listed, so it has to stay beside it; a failed
// comparison then prints entries such as "Ann:7".
void PrintTo(const Listed& listed, std::ostream* out)
{
    *out << listed.name << ":" << listed.lastRead;
}

// Entries come in index order, which is not the record number: with record 0 removed, Bob of
// record 1 is entry 0. Comparing two lists therefore checks the order too.
std::vector<Listed> ListOf(const UserIndex& index)
{
    std::vector<Listed> listed;
    for (std::size_t i = 0; i < index.Size(); ++i) {
        listed.push_back({index.Name(static_cast<int>(i)), index.LastRead(static_cast<int>(i))});
    }
    return listed;
}

struct ChangeCase {
    const char* name;
    std::vector<User> before;
    std::vector<User> after;
    std::vector<Listed> listed;  // what any build over `after` lists
    std::vector<std::string> gone = {};  // names `before` had and `after` has not
};

class ABuildAfterAChange : public ::testing::TestWithParam<ChangeCase> {
protected:
    test::TempFolder folder_;
};

TEST_P(ABuildAfterAChange, ListsWhatAFirstBuildLists)
{
    const ChangeCase& c = GetParam();
    // The same index goes through both builds, so the second one meets the names of the first;
    // `fresh` sees only the changed file.
    UserIndex index;
    WriteUsers(c.before);
    Build(index);
    WriteUsers(c.after);
    Build(index);
    UserIndex fresh;
    Build(fresh);

    EXPECT_EQ(ListOf(fresh), c.listed);
    EXPECT_EQ(ListOf(index), c.listed);
    // Looked up by name as well, since a list can be right while the lookup still answers from the
    // earlier build.
    for (std::size_t i = 0; i < c.listed.size(); ++i) {
        EXPECT_EQ(index.Find(c.listed[i].name), static_cast<int>(i)) << c.listed[i].name;
        EXPECT_TRUE(index.NameIs(static_cast<int>(i), c.listed[i].name));
    }
    for (const std::string& name : c.gone) {
        EXPECT_EQ(index.Find(name), UserIndex::kNone) << name;
    }
}

// A repeated name is listed once, at the place of its first record with the id of its last: Ann 4,
// Bob 2, Ann 5 gives Ann 5, Bob 2. When the later Ann becomes Cy, Ann has to fall back to the id
// of record 0. The 35 letters looked up for the full field were never a user; they check that a
// name one short of it is not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ABuildAfterAChange,
    ::testing::Values(
        ChangeCase{"only_last_read_ids_changed", {{"Ann", 1}, {"Bob", 2}}, {{"Ann", 7}, {"Bob", 9}},
                   {{"Ann", 7}, {"Bob", 9}}},
        ChangeCase{"a_name_changed_in_its_record", {{"Ann", 1}, {"Bob", 2}}, {{"Ann", 1}, {"Bert", 2}},
                   {{"Ann", 1}, {"Bert", 2}}, {"Bob"}},
        ChangeCase{"a_user_removed", {{"Ann", 1}, {"Bob", 2}}, {{" ", 1}, {"Bob", 2}}, {{"Bob", 2}}, {"Ann"}},
        ChangeCase{"a_removed_user_added_again_in_its_record", {{" ", 1}, {"Bob", 2}}, {{"Cy", 3}, {"Bob", 2}},
                   {{"Cy", 3}, {"Bob", 2}}},
        ChangeCase{"records_swapped", {{"Ann", 1}, {"Bob", 2}}, {{"Bob", 2}, {"Ann", 1}}, {{"Bob", 2}, {"Ann", 1}}},
        ChangeCase{"a_user_appended", {{"Ann", 1}}, {{"Ann", 1}, {"Bob", 2}}, {{"Ann", 1}, {"Bob", 2}}},
        ChangeCase{"the_last_user_cut_off", {{"Ann", 1}, {"Bob", 2}}, {{"Ann", 1}}, {{"Ann", 1}}, {"Bob"}},
        ChangeCase{"the_last_record_of_a_repeated_name_counts", {{"Ann", 1}, {"Bob", 2}, {"Ann", 3}},
                   {{"Ann", 4}, {"Bob", 2}, {"Ann", 5}}, {{"Ann", 5}, {"Bob", 2}}},
        ChangeCase{"a_repeated_name_made_another", {{"Ann", 1}, {"Ann", 3}}, {{"Ann", 1}, {"Cy", 3}},
                   {{"Ann", 1}, {"Cy", 3}}},
        ChangeCase{"bytes_left_after_a_terminator", {{"Ann", 1}, {"Bob", 2}}, {{"Ann", 4, "xyz"}, {"Bob", 5}},
                   {{"Ann", 4}, {"Bob", 5}}},
        ChangeCase{"a_name_filling_its_field", {{std::string(36, 'n'), 1}}, {{std::string(36, 'n'), 2}},
                   {{std::string(36, 'n'), 2}}, {std::string(35, 'n')}},
        ChangeCase{"everyone_removed", {{"Ann", 1}}, {{" ", 1}}, {}, {"Ann"}},
        ChangeCase{"an_empty_file", {{"Ann", 1}}, {}, {}, {"Ann"}}),
    test::CaseName());

// A name that only starts the same as a listed one, or is longer than a field, is not found.
TEST(AUserIndex, FindsOnlyTheExactName)
{
    test::TempFolder folder;
    WriteUsers({{"Ann", 1}, {"Annabel", 2}});
    UserIndex index;
    Build(index);
    EXPECT_EQ(index.Find("Ann"), 0);
    EXPECT_EQ(index.Find("Annabel"), 1);
    // The explicit length 5 keeps the zero byte and the "x" in the string; without it the literal
    // would end at "Ann" and be found.
    for (const std::string& name : std::vector<std::string>{"An", "Anna", "ann", "Ann ", std::string("Ann\0x", 5), std::string(37, 'A'), ""}) {
        EXPECT_EQ(index.Find(name), UserIndex::kNone) << name;
    }
}

}  // namespace
}  // namespace telvara
