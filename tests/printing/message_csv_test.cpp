/*
 * Checks the way from the stored user.dat and message.dat to the exported CSV: which messages are
 * taken, which count as read, how each cell is written, and what happens when files are missing,
 * failing, locked or half renumbered. ExportFolder writes made-up records into a temporary folder
 * and its Read collects the messages as the export visits them; MessagesCsv turns those into text,
 * and ParsedCsv reads it back through Python, so that a second reader judges the quoting. The
 * MessageExportRun tests call RunExport instead and look at its status and at the folder
 * afterwards. The folder has to be built first in each of these, since the store, the lock and the
 * export are given no folder path.
 */
#include "case_name.h"
#include "journal_bytes.h"
#include "cp1252.h"
#include "message_csv.h"
#include "message_export.h"
#include "printing_test_support.h"
#include "stop_catcher.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace telvara::test {
namespace {

// Every byte from 0x80 to 0xFF, in the 254 characters a text holds.
std::string HighBytes()
{
    std::string bytes;
    // The counter is an int because a char could not pass 0xFF to end the loop. The result is 128
    // bytes long.
    for (int b = 0x80; b <= 0xFF; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// The high bytes do not fit beside the 200 letters of the second message, so they are split: its
// text takes the first 56 (200 + 56 = 256, the full width) and the third message takes the other
// 72. Together the two carry each high byte once. Tests rely on the order and on the ids 2, 3 and
// 4.
std::vector<StoredMessage> OddMessages()
{
    return {
        {.forUser = "Ann", .callerName = "O\"Brien, \"Jr\"", .phone = "555,0100", .text = "Line one, \"quoted\"\r\nLine two\r\n",
         .postedBy = "Cy", .flags = {1, 0, 1, 1}, .time = "9:05 AM", .date = "03/07/2026", .id = 2},
        // Every field full to its width, without a terminator.
        {.forUser = std::string(36, 'A'), .callerName = std::string(36, 'c'), .phone = std::string(16, '9'),
         .text = std::string(200, 'T') + HighBytes().substr(0, 56), .postedBy = std::string(36, 'P'),
         .flags = {32767, 2, -1, -32768}, .time = std::string(11, 't'), .date = std::string(11, 'd'), .id = 3},
        {.forUser = "Ann", .callerName = " leading and trailing ", .phone = "", .text = HighBytes().substr(56) + "\n\r lone",
         .postedBy = "", .flags = {0, 0, 0, 1}, .time = "12:30 PM", .date = "03/08/2026", .id = 4},
    };
}

// The records hold Windows-1252 bytes and the CSV holds UTF-8, so an expected cell has to be
// converted before it is compared: the single byte 0x80, the euro sign, becomes the three bytes E2
// 82 AC.
std::string Utf8(const std::string& stored)
{
    return ui::FromCp1252(stored).toStdString();
}

// The cells stand in the order of the CSV header, with the four flags between phone and text,
// unlike the order of StoredMessage's fields. Whether a message is read is not stored in it but
// follows from user.dat, so the caller has to say it.
std::vector<std::string> ExpectedRow(const StoredMessage& m, bool read)
{
    // Flags are expected as signed decimal numbers, not as 0 or 1: a stored -32768 must come out
    // as "-32768".
    auto flag = [](std::int16_t value) { return std::to_string(value); };
    return {std::to_string(m.id), Utf8(m.forUser), Utf8(m.callerName), Utf8(m.phone), flag(m.flags[0]),
            flag(m.flags[1]), flag(m.flags[2]), flag(m.flags[3]), Utf8(m.text), Utf8(m.postedBy), Utf8(m.time),
            Utf8(m.date), read ? "1" : "0"};
}

// A message as the export visits it.
struct ExportedMessage {
    // A copy of the record's bytes, so it stays usable after the store that was read has gone.
    MessageRecord record;
    bool read = false;
};

std::string MessagesCsv(const std::vector<ExportedMessage>& messages)
{
    MessageCsv csv;
    for (const ExportedMessage& message : messages) {
        csv.Add(message.record.Bytes(), message.read);
    }
    // The text is copied into a string of its own, because csv ends with this function.
    return std::string(csv.Text());
}

class ExportFolder {
public:
    ExportFolder(const std::vector<StoredUser>& users, const std::vector<StoredMessage>& messages)
    {
        WriteFileBytes(folder_.Path() / "user.dat", UserFile(users));
        WriteFileBytes(folder_.Path() / "message.dat", MessageFile(messages));
    }
    const std::filesystem::path& Path() const { return folder_.Path(); }

    struct Reading {
        std::vector<ExportedMessage> messages;
        bool userListed;
    };
    // Opens a new DataStore at each call, so the files are read as they are at that moment. A stop
    // during the reading leaves as an exception and no partial Reading is returned.
    Reading Read(const ExportFilter& filter)
    {
        DataStore store;
        Reading reading;
        // The callback runs once per visited message, before the call returns, and userListed is
        // taken from the result afterwards. It has no initial value, so this assignment is what
        // makes it valid to read.
        reading.userListed = ReadMessagesForExport(store, filter, [&](std::span<const std::uint8_t> bytes, bool read) {
                                 // This reference is good only within one callback, as the next
                                 // emplace_back may move the vector's elements.
                                 ExportedMessage& message = reading.messages.emplace_back();
                                 // The copy does not check the target's size: the span may not be
                                 // longer than a MessageRecord.
                                 std::ranges::copy(bytes, message.record.Bytes().begin());
                                 message.read = read;
                             }).userListed;
        return reading;
    }

private:
    TempFolder folder_;
};

TEST(MessageCsv, OddBytesReadBackFieldByFieldByPythonsCsvReader)
{
    const std::vector<StoredMessage> messages = OddMessages();
    ExportFolder folder({{"Ann", 2}, {std::string(36, 'A'), 1}}, messages);
    // Both files are kept as bytes before the reading, to show at the end that the export left
    // them unchanged.
    const Bytes users = ReadFileBytes(folder.Path() / "user.dat");
    const Bytes stored = ReadFileBytes(folder.Path() / "message.dat");

    const auto reading = folder.Read({});
    const std::string csv = MessagesCsv(reading.messages);
    WriteFileBytes(folder.Path() / "out.csv", Bytes(csv.begin(), csv.end()));

    const std::vector<std::vector<std::string>> rows = ParsedCsv(folder.Path() / "out.csv");
    // The header and three messages. This is an ASSERT because the lines below index the rows.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "for", "caller", "phone", "returning_your_call", "please_call",
                                                 "will_call_again", "urgent", "text", "posted_by", "time", "date",
                                                 "read"}));
    // Ann's last read id is 2, so her message 2 is read and her message 4 is not; the user of 36
    // letters A has read up to 1, so message 3 is unread.
    EXPECT_EQ(rows[1], ExpectedRow(messages[0], true));
    EXPECT_EQ(rows[2], ExpectedRow(messages[1], false));
    EXPECT_EQ(rows[3], ExpectedRow(messages[2], false));
    // A UTF-8 byte order mark first; the rows end with CR LF, the last one too; the flags
    // are as stored; the files are as they were.
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFid,for,caller,"));
    // Negative numbers in the flag columns carry no apostrophe, although a text cell beginning
    // with a minus sign does.
    EXPECT_NE(csv.find(",32767,2,-1,-32768,"), std::string::npos);
    EXPECT_EQ(csv.substr(csv.size() - 4), ",0\r\n");
    EXPECT_NE(csv.find("read\r\n2,Ann,"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(folder.Path() / "user.dat"), users);
    EXPECT_EQ(ReadFileBytes(folder.Path() / "message.dat"), stored);
}

// Rows as long as a row can be, every text field full to its width with characters of three
// UTF-8 bytes or with quotes (each written twice), many of them, so that the CSV grows well
// past what it first reserved: every row reads back whole.
TEST(MessageCsv, TheLongestRowsReadBackWhole)
{
    // Fills each text field to its width, 402 characters in all. With 0x80 that makes 1206 bytes
    // of UTF-8; with quotes the text field alone takes 514 bytes, 512 for the doubled quotes and
    // two around them. The id -32768 is the longest a 16-bit number can be in decimal.
    const auto full = [](char c) {
        return StoredMessage{.forUser = std::string(36, c), .callerName = std::string(36, c), .phone = std::string(16, c),
                             .text = std::string(256, c), .postedBy = std::string(36, c), .flags = {1, 1, 1, 1},
                             .time = std::string(11, c), .date = std::string(11, c), .id = -32768};
    };
    std::vector<StoredMessage> messages;
    for (int i = 0; i < 300; ++i) {
        messages.push_back(full(i % 2 == 0 ? '\x80' : '"'));
    }
    ExportFolder folder({{"Ann", 1}}, messages);
    const auto reading = folder.Read({});
    // Checked before the CSV is built, so that a message lost in reading is not taken for one lost
    // in writing.
    ASSERT_EQ(reading.messages.size(), messages.size());
    const std::string csv = MessagesCsv(reading.messages);
    WriteFileBytes(folder.Path() / "out.csv", Bytes(csv.begin(), csv.end()));
    const std::vector<std::vector<std::string>> rows = ParsedCsv(folder.Path() / "out.csv");
    ASSERT_EQ(rows.size(), messages.size() + 1);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Each row is expected unread although -32768 is below Ann's last read id: the names in
        // these messages are not in user.dat.
        EXPECT_EQ(rows[i + 1], ExpectedRow(messages[i], false)) << "row " << i;
    }
}

