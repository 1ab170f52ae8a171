#include "dialog_driver.h"
#include "io_error.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::CounterFile;
using test::ExpectedMessage;
using test::kNothingShown;
using test::MessageFor;
using test::MessageRecords;
using test::ModalAnswers;
using test::PickWindow;
using test::PressIn;
using test::ReadingOffice;
using test::ShownBy;
using test::ShownFor;
using test::UserRecords;
using R = MessageReaderDialog;

using Deletion = test::ReaderTest;

// The messages of the ids, each for its user, as the Delete writes them: Reserved 0.
std::vector<ExpectedMessage> Kept(std::vector<ExpectedMessage> messages)
{
    for (ExpectedMessage& m : messages) {
        m.reserved = 0;
    }
    return messages;
}

// Opens a reader for the user on the message of the id, as Next would have reached it.
MessageReaderDialog* ReaderOn(ReadingOffice& office, const std::string& user, std::int16_t id)
{
    MessageReaderDialog* reader =
        ui::OpenDialog<MessageReaderDialog>(office.Store(), ReaderState{user, static_cast<std::int16_t>(id - 1), "", false});
    EXPECT_EQ(reader->MessageOnShow(), id);
    return reader;
}

std::shared_ptr<test::ModalSeen> DeleteExpectingBox(MessageReaderDialog& reader)
{
    ModalAnswers answers;
    auto box = answers.PressInBox(QMessageBox::Ok);
    PressIn(reader, R::kIdDelete);
    return box;
}

void ExpectLastDeletedBox(const test::ModalSeen& box)
{
    EXPECT_EQ(box.text, "Last Message Deleted From File");
    EXPECT_EQ(box.caption, "Last Message");
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(box.ownerModalOnly);
}

TEST_F(Deletion, TheOnlyMessageEmptiesTheFileAndTheDisplaysAndASecondDeleteFindsItEmpty)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}, .counter = CounterFile(2)});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    const Bytes users = office.Users();

    ExpectLastDeletedBox(*DeleteExpectingBox(*reader));
    EXPECT_EQ(office.Messages(), Bytes{});
    EXPECT_EQ(ShownBy(*reader), kNothingShown);
    EXPECT_FALSE(reader->MessageOnShow());
    EXPECT_FALSE(fs::exists(office.Path() / "tempmess.dat"));
    EXPECT_EQ(office.Counter(), CounterFile(2));
    EXPECT_EQ(office.Users(), users);

    const auto box = DeleteExpectingBox(*reader);
    EXPECT_EQ(box->text, "Cannot delete from empty file!");
    EXPECT_EQ(box->caption, "File Empty");
    EXPECT_EQ(box->buttons, QStringList{"OK"});
}

struct DeleteCase {
    const char* name;
    std::vector<ExpectedMessage> messages;
    std::int16_t deleted;         // Ann's message on show when Delete is pressed
    std::vector<std::int16_t> kept;
    std::int16_t shownAfter;      // 0: the box, and empty displays
};

void PrintTo(const DeleteCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<ExpectedMessage> Only(const std::vector<ExpectedMessage>& messages, const std::vector<std::int16_t>& ids)
{
    std::vector<ExpectedMessage> kept;
    for (const ExpectedMessage& m : messages) {
        if (std::find(ids.begin(), ids.end(), m.messageId) != ids.end()) {
            kept.push_back(m);
        }
    }
    return kept;
}

const ExpectedMessage* ById(const std::vector<ExpectedMessage>& messages, std::int16_t id)
{
    for (const ExpectedMessage& m : messages) {
        if (m.messageId == id) {
            return &m;
        }
    }
    return nullptr;
}

class DeleteShows : public Deletion, public ::testing::WithParamInterface<DeleteCase> {};

// The Delete keeps the order, the ids and every byte but Reserved, which it writes as
// 0; the reader then shows the user's next message, or else the user's last one before.
TEST_P(DeleteShows, KeepsTheOthersInOrderAndShowsTheUsersNeighbour)
{
    const DeleteCase& c = GetParam();
    std::vector<ExpectedMessage> messages = c.messages;
    for (ExpectedMessage& m : messages) {
        m.reserved = static_cast<std::int16_t>(0x1111 * (m.messageId % 3));
    }
    ReadingOffice office({.users = {{"Ann", 1}, {"Bob", 1}}, .messages = messages, .counter = CounterFile(20)});
    MessageReaderDialog* reader = ReaderOn(office, "Ann", c.deleted);
    ASSERT_NE(reader, nullptr);
    const ReaderState before = reader->State();
    const Bytes users = office.Users();

    if (c.shownAfter == 0) {
        ExpectLastDeletedBox(*DeleteExpectingBox(*reader));
        EXPECT_EQ(ShownBy(*reader), kNothingShown);
        EXPECT_FALSE(reader->MessageOnShow());
    } else {
        PressIn(*reader, R::kIdDelete);
        ASSERT_NE(ById(messages, c.shownAfter), nullptr);
        EXPECT_EQ(ShownBy(*reader), ShownFor(*ById(messages, c.shownAfter)));
        EXPECT_EQ(reader->MessageOnShow(), c.shownAfter);
    }
    EXPECT_EQ(office.Messages(), MessageRecords(Kept(Only(messages, c.kept))));
    EXPECT_EQ(office.Counter(), CounterFile(20));
    EXPECT_EQ(office.Users(), users);
    EXPECT_EQ(reader->State().CurrentId, before.CurrentId);
    EXPECT_FALSE(fs::exists(office.Path() / "tempmess.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteShows,
    ::testing::Values(
        DeleteCase{"Middle",
                   {MessageFor("Ann", 2), MessageFor("Ann", 3), MessageFor("Ann", 4), MessageFor("Ann", 5),
                    MessageFor("Ann", 6), MessageFor("Ann", 7), MessageFor("Ann", 8), MessageFor("Ann", 9)},
                   5, {2, 3, 4, 6, 7, 8, 9}, 6},
        DeleteCase{"MiddleOverOtherUsers",
                   {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Ann", 4), MessageFor("Bob", 5),
                    MessageFor("Ann", 6)},
                   2, {3, 4, 5, 6}, 4},
        DeleteCase{"LastWithTheUsersEarlierBehindOthers",
                   {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Bob", 4), MessageFor("Ann", 5)},
                   5, {2, 3, 4}, 2},
        DeleteCase{"LastWithNoneOfTheUsersLeft", {MessageFor("Bob", 2), MessageFor("Bob", 3), MessageFor("Ann", 4)},
                   4, {2, 3}, 0},
        DeleteCase{"OthersFollowButTheUsersEarlierIsShown",
                   {MessageFor("Ann", 2), MessageFor("Ann", 3), MessageFor("Bob", 4), MessageFor("Bob", 5)},
                   3, {2, 4, 5}, 2},
        DeleteCase{"OthersFollowAndNoneOfTheUsersIsLeft",
                   {MessageFor("Bob", 2), MessageFor("Ann", 3), MessageFor("Bob", 4)}, 3, {2, 4}, 0}),
    test::CaseName());

// Bytes after a text's terminator and a record whose Deleted word is set: the first are
// copied as they are, the second is dropped with the message deleted.
TEST_F(Deletion, CopiesEveryByteOfTheKeptRecordsAndDropsRecordsMarkedDeleted)
{
    std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Bob", 3), MessageFor("Ann", 4),
                                             MessageFor("Ann", 5)};
    messages[1].deleted = 1;
    Bytes file = MessageRecords(messages);
    file[MessageRecord::kCallerNameAt + 10] = 'X';
    file[MessageRecord::kSize * 2 + MessageRecord::kTextAt + 200] = 0xE9;
    ReadingOffice office({.users = {{"Ann", 1}}, .messages = {}});
    test::WriteFileBytes(office.Path() / "message.dat", file);
    MessageReaderDialog* reader = ReaderOn(office, "Ann", 5);
    ASSERT_NE(reader, nullptr);
    PressIn(*reader, R::kIdDelete);

    Bytes expected(file.begin(), file.begin() + MessageRecord::kSize);
    expected.insert(expected.end(), file.begin() + 2 * MessageRecord::kSize, file.begin() + 3 * MessageRecord::kSize);
    EXPECT_EQ(office.Messages(), expected);
    EXPECT_EQ(reader->MessageOnShow(), 4);
}

TEST_F(Deletion, InAReadingByCallerTheUsersNextMessageIsShownFromAnyCaller)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, "Joe"),
                                                   MessageFor("Ann", 4, "Sam")};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
    PickWindow pick(office.Store());
    ModalAnswers answers;
    answers.TypeInPrompt("Sam");
    MessageReaderDialog* reader = pick.Press(UserPickDialog::kIdFind);
    ASSERT_NE(reader, nullptr);
    PressIn(*reader, R::kIdDelete);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 3, "Joe")));
    EXPECT_TRUE(reader->State().SearchActive);
    // The filter still holds for Next.
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(ShownBy(*reader), ShownFor(MessageFor("Ann", 4, "Sam")));
}