TEST(MessageCsv, QuotesOnlyTheFieldsThatNeedIt)
{
    const std::vector<StoredMessage> messages = OddMessages();
    // The record is built directly from a one-message file image, without a folder, so the read
    // mark is simply the false given here.
    const std::string csv = MessagesCsv(std::vector<ExportedMessage>{{[&] {
        MessageRecord record;
        const Bytes bytes = MessageFile({messages[0]});
        std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
        return record;
    }(), false}});
    // Looks at the raw text, since a parser would hide needless quotes. The search for the first
    // line break skips the header. Commas, quotes and line breaks bring quotes around a field; the
    // blank in "9:05 AM" and the slashes of the date do not.
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "2,Ann,\"O\"\"Brien, \"\"Jr\"\"\",\"555,0100\",1,0,1,1,\"Line one, \"\"quoted\"\"\r\nLine two\r\n\","
              "Cy,9:05 AM,03/07/2026,0\r\n");
}

// Every text cell that begins as a formula would, after any blanks, parsed back by Python's
// csv module: each one holds its text after one apostrophe. A telephone number after its +
// is as it stands, and so are texts with such a character later on.
TEST(MessageCsv, CellsThatASpreadsheetWouldRunAsFormulasBeginWithAnApostrophe)
{
    // Some cases are near neighbours that mark the border for a leading plus: "+12 x7" is a number
    // with an extension and stays bare, while "+1 x" has no digits after its x and "+1 x1y" has a
    // letter after them, so both get the apostrophe.
    struct Hostile {
        // Windows-1252 bytes as in the record, whereas cell is UTF-8: the no-break space is "\xA0"
        // here and "\xC2\xA0" there.
        const char* stored;
        const char* cell;
    };
    // Each case's first 10 characters are guarded as the whole is (the narrow fields hold them).
    const std::vector<Hostile> cases{
        {"=HYPERLINK(\"http://x.in\",\"Hi\")", "'=HYPERLINK(\"http://x.in\",\"Hi\")"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tcmd|' /C calc'!A0", "'\tcmd|' /C calc'!A0"},
        {"\r=1+1", "'\r=1+1"},
        {" =1", "' =1"},
        {"  @x", "'  @x"},
        {"\xA0=1+1", "'\xC2\xA0=1+1"},
        {" \xA0 -1", "' \xC2\xA0 -1"},
        {"+SUM(1,2)", "'+SUM(1,2)"},
        {"+1+1", "'+1+1"},
        {"+", "'+"},
        {"+ ext 5", "'+ ext 5"},
        {"+1 x", "'+1 x"},
        {"+1 x1y", "'+1 x1y"},
        {"+A1", "'+A1"},
        {"+1 555 0100", "+1 555 0100"},
        {"+44 20 7946 0958", "+44 20 7946 0958"},
        {"+1 (212) 555-0105", "+1 (212) 555-0105"},
        {"+49 30/1234.56", "+49 30/1234.56"},
        {"+4420794609", "+4420794609"},
        {"+12 x7", "+12 x7"},
        {"+3491 x210", "+3491 x210"},
        {"+34 ext. 2", "+34 ext. 2"},
        {"+18 EXT 5", "+18 EXT 5"},
        {" +44 20 7946", " +44 20 7946"},
        {"'quoted already", "'quoted already"},
        {"a=b+c-d@e", "a=b+c-d@e"},
        {"", ""},
    };
    std::vector<StoredMessage> messages;
    // Ids count up from 2 in the order of the cases, so the case at index i is expected back with
    // id 2 + i.
    std::int16_t id = 2;
    for (const Hostile& h : cases) {
        const std::string stored = h.stored;
        // The phone is cut to 15 characters and time and date to 10, one less than their widths of
        // 16 and 11.
        messages.push_back({.forUser = stored, .callerName = stored, .phone = stored.substr(0, 15), .text = stored,
                            .postedBy = stored, .flags = {0, 0, 0, 0}, .time = stored.substr(0, 10),
                            .date = stored.substr(0, 10), .id = id++});
    }
    ExportFolder folder({{"Ann", 1}}, messages);
    const auto reading = folder.Read({});
    const std::string csv = MessagesCsv(reading.messages);
    WriteFileBytes(folder.Path() / "out.csv", Bytes(csv.begin(), csv.end()));
    const std::vector<std::vector<std::string>> rows = ParsedCsv(folder.Path() / "out.csv");
    ASSERT_EQ(rows.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), 13u);
        EXPECT_EQ(row[0], std::to_string(2 + i));
        // The columns for, caller, text and posted_by, whose fields are wide enough for each case
        // as a whole.
        for (const std::size_t text : {1u, 2u, 8u, 9u}) {
            EXPECT_EQ(row[text], cases[i].cell) << "column " << rows[0][text];
        }
        // The narrower fields hold the text's beginning, guarded the same way.
        const std::string stored = cases[i].stored;
        // An apostrophe is expected in front only if the export added it. For "'quoted already"
        // the cell begins with one too, but it was stored, so the guard is empty.
        const std::string guard = std::string(cases[i].cell).starts_with('\'') && !stored.starts_with('\'') ? "'" : "";
        EXPECT_EQ(row[3], guard + Utf8(stored.substr(0, 15)));
        EXPECT_EQ(row[10], guard + Utf8(stored.substr(0, 10)));
        EXPECT_EQ(row[11], guard + Utf8(stored.substr(0, 10)));
        // The four flags and the read mark are numbers and must stay free of the apostrophe.
        for (const std::size_t number : {4u, 5u, 6u, 7u, 12u}) {
            EXPECT_EQ(row[number], "0");
        }
    }
}