// Ids are never handed out again: the next message gets the one after the counter.
TEST_F(Deletion, TheNextMessageTakenGetsTheIdAfterTheCounterNotTheDeletedOne)
{
    std::vector<ExpectedMessage> messages;
    for (std::int16_t id = 2; id <= 9; ++id) {
        messages.push_back(MessageFor("Ann", id));
    }
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages, .counter = CounterFile(9)});
    MessageReaderDialog* reader = ReaderOn(office, "Ann", 5);
    ASSERT_NE(reader, nullptr);
    PressIn(*reader, R::kIdDelete);
    {
        test::EntryWindow entry(office.Store(), test::FixedClock(test::kOpening));
        test::Click(*entry, ui::kIdOk);
        ASSERT_FALSE(entry.StillOpen());
    }
    const Bytes file = office.Messages();
    ASSERT_EQ(file.size(), 8u * MessageRecord::kSize);
    EXPECT_EQ(GetInt16(std::span(file).subspan(7 * MessageRecord::kSize), MessageRecord::kMessageIdAt), 10);
    EXPECT_EQ(office.Counter(), CounterFile(10));
}

// Another reader's Delete moves the records under this one: its Delete still takes out
// its own message on show, found by its id.
TEST_F(Deletion, TakesOutThisReadersOwnMessageAfterAnotherReaderDeletedBeforeIt)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Ann", 3), MessageFor("Ann", 4),
                                                   MessageFor("Ann", 5)};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
    MessageReaderDialog* first = ReaderOn(office, "Ann", 2);
    MessageReaderDialog* second = ReaderOn(office, "Ann", 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PressIn(*first, R::kIdDelete);
    EXPECT_EQ(first->MessageOnShow(), 3);
    PressIn(*second, R::kIdDelete);
    EXPECT_EQ(office.Messages(), MessageRecords(Only(messages, {3, 5})));
    EXPECT_EQ(ShownBy(*second), ShownFor(MessageFor("Ann", 5)));
}

// The file's identity: a rewrite puts a new file under the name.
ino_t InodeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

void ExpectAlreadyDeletedBox(const test::ModalSeen& box)
{
    EXPECT_EQ(box.text, "This message was already deleted at another window.");
    EXPECT_EQ(box.caption, "Already Deleted");
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(box.ownerModalOnly);
}

// The message on show was deleted in another reader: nothing is rewritten, the box says so,
// and the reader goes on with the user's next message, from which Next steps on.
TEST_F(Deletion, AMessageAnotherReaderDeletedIsNotLookedForElsewhereAndTheBoxSaysSo)
{
    std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2), MessageFor("Ann", 3), MessageFor("Bob", 4),
                                             MessageFor("Ann", 5), MessageFor("Ann", 6)};
    ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = messages});
    MessageReaderDialog* deleting = ReaderOn(office, "Ann", 3);
    MessageReaderDialog* next = ReaderOn(office, "Ann", 3);
    MessageReaderDialog* deletingToo = ReaderOn(office, "Ann", 3);
    PressIn(*deleting, R::kIdDelete);
    const Bytes afterFirst = MessageRecords(Only(messages, {2, 4, 5, 6}));
    ASSERT_EQ(office.Messages(), afterFirst);

    PressIn(*next, R::kIdNext);
    EXPECT_EQ(ShownBy(*next), ShownFor(MessageFor("Ann", 5)));

    const ino_t file = InodeOf(office.Path() / "message.dat");
    ExpectAlreadyDeletedBox(*DeleteExpectingBox(*deletingToo));
    EXPECT_EQ(InodeOf(office.Path() / "message.dat"), file);
    EXPECT_EQ(office.Messages(), afterFirst);
    EXPECT_FALSE(fs::exists(office.Path() / "tempmess.dat"));
    EXPECT_EQ(ShownBy(*deletingToo), ShownFor(MessageFor("Ann", 5)));
    EXPECT_EQ(deletingToo->OnShow()->place, 2);
    PressIn(*deletingToo, R::kIdNext);
    EXPECT_EQ(ShownBy(*deletingToo), ShownFor(MessageFor("Ann", 6)));
}

// Gone, with none of the user's messages left to show, or with the file emptied: one box,
// and the displays are emptied; the file is left as it is.
TEST_F(Deletion, AMessageAnotherReaderDeletedWithNothingLeftToShowEmptiesTheDisplays)
{
    for (const bool othersLeft : {true, false}) {
        SCOPED_TRACE(othersLeft ? "another user's message left" : "the file emptied");
        std::vector<ExpectedMessage> messages = {MessageFor("Ann", 3)};
        if (othersLeft) {
            messages.insert(messages.begin(), MessageFor("Bob", 2));
        }
        ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = messages});
        MessageReaderDialog* deleting = ReaderOn(office, "Ann", 3);
        MessageReaderDialog* deletingToo = ReaderOn(office, "Ann", 3);
        ExpectLastDeletedBox(*DeleteExpectingBox(*deleting));
        const Bytes afterFirst = office.Messages();

        const auto box = DeleteExpectingBox(*deletingToo);
        if (othersLeft) {
            ExpectAlreadyDeletedBox(*box);
        } else {
            EXPECT_EQ(box->text, "Cannot delete from empty file!");
        }
        EXPECT_EQ(office.Messages(), afterFirst);
        EXPECT_EQ(ShownBy(*deletingToo), kNothingShown);
        EXPECT_FALSE(deletingToo->MessageOnShow());
        test::CloseAllDialogs();
    }
}

// Written before msgid.dat was lost: numbering started again at 2, so ids repeat, for one
// user and across users, and fall in file order. Each caller is met once per user.
const std::vector<ExpectedMessage> kRenumbered = {MessageFor("Bob", 2, "Sam"), MessageFor("Ann", 3, "Joe"),
                                                  MessageFor("Ann", 4, "Lee"), MessageFor("Ann", 2, "Kay"),
                                                  MessageFor("Bob", 3, "Max"), MessageFor("Ann", 4, "Ned")};

// A reader by caller for the user, open on that caller's message.
MessageReaderDialog* ReaderOnCaller(ReadingOffice& office, const std::string& user, const std::string& caller)
{
    return ui::OpenDialog<MessageReaderDialog>(office.Store(), ReaderState{user, 1, caller, true});
}

std::vector<ExpectedMessage> WithoutPlace(std::vector<ExpectedMessage> messages, std::size_t place)
{
    messages.erase(messages.begin() + static_cast<long>(place));
    return messages;
}

struct RepeatedIdDelete {
    const char* name;
    const char* user;
    const char* caller;
    std::int32_t place;      // where the reader's message stands
    std::int32_t shownAt;    // what the reader shows afterwards, in the file as it then is
};

class DeleteWithRepeatedIds : public Deletion, public ::testing::WithParamInterface<RepeatedIdDelete> {};

// Delete takes out the record on show, never the first one of its id.
TEST_P(DeleteWithRepeatedIds, TakesOutExactlyTheRecordOnShow)
{
    const RepeatedIdDelete& c = GetParam();
    ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = kRenumbered});
    MessageReaderDialog* reader = ReaderOnCaller(office, c.user, c.caller);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->OnShow()->place, c.place);

    PressIn(*reader, R::kIdDelete);
    const std::vector<ExpectedMessage> kept = WithoutPlace(kRenumbered, static_cast<std::size_t>(c.place));
    EXPECT_EQ(office.Messages(), MessageRecords(kept));
    EXPECT_EQ(ShownBy(*reader), ShownFor(kept[static_cast<std::size_t>(c.shownAt)]));
    EXPECT_EQ(reader->OnShow()->place, c.shownAt);
}