struct FilterCase {
    const char* name;
    ExportFilter filter;
    std::vector<std::int16_t> ids;
    // False means that the name asked for is no current user, which is different from a listed
    // user or a date without messages.
    bool userListed = true;
};

class MessageExportFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(MessageExportFilter, TakesTheMessagesOfTheUserAndTheDate)
{
    // The records differ by little on purpose: "Ann" and "ann" by case, "03/07/2026" and
    // "3/7/2026" only as text. Both filters compare what is stored, so user Ann with the first
    // date gives message 2 alone, not 4 or 6.
    ExportFolder folder({{"Ann", 1}, {"Bob", 1}, {" ", 1}, {"ann", 1}},
                        {{.forUser = "Ann", .date = "03/07/2026", .id = 2},
                         {.forUser = "Bob", .date = "03/07/2026", .id = 3},
                         {.forUser = "ann", .date = "03/07/2026", .id = 4},
                         {.forUser = "Ann", .date = "03/08/2026", .id = 5},
                         {.forUser = "Ann", .date = "3/7/2026", .id = 6},
                         {.forUser = " ", .date = "03/07/2026", .id = 7}});
    const auto reading = folder.Read(GetParam().filter);
    std::vector<std::int16_t> ids;
    for (const ExportedMessage& message : reading.messages) {
        ids.push_back(message.record.MessageId());
    }
    // Compares the order as well: messages come in the order of the file.
    EXPECT_EQ(ids, GetParam().ids);
    EXPECT_EQ(reading.userListed, GetParam().userListed);
}

// A blank name stands for a removed user: although user.dat has such a record and message 7 is
// addressed to it, asking for " " gives no messages and userListed false. Without a filter message
// 7 is still exported.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageExportFilter,
    testing::Values(FilterCase{"Everything", {}, {2, 3, 4, 5, 6, 7}},
                    FilterCase{"OneUserExactly", {.forUser = "Ann"}, {2, 5, 6}},
                    FilterCase{"OneDateAsStored", {.date = "03/07/2026"}, {2, 3, 4, 7}},
                    FilterCase{"UserAndDate", {.forUser = "Ann", .date = "03/07/2026"}, {2}},
                    FilterCase{"DateOfNoMessage", {.date = "12/31/2025"}, {}},
                    FilterCase{"RemovedUserIsNoUser", {.forUser = " "}, {}, false},
                    FilterCase{"UnknownName", {.forUser = "Cy"}, {}, false},
                    FilterCase{"NameWithTrailingBlank", {.forUser = "Ann "}, {}, false}),
    CaseName());

TEST(MessageExportRead, ReadIsAtOrBelowTheLastRecordsLastReadId)
{
    // Two records named Ann: the second one's LastReadId counts, as when a reading opens.
    ExportFolder folder({{"Ann", 9}, {"Bob", 3}, {"Ann", 4}},
                        {{.forUser = "Ann", .id = 3}, {.forUser = "Bob", .id = 3}, {.forUser = "Ann", .id = 4},
                         {.forUser = "Bob", .id = 5}, {.forUser = "Ann", .id = 5}, {.forUser = "Cy", .id = 6}});
    std::vector<bool> read;
    for (const ExportedMessage& message : folder.Read({}).messages) {
        read.push_back(message.read);
    }
    // The deciding value is the fifth: Ann's message 5 would be read by her first record, 9, but
    // is unread by her last one, 4. Bob's message 3 shows that an id equal to the last read one is
    // read, and Cy, who is not listed, has read nothing.
    EXPECT_EQ(read, (std::vector<bool>{true, true, true, false, false, false}));
}