INSTANTIATE_TEST_SUITE_P(Renumbered, DeleteWithRepeatedIds,
                         ::testing::Values(
                             // Bob's first message has the same id; Ann's next follows.
                             RepeatedIdDelete{"SameIdAsAnotherUsersEarlierMessage", "Ann", "Kay", 3, 4},
                             // Ann's earlier message has the same id; Bob's last before it is shown.
                             RepeatedIdDelete{"SameIdAsAnotherUsersMessageLaterId", "Bob", "Max", 4, 0},
                             // Ann's own earlier message has the same id.
                             RepeatedIdDelete{"SameIdAsTheUsersOwnEarlierMessage", "Ann", "Ned", 5, 3}),
                         test::CaseName());

// Another reader's Delete moved the message on show: it is found again by its content, and
// its neighbours of the same id stay.
TEST_F(Deletion, WithRepeatedIdsFindsItsMessageAgainAfterAnotherReaderMovedIt)
{
    ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = kRenumbered});
    MessageReaderDialog* bob = ReaderOnCaller(office, "Bob", "Sam");
    MessageReaderDialog* ann = ReaderOnCaller(office, "Ann", "Ned");
    ASSERT_EQ(ann->OnShow()->place, 5);
    PressIn(*bob, R::kIdDelete);
    ASSERT_EQ(office.Messages(), MessageRecords(WithoutPlace(kRenumbered, 0)));

    PressIn(*ann, R::kIdDelete);
    EXPECT_EQ(office.Messages(), MessageRecords(WithoutPlace(WithoutPlace(kRenumbered, 5), 0)));
    EXPECT_EQ(ShownBy(*ann), ShownFor(kRenumbered[3]));
    EXPECT_EQ(ann->OnShow()->place, 2);
}

// Two records alike in every byte: each Delete takes out one. Once its own place holds
// something else, a reader's Delete takes the first record with the same content.
TEST_F(Deletion, IdenticalDuplicatesGoOneAtATime)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Ann", 2, "Sam"), MessageFor("Ann", 3, "Joe"),
                                                   MessageFor("Ann", 3, "Joe"), MessageFor("Ann", 4, "Sam")};
    ReadingOffice office({.users = {{"Ann"}}, .messages = messages});
    MessageReaderDialog* first = ReaderOnCaller(office, "Ann", "Joe");
    ASSERT_EQ(first->OnShow()->place, 1);
    MessageReaderDialog* second = ReaderOn(office, "Ann", 4);
    PressIn(*second, R::kIdPrevious);
    ASSERT_EQ(second->OnShow()->place, 2);

    PressIn(*first, R::kIdDelete);
    EXPECT_EQ(office.Messages(), MessageRecords(WithoutPlace(messages, 1)));
    EXPECT_EQ(ShownBy(*first), ShownFor(messages[2]));
    PressIn(*second, R::kIdDelete);
    EXPECT_EQ(office.Messages(), MessageRecords({messages[0], messages[3]}));
    EXPECT_EQ(ShownBy(*second), ShownFor(messages[3]));
    EXPECT_EQ(second->OnShow()->place, 1);
}

TEST_F(Deletion, WithNoMessageOnShowNothingIsDeletedAndTheBoxSaysSo)
{
    const std::vector<ExpectedMessage> messages = {MessageFor("Bob", 2), MessageFor("Ann", 3)};
    ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = messages});
    MessageReaderDialog* reader = ReaderOn(office, "Ann", 3);
    ASSERT_NE(reader, nullptr);
    ExpectLastDeletedBox(*DeleteExpectingBox(*reader));
    ASSERT_EQ(office.Messages(), MessageRecords(Only(messages, {2})));

    const auto box = DeleteExpectingBox(*reader);
    EXPECT_EQ(box->text, "No message is shown, so there is nothing to delete.");
    EXPECT_EQ(box->caption, "Nothing to Delete");
    EXPECT_EQ(office.Messages(), MessageRecords(Only(messages, {2})));
    EXPECT_EQ(ShownBy(*reader), kNothingShown);
}

struct DeleteStop {
    const char* name;
    int records;
    std::int16_t deleted;
};

void PrintTo(const DeleteStop& c, std::ostream* out)
{
    *out << c.name;
}