TEST(MessageExportRead, AMissingDataFileStopsWithTheSystemsCodeAndCreatesNothing)
{
    for (const char* missing : {"user.dat", "message.dat"}) {
        ExportFolder folder({{"Ann", 1}}, {{.forUser = "Ann"}});
        std::filesystem::remove(folder.Path() / missing);
        // Has to exist before the reading starts, so that a stop arrives here as a Stopped
        // exception.
        StopCatcher catcher;
        try {
            folder.Read({});
            ADD_FAILURE() << "no stop without " << missing;
        } catch (const Stopped& stop) {
            EXPECT_EQ(stop.code, ENOENT);
            EXPECT_EQ(stop.fileName, missing);
        }
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / missing));
        // Counts the entries of the folder: only the other data file may be left, so no further
        // file was made on the way either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
}

// A failure at any file operation of the reading stops the export with its code and the
// name of its file, message.dat's reads among them.
TEST(MessageExportRead, AFailureAtAnyOperationStopsWithItsCodeAndFile)
{
    ExportFolder folder({{"Ann", 1}}, {{.forUser = "Ann"}, {.forUser = "Ann", .id = 3}});
    // Cleared after the folder is written, so that the count taken below is that of one
    // undisturbed reading.
    fault::Clear();
    ASSERT_EQ(folder.Read({}).messages.size(), 2u);
    const long operations = fault::OperationsRun();
    std::set<std::string> stoppedIn;
    // Repeats the same reading, failing its first operation, then its second, up to the last one
    // counted.
    for (long k = 1; k <= operations; ++k) {
        SCOPED_TRACE(k);
        StopCatcher catcher;
        fault::FailOperation(k, EIO);
        try {
            folder.Read({});
            ADD_FAILURE() << "no stop";
        } catch (const Stopped& stop) {
            EXPECT_EQ(stop.code, EIO);
            stoppedIn.insert(stop.fileName);
        }
        // Takes the fault away before the next round, whether or not this one stopped.
        fault::Clear();
    }
    // Many operations share a file, so the names are gathered in a set; finding both shows that
    // the failures reached each data file.
    EXPECT_EQ(stoppedIn, (std::set<std::string>{"user.dat", "message.dat"}));
}

TEST(MessageExportRun, WaitsForAnotherDesksWriteAndThenGivesUpWritingNothing)
{
    ExportFolder folder({{"Ann", 1}}, {{.forUser = "Ann"}});
    FolderLock otherDesk;
    ASSERT_TRUE(otherDesk.Lock(FolderLock::Level::Exclusive));
    // These times hold beyond this test until Reset at its end. The checks in between are EXPECTs,
    // which go on after a failure, so that Reset is still reached.
    lock_wait::SetTimes(std::chrono::milliseconds(100), std::chrono::milliseconds(50));
    ExportRequest request;
    request.output = QStringLiteral("out.csv");
    EXPECT_EQ(RunExport(request), EBUSY);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.csv"));

    // Once the other desk is done, the same export goes through.
    otherDesk.Unlock();
    EXPECT_EQ(RunExport(request), 0);
    // The header and the one message.
    EXPECT_EQ(ParsedCsv(folder.Path() / "out.csv").size(), 2u);
    lock_wait::Reset();
}

// Every file of the folder with its bytes.
std::map<std::string, Bytes> FolderFiles(const std::filesystem::path& folder)
{
    // Keyed by name, so two snapshots compare equal whatever order the directory lists its entries
    // in.
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    }
    return files;
}

// A renumbering stopped halfway, before message.dat was replaced or after: the export
// neither finishes nor undoes it, writes nothing, and ends with a status of its own.
TEST(MessageExportRun, ARenumberingStoppedHalfwayIsLeftAsItIsAndNothingIsExported)
{
    const std::vector<StoredMessage> before{{.forUser = "Ann", .id = 30000}, {.forUser = "Ann", .id = 32767}};
    std::vector<StoredMessage> after = before;
    after[0].id = 2;
    after[1].id = 3;
    // The journal carries the message file before and after the renumbering, in which 30000 and
    // 32767 become 2 and 3. The same journal is used for both states of message.dat.
    const Bytes journal = JournalBytes(1, MessageFile(before), MessageFile(after), {30000, 32767}, {30000});
    for (const std::vector<StoredMessage>& state : {before, after}) {
        ExportFolder folder({{"Ann", 30000}}, state);
        WriteFileBytes(folder.Path() / "renumber.jnl", journal);
        // Put there before the snapshot, so that a lock file present after the export does not
        // count as a change.
        WriteFileBytes(folder.Path() / "telvara.lock", {});
        const std::map<std::string, Bytes> files = FolderFiles(folder.Path());
        ExportRequest request;
        request.output = QStringLiteral("out.csv");
        EXPECT_EQ(RunExport(request), kExitRenumberingUnfinished);
        // Equal snapshots also show that out.csv was not made and that the journal is still there
        // with the same bytes.
        EXPECT_EQ(FolderFiles(folder.Path()), files) << "the export changed, made or left a file";
    }
}

// A journal that is not this folder's is no renumbering of its: the export reads the
// files as they are, and leaves the journal where it is for a desk to set aside.
TEST(MessageExportRun, AJournalThatDoesNotBelongIsIgnoredAndLeftWhereItIs)
{
    ExportFolder folder({{"Ann", 2}}, {{.forUser = "Ann", .id = 2}, {.forUser = "Ann", .id = 3}});
    // Neither of the two file images in this journal, one all ones and the other all twos, is the
    // message.dat written above.
    const Bytes journal = JournalBytes(1, Bytes(416, 1), Bytes(416, 2), {7}, {1});
    WriteFileBytes(folder.Path() / "renumber.jnl", journal);
    ExportRequest request;
    request.output = QStringLiteral("out.csv");
    EXPECT_EQ(RunExport(request), 0);
    const std::vector<std::vector<std::string>> rows = ParsedCsv(folder.Path() / "out.csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "2");
    // Read marks come from user.dat as it stands: Ann's last read id is 2, so message 2 is read
    // and message 3 is not.
    EXPECT_EQ(rows[1][12], "1");
    EXPECT_EQ(rows[2][12], "0");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "renumber.jnl"), journal);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "renumber.jnl.set-aside"));
}

}  // namespace
}  // namespace telvara::test