// Messages with ids 2, 3, ... alternating between Ann and Bob, Ann first.
std::vector<ExpectedMessage> Alternating(int records)
{
    std::vector<ExpectedMessage> messages;
    for (int i = 0; i < records; ++i) {
        messages.push_back(MessageFor(i % 2 == 0 ? "Ann" : "Bob", static_cast<std::int16_t>(i + 2)));
    }
    return messages;
}

class DeleteStopped : public Deletion, public ::testing::WithParamInterface<DeleteStop> {
protected:
    // Presses Delete with the n-th file operation from there failing (0: none); returns
    // the number of file operations Delete made and whether it stopped.
    std::pair<long, bool> PressDelete(ReadingOffice& office, long failing, std::vector<std::string>& boxes)
    {
        const std::int16_t id = GetParam().deleted;
        MessageReaderDialog* reader = ReaderOn(office, Alternating(id - 1).back().forUser, id);
        fault::Clear();
        if (failing > 0) {
            fault::FailOperation(failing, EIO);
        }
        bool stopped = false;
        test::EveryBoxAnswered answered;
        try {
            reader->Command(R::kIdDelete);
        } catch (const test::Stopped& stop) {
            stopped = true;
            EXPECT_TRUE(stop.code == EIO || stop.code == kFileNotOpen) << stop.code;
        }
        const long operations = fault::OperationsRun();
        fault::Clear();
        boxes = answered.seen;
        return {operations, stopped};
    }
};

// A stop at any file operation of a Delete leaves message.dat exactly as it was or exactly
// as the Delete leaves it, and the next start removes the scratch copy.
TEST_P(DeleteStopped, LeavesMessageDatAsBeforeOrAsAfterAtEveryFileOperation)
{
    const std::vector<ExpectedMessage> messages = Alternating(GetParam().records);
    std::vector<ExpectedMessage> survivors;
    for (const ExpectedMessage& m : messages) {
        if (m.messageId != GetParam().deleted) {
            survivors.push_back(m);
        }
    }
    const Bytes before = MessageRecords(messages);
    const Bytes after = MessageRecords(survivors);

    long operations = 0;
    {
        ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = messages});
        std::vector<std::string> boxes;
        const auto [count, stopped] = PressDelete(office, 0, boxes);
        operations = count;
        ASSERT_FALSE(stopped);
        ASSERT_EQ(office.Messages(), after);
        test::CloseAllDialogs();
    }
    ASSERT_GT(operations, 0);

    bool sawBefore = false;
    bool sawAfter = false;
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n) + " of " + std::to_string(operations));
        ReadingOffice office({.users = {{"Ann"}, {"Bob"}}, .messages = messages});
        std::vector<std::string> boxes;
        const auto [count, stopped] = PressDelete(office, n, boxes);
        TakeIoError();
        const Bytes onDisk = office.Messages();
        EXPECT_TRUE(onDisk == before || onDisk == after) << "message.dat holds " << onDisk.size() << " bytes";
        sawBefore = sawBefore || onDisk == before;
        sawAfter = sawAfter || onDisk == after;
        // Every call of the Delete is checked, the look at the file's size too: a failed
        // look is never told as an empty file while the message stays stored.
        EXPECT_TRUE(stopped) << "every call of the Delete is checked";
        EXPECT_TRUE(boxes.empty());
        test::CloseAllDialogs();

        DataStore next;
        next.OpenAll();
        EXPECT_FALSE(fs::exists(office.Path() / "tempmess.dat"));
        EXPECT_EQ(office.Messages(), onDisk);
    }
    EXPECT_TRUE(sawBefore);
    EXPECT_TRUE(sawAfter);
}

INSTANTIATE_TEST_SUITE_P(Files, DeleteStopped,
                         ::testing::Values(DeleteStop{"OneRecord", 1, 2}, DeleteStop{"TwoRecordsFirst", 2, 2},
                                           DeleteStop{"TwoRecordsLast", 2, 3}, DeleteStop{"ManyRecords", 40, 22},
                                           // The kept records go out in more than one write.
                                           DeleteStop{"MoreThanOneWriteOfRecords", 170, 90}),
                         test::CaseName());

}  // namespace
}  // namespace telvara
