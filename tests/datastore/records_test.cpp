/*
 * Pins the exact byte layout of the record types and the rules for the text and number fields
 * inside them. Layout tests build the expected bytes by hand and compare in both directions: a
 * record filled through its setters must write those bytes, and those bytes read from a file must
 * give the values back through the getters. Keeping the directions apart catches a setter and a
 * getter that agree with each other but not with the file format. The field functions are then
 * tested alone on small buffers whose surrounding bytes reveal access outside the field.
 */
#include "datastore_test_util.h"
#include "fields.h"
#include "record_file.h"
#include "records.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace telvara {
namespace {

using test::Bytes;
using test::Concat;
using test::Filled;
using test::Int16Field;
using test::ReadFileBytes;
using test::TextField;
using test::WriteFileBytes;

// Gives the characters alone, without a terminator or padding, so that a fixture can spell out
// what follows them.
Bytes Text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

class RecordLayoutTest : public ::testing::Test {
protected:
    // Writes the record as the program does and returns the file's bytes.
    template <class Record>
    Bytes WrittenBytes(const Record& record)
    {
        // Create empties the file, so a test may call this more than once and still get the bytes
        // of one record.
        RecordFile file("r.dat", Record::kSize);
        file.Create();
        file.Write(record);
        file.Close();
        // A failure in any of the three calls stops here, before the file's content is compared as
        // if it had been written properly.
        IoCheck();
        return ReadFileBytes("r.dat");
    }

    // Puts the bytes into a file and reads them back as the program does.
    template <class Record>
    Record ReadBack(const Bytes& fixture)
    {
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns a Record.
        EXPECT_EQ(fixture.size(), static_cast<std::size_t>(Record::kSize)) << "fixture of the wrong size";
        WriteFileBytes("r.dat", fixture);
        RecordFile file("r.dat", Record::kSize);
        file.Open();
        Record record;
        file.Read(record);
        // Comes before the return so that a failed Open or Read cannot pass off the record's
        // initial content as data from the file.
        IoCheck();
        return record;
    }

    // Holds the "r.dat" that both helpers use, under its relative name.
    test::TempFolder folder;
    test::StopCatcher catcher;
};

// A name of the full 35 characters, with Windows-1252 accents.
const std::string kLongName = "Ren\xE9 Dupr\xE9-Vasquez de la Fontaine J";

// The name takes 36 bytes, 35 characters and a zero, and the number takes 2, which makes 38. The
// value -2 is stored as FE FF.
TEST_F(RecordLayoutTest, UserRecordMatchesItsFileLayout)
{
    ASSERT_EQ(kLongName.size(), 35u);
    const Bytes fixture = Concat({TextField(kLongName, 36), Int16Field(-2)});
    ASSERT_EQ(fixture.size(), 38u);

    UserRecord user;
    user.SetName(kLongName);
    user.SetLastReadId(-2);
    EXPECT_EQ(WrittenBytes(user), fixture);

    const UserRecord read = ReadBack<UserRecord>(fixture);
    EXPECT_EQ(read.Name(), kLongName);
    EXPECT_EQ(read.LastReadId(), -2);
}

// The fields stand in file order with no padding: 36 + 36 + 16 + 256 + 36 for the texts up to
// PostedBy, 5 * 2 for the numbers, 11 + 11 for Time and Date, and 2 + 2 at the end, 416 in total.
// Text, for example, starts at byte 88.
Bytes MessageFixture()
{
    return Concat({
        TextField("Ren\xE9 Dupr\xE9", 36),                       // ForUser
        TextField(kLongName, 36),                                 // CallerName
        TextField("+44 20 7946 095", 16),                         // Phone, cut to 15
        TextField("Invoice 4411 is late.\r\nCall before 5.", 256),  // Text
        TextField("N/A", 36),                                     // PostedBy
        Int16Field(1),                                            // ReturnedCall
        Int16Field(0),                                            // PleaseCall
        Int16Field(1),                                            // WillCallAgain
        Int16Field(1),                                            // Urgent
        Int16Field(-1),                                           // Deleted
        TextField("12:30 PM", 11),                                // Time
        TextField("09/17/2024", 11),                              // Date
        Int16Field(0),                                            // Reserved
        Int16Field(0x1234),                                       // MessageId
    });
}

TEST_F(RecordLayoutTest, MessageRecordMatchesItsFileLayout)
{
    const Bytes fixture = MessageFixture();
    ASSERT_EQ(fixture.size(), 416u);

    MessageRecord message;
    message.SetForUser("Ren\xE9 Dupr\xE9");
    message.SetCallerName(kLongName);
    // The 16 characters would fill the field and leave no room for the terminator, so the final 8
    // is dropped and the fixture holds 15 characters and a zero.
    message.SetPhone("+44 20 7946 0958");  // one character over the field
    message.SetText("Invoice 4411 is late.\r\nCall before 5.");
    message.SetPostedBy("N/A");
    message.SetReturnedCall(1);
    message.SetPleaseCall(0);
    message.SetWillCallAgain(1);
    message.SetUrgent(1);
    message.SetDeleted(-1);
    message.SetTime("12:30 PM");
    message.SetDate("09/17/2024");
    message.SetReserved(0);
    // The two bytes of this value differ, so a swapped byte order would show; it is stored as 34
    // 12.
    message.SetMessageId(0x1234);
    EXPECT_EQ(WrittenBytes(message), fixture);

    const MessageRecord read = ReadBack<MessageRecord>(fixture);
    EXPECT_EQ(read.ForUser(), "Ren\xE9 Dupr\xE9");
    EXPECT_EQ(read.CallerName(), kLongName);
    EXPECT_EQ(read.Phone(), "+44 20 7946 095");
    EXPECT_EQ(read.Text(), "Invoice 4411 is late.\r\nCall before 5.");
    EXPECT_EQ(read.PostedBy(), "N/A");
    EXPECT_EQ(read.ReturnedCall(), 1);
    EXPECT_EQ(read.PleaseCall(), 0);
    EXPECT_EQ(read.WillCallAgain(), 1);
    EXPECT_EQ(read.Urgent(), 1);
    EXPECT_EQ(read.Deleted(), -1);
    EXPECT_EQ(read.Time(), "12:30 PM");
    EXPECT_EQ(read.Date(), "09/17/2024");
    EXPECT_EQ(read.Reserved(), 0);
    EXPECT_EQ(read.MessageId(), 0x1234);
}

// Records written by other tools: bytes after a terminator are noise, and a field with
// no terminator ends at its width without running into the next field.
TEST_F(RecordLayoutTest, MessageRecordReadsForeignBytesByTheTextRules)
{
    // Noise and missing terminators are placed so that a getter which reads on picks up visible
    // characters: Phone, for instance, is followed directly by the "Hi" of Text.
    const Bytes fixture = Concat({
        Concat({Text("Ann"), Bytes{0}, Filled(32, 0xCC)}),        // ForUser, noise after the zero
        Concat({Text("Bo"), Bytes{0}, Text("old caller name"), Filled(18, 0xFF)}),
        Text("0123456789012345"),                                 // Phone, 16 characters, no zero
        Concat({Text("Hi"), Bytes{0}, Filled(253, 'x')}),         // Text
        Filled(36, 'P'),                                          // PostedBy, no zero
        Int16Field(0), Int16Field(1), Int16Field(0), Int16Field(0), Int16Field(0),
        Concat({Text("9:05 AM"), Bytes{0}, Text("ZZZ")}),         // Time
        Text("01/02/2003Q"),                                      // Date, no zero
        Int16Field(-32768),
        Int16Field(32767),
    });
    const MessageRecord read = ReadBack<MessageRecord>(fixture);
    EXPECT_EQ(read.ForUser(), "Ann");
    EXPECT_EQ(read.CallerName(), "Bo");
    // All 16 characters come back, one more than SetPhone would store, because reading accepts a
    // field without a terminator while writing makes room for one.
    EXPECT_EQ(read.Phone(), "0123456789012345");
    EXPECT_EQ(read.Text(), "Hi");
    EXPECT_EQ(read.PostedBy(), std::string(36, 'P'));
    EXPECT_EQ(read.ReturnedCall(), 0);
    EXPECT_EQ(read.PleaseCall(), 1);
    EXPECT_EQ(read.Time(), "9:05 AM");
    EXPECT_EQ(read.Date(), "01/02/2003Q");
    // The smallest and largest 16-bit values, in neighbouring fields, would expose lost sign bits
    // or a number read two bytes off.
    EXPECT_EQ(read.Reserved(), -32768);
    EXPECT_EQ(read.MessageId(), 32767);
}

TEST_F(RecordLayoutTest, PhoneRecordMatchesItsFileLayout)
{
    // One byte for the letter and then 36 + 36 + 16 gives 89. The name starts at byte 1 and the
    // company at byte 37, so the layout allows no alignment padding.
    const Bytes fixture = Concat({
        Bytes{'K'},
        TextField("Kowalski, Jan", 36),
        TextField("Acme Widgets GmbH", 36),
        TextField("555-0142", 16),
    });
    ASSERT_EQ(fixture.size(), 89u);

    PhoneRecord phone;
    phone.SetSortLetter('K');
    phone.SetName("Kowalski, Jan");
    phone.SetCompany("Acme Widgets GmbH");
    phone.SetPhone("555-0142");
    EXPECT_EQ(WrittenBytes(phone), fixture);

    const PhoneRecord read = ReadBack<PhoneRecord>(fixture);
    EXPECT_EQ(read.SortLetter(), 'K');
    EXPECT_EQ(read.Name(), "Kowalski, Jan");
    EXPECT_EQ(read.Company(), "Acme Widgets GmbH");
    EXPECT_EQ(read.Phone(), "555-0142");
}

// The sorting letter has no terminator: the name starts right after it, and a name
// filling its whole width stops before the company.
TEST_F(RecordLayoutTest, PhoneRecordFieldsWithoutTerminatorStayInsideTheirWidth)
{
    // The company's noise after its zero reaches up to the phone field, which in turn fills the
    // record to its last byte with no terminator.
    const Bytes fixture = Concat({
        Bytes{'*'},
        Filled(36, 'N'),
        Concat({Text("Co"), Bytes{0}, Filled(33, 0xE9)}),
        Filled(16, '7'),
    });
    const PhoneRecord read = ReadBack<PhoneRecord>(fixture);
    EXPECT_EQ(read.SortLetter(), '*');
    EXPECT_EQ(read.Name(), std::string(36, 'N'));
    EXPECT_EQ(read.Company(), "Co");
    EXPECT_EQ(read.Phone(), std::string(16, '7'));
}

TEST_F(RecordLayoutTest, DialConfigMatchesItsFileLayout)
{
    // 5 + 6 + 16 = 27 bytes. "COM2" and "19200" are each one character shorter than their field
    // and so just leave room for the terminator.
    const Bytes fixture = Concat({
        TextField("COM2", 5),
        TextField("19200", 6),
        TextField("ATX3M1DT9,,W123", 16),
    });
    ASSERT_EQ(fixture.size(), 27u);

    DialConfig dial;
    dial.SetPort("COM2");
    dial.SetBaudRate("19200");
    dial.SetDialPrefix("ATX3M1DT9,,W1234");  // 16 characters: the last one does not fit
    EXPECT_EQ(WrittenBytes(dial), fixture);

    const DialConfig read = ReadBack<DialConfig>(fixture);
    EXPECT_EQ(read.Port(), "COM2");
    EXPECT_EQ(read.BaudRate(), "19200");
    EXPECT_EQ(read.DialPrefix(), "ATX3M1DT9,,W123");
}

// A value and the two bytes that must represent it in the file, low byte first.
struct CounterCase {
    std::int16_t value;
    Bytes bytes;
};

void PrintTo(const CounterCase& c, std::ostream* out)
{
    *out << "counter " << c.value;
}

class MessageIdCounterLayout : public RecordLayoutTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(MessageIdCounterLayout, IsOneLittleEndianInt16)
{
    MessageIdCounter counter;
    counter.SetValue(GetParam().value);
    // Writing and reading are each compared with the fixed bytes, so the same mistake in both
    // directions cannot cancel out.
    EXPECT_EQ(WrittenBytes(counter), GetParam().bytes);
    EXPECT_EQ(ReadBack<MessageIdCounter>(GetParam().bytes).Value(), GetParam().value);
}

// 256 is stored as 00 01 and 1 as 01 00, so a swapped byte order fails on both. The negative
// values check two's complement. With no name generator given, GoogleTest numbers these cases.
INSTANTIATE_TEST_SUITE_P(Values, MessageIdCounterLayout,
                         ::testing::Values(CounterCase{1, {0x01, 0x00}}, CounterCase{2, {0x02, 0x00}},
                                           CounterCase{0x1234, {0x34, 0x12}}, CounterCase{256, {0x00, 0x01}},
                                           CounterCase{32767, {0xFF, 0x7F}}, CounterCase{-1, {0xFF, 0xFF}},
                                           CounterCase{-2, {0xFE, 0xFF}}, CounterCase{-32768, {0x00, 0x80}}));

// The shared record buffers are reused from one record to the next: a shorter text
// set over a longer one must leave the same bytes as a fresh record.
TEST_F(RecordLayoutTest, ShorterTextOverALongerOneLeavesNoTailBehind)
{
    MessageRecord reused;
    reused.SetCallerName(kLongName);
    // 300 characters are cut to 255, so the field is filled up to its terminator before the short
    // text goes in.
    reused.SetText(std::string(300, 'w'));
    reused.SetCallerName("Al");
    // Storing only "ok" and a zero would leave 252 old characters behind the terminator. Name and
    // text would still read correctly, but the bytes in the file would differ from those of a
    // fresh record.
    reused.SetText("ok");

    MessageRecord fresh;
    fresh.SetCallerName("Al");
    fresh.SetText("ok");
    EXPECT_EQ(WrittenBytes(reused), WrittenBytes(fresh));
}

TEST_F(RecordLayoutTest, OverlongTextDoesNotSpillIntoTheNextField)
{
    UserRecord user;
    // Set before the overlong name on purpose: the number sits at byte 36, right behind the name,
    // so characters running over would overwrite it.
    user.SetLastReadId(0x0102);
    user.SetName(std::string(50, 'x'));
    const Bytes bytes = WrittenBytes(user);
    EXPECT_EQ(bytes, Concat({TextField(std::string(35, 'x'), 36), Int16Field(0x0102)}));
    EXPECT_EQ(user.Name(), std::string(35, 'x'));
    EXPECT_EQ(user.LastReadId(), 0x0102);
}

// Copies the record's buffer, so the result stays valid after the temporary record passed in is
// gone. The range is formed from two calls of Bytes(), which therefore have to refer to the same
// storage.
template <class Record>
Bytes BytesOf(const Record& record)
{
    return Bytes(record.Bytes().begin(), record.Bytes().end());
}

// A record is written out whole, so fields that nobody set reach the file as they are here: empty
// texts and zero numbers, not leftover memory.
TEST(RecordBuffers, StartZeroFilled)
{
    EXPECT_EQ(BytesOf(UserRecord{}), Filled(38, 0));
    EXPECT_EQ(BytesOf(MessageRecord{}), Filled(416, 0));
    EXPECT_EQ(BytesOf(PhoneRecord{}), Filled(89, 0));
    EXPECT_EQ(BytesOf(DialConfig{}), Filled(27, 0));
    EXPECT_EQ(BytesOf(MessageIdCounter{}), Filled(2, 0));
}

// The text to store and the complete content expected in a field of 5 bytes, including the zeros
// behind the text.
struct SetTextCase {
    std::string name;
    std::string text;
    Bytes field;  // width 5
};

void PrintTo(const SetTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class SetTextRule : public ::testing::TestWithParam<SetTextCase> {};

TEST_P(SetTextRule, StoresAtMostWidthMinusOneCharactersAndATerminator)
{
    // Guard bytes on both sides show that nothing outside the field is written.
    Bytes record = Filled(9, 0x5A);
    // Offset 2 and width 5 in a buffer of 9 bytes, which leaves two guard bytes on each side.
    SetText(record, 2, 5, GetParam().text);
    EXPECT_EQ(record, Concat({Bytes{0x5A, 0x5A}, GetParam().field, Bytes{0x5A, 0x5A}}));
    // FitText has to give exactly the text that survives storing: both sides are "COM1" for
    // "COM12", and "A" for the text with a zero inside.
    EXPECT_EQ(FitText(GetParam().text, 5), GetText(record, 2, 5));
}

// The edge lies between 4 and 5 characters: "COM1" fits whole and "COM12" loses its last one. For
// EmbeddedZero the length is passed explicitly, since a string built from the literal alone would
// end at the first zero; SetText ends there too, and B and C are not stored.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetTextRule,
    ::testing::Values(SetTextCase{"Empty", "", {0, 0, 0, 0, 0}},
                      SetTextCase{"Short", "AB", {'A', 'B', 0, 0, 0}},
                      SetTextCase{"WidthMinusOne", "COM1", {'C', 'O', 'M', '1', 0}},
                      SetTextCase{"Width", "COM12", {'C', 'O', 'M', '1', 0}},
                      SetTextCase{"FarTooLong", "COM1234567", {'C', 'O', 'M', '1', 0}},
                      SetTextCase{"EmbeddedZero", std::string("A\0BC", 4), {'A', 0, 0, 0, 0}},
                      SetTextCase{"HighBytes", "\xE9\xFF\x80\x9F", {0xE9, 0xFF, 0x80, 0x9F, 0}}),
    [](const auto& info) { return info.param.name; });

// The bytes of a stored field, which need not have come from SetText, and the text that must be
// read out of them.
struct GetTextCase {
    std::string name;
    Bytes field;  // width 5
    std::string text;
};

void PrintTo(const GetTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class GetTextRule : public ::testing::TestWithParam<GetTextCase> {};

TEST_P(GetTextRule, StopsAtTheTerminatorOrTheWidth)
{
    // The neighbours are not zero, so reading past the field would show.
    const Bytes record = Concat({Bytes{'<', '<'}, GetParam().field, Bytes{'>', '>'}});
    EXPECT_EQ(GetText(record, 2, 5), GetParam().text);
}

// NoTerminator returns 5 characters although SetText stores at most 4 in this width.
// EmptyWithNoise must give an empty string, because the first byte is already the terminator.
INSTANTIATE_TEST_SUITE_P(
    Texts, GetTextRule,
    ::testing::Values(GetTextCase{"Terminated", {'B', 'o', 'b', 0, 0}, "Bob"},
                      GetTextCase{"NoiseAfterTerminator", {'B', 'o', 0, 0xCC, 'z'}, "Bo"},
                      GetTextCase{"NoTerminator", {'A', 'B', 'C', 'D', 'E'}, "ABCDE"},
                      GetTextCase{"EmptyWithNoise", {0, 'X', 'Y', 'Z', 'W'}, ""},
                      GetTextCase{"HighBytes", {0xE9, 't', 0xE9, 0, 0}, "\xE9t\xE9"}),
    [](const auto& info) { return info.param.name; });

// A stored field, a text to compare it with, and the answer expected from both TextEquals and a
// comparison by way of GetText.
struct TextEqualsCase {
    std::string name;
    Bytes field;  // width 5
    std::string text;
    bool equal;
};

void PrintTo(const TextEqualsCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextEqualsRule : public ::testing::TestWithParam<TextEqualsCase> {};

// The comparison in place answers exactly what comparing GetText's string would.
TEST_P(TextEqualsRule, AnswersAsTheStoredTextComparedWhole)
{
    const TextEqualsCase& c = GetParam();
    const Bytes record = Concat({Bytes{'<', '<'}, c.field, Bytes{'>', '>'}});
    EXPECT_EQ(TextEquals(record, 2, 5, c.text), c.equal);
    // Checks the table as well as the code: if the expected answer contradicts GetText, the entry
    // is at fault and the message says so.
    EXPECT_EQ(GetText(record, 2, 5) == c.text, c.equal) << "the case itself is wrong";
}

// Several cases are built to fool a plain byte comparison. "ABCDE>" matches the unterminated field
// together with the guard byte behind it, and "Bo" with a zero, given as 3 characters, matches the
// stored terminator. Both must be unequal, because the stored texts end at 5 and 2 characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextEqualsRule,
    ::testing::Values(TextEqualsCase{"Equal", {'B', 'o', 'b', 0, 0}, "Bob", true},
                      TextEqualsCase{"TextIsAPrefixOfTheStored", {'B', 'o', 'b', 0, 0}, "Bo", false},
                      TextEqualsCase{"TextIsLongerThanTheStored", {'B', 'o', 0, 0, 0}, "Bob", false},
                      TextEqualsCase{"TextRunsIntoTheBytesAfterTheTerminator", {'B', 'o', 0, 'b', 0}, "Bob", false},
                      TextEqualsCase{"BytesAfterTheTerminatorIgnored", {'B', 'o', 0, 0xCC, 'z'}, "Bo", true},
                      TextEqualsCase{"NoTerminatorWholeWidth", {'A', 'B', 'C', 'D', 'E'}, "ABCDE", true},
                      TextEqualsCase{"NoTerminatorTextShorter", {'A', 'B', 'C', 'D', 'E'}, "ABCD", false},
                      TextEqualsCase{"NoTerminatorTextRunsPastTheWidth", {'A', 'B', 'C', 'D', 'E'}, "ABCDE>", false},
                      TextEqualsCase{"EmptyStoredEmptyText", {0, 'X', 'Y', 'Z', 'W'}, "", true},
                      TextEqualsCase{"EmptyTextStoredNot", {'B', 'o', 'b', 0, 0}, "", false},
                      TextEqualsCase{"EmptyStoredTextNot", {0, 0, 0, 0, 0}, "B", false},
                      TextEqualsCase{"CaseCounts", {'B', 'o', 'b', 0, 0}, "bob", false},
                      TextEqualsCase{"HighBytes", {0xE9, 't', 0xE9, 0, 0}, "\xE9t\xE9", true},
                      TextEqualsCase{"TextWithAZero", {'B', 'o', 0, 0, 0}, std::string("Bo\0", 3), false},
                      TextEqualsCase{"TextWithAZeroInside", {'B', 0, 'b', 0, 0}, std::string("B\0b", 3), false},
                      TextEqualsCase{"BlankOfARemovedUser", {' ', 0, 0, 0, 0}, " ", true}),
    [](const auto& info) { return info.param.name; });

// Each record's comparison looks at its own field, to its full width.
TEST_F(RecordLayoutTest, NameComparisonsLookAtTheirOwnField)
{
    // The two names differ between ForUser and CallerName, so a comparison that looked at the
    // other one's bytes would give the opposite answer.
    MessageRecord message;
    message.SetForUser("Ann");
    message.SetCallerName("Bob");
    message.SetPostedBy("Ann");
    EXPECT_TRUE(message.ForUserIs("Ann"));
    EXPECT_FALSE(message.ForUserIs("Bob"));
    EXPECT_TRUE(message.CallerNameIs("Bob"));
    EXPECT_FALSE(message.CallerNameIs("Ann"));

    // A foreign name field of 36 bytes without terminator runs to its width and no further.
    Bytes fixture = Filled(UserRecord::kSize, 'x');
    const UserRecord user = ReadBack<UserRecord>(fixture);
    EXPECT_TRUE(user.NameIs(std::string(UserRecord::kNameWidth, 'x')));
    EXPECT_FALSE(user.NameIs(std::string(UserRecord::kNameWidth + 1, 'x')));
    EXPECT_FALSE(user.NameIs(std::string(UserRecord::kNameWidth - 1, 'x')));

    PhoneRecord phone;
    // The letter equals the first character of the name and stands right before it, and the
    // company begins with the whole name. Looking one byte too early or at the company would
    // therefore change an answer below.
    phone.SetSortLetter('A');
    phone.SetName("Avis");
    phone.SetCompany("Avis Ltd");
    EXPECT_TRUE(phone.NameIs("Avis"));
    EXPECT_FALSE(phone.NameIs("A"));
    EXPECT_FALSE(phone.NameIs("Avis Ltd"));
}

// A number with its low and high byte written out separately, in the order in which they stand in
// the record.
struct Int16Case {
    std::int16_t value;
    std::uint8_t low, high;
};

void PrintTo(const Int16Case& c, std::ostream* out)
{
    *out << c.value;
}

class Int16Rule : public ::testing::TestWithParam<Int16Case> {};

TEST_P(Int16Rule, IsLittleEndianTwosComplementAtItsOffset)
{
    // Two guard bytes stand before the number and one after it, so writing at a wrong offset or
    // more than two bytes changes a 0x5A.
    Bytes record = Filled(5, 0x5A);
    SetInt16(record, 2, GetParam().value);
    EXPECT_EQ(record, (Bytes{0x5A, 0x5A, GetParam().low, GetParam().high, 0x5A}));
    EXPECT_EQ(GetInt16(record, 2), GetParam().value);
}

// 0x00FF and 0x0100 sit on either side of the carry into the high byte. The former also catches a
// low byte that is sign-extended when read, which would turn 255 into -1.
INSTANTIATE_TEST_SUITE_P(Values, Int16Rule,
                         ::testing::Values(Int16Case{0, 0x00, 0x00}, Int16Case{1, 0x01, 0x00},
                                           Int16Case{0x00FF, 0xFF, 0x00}, Int16Case{0x0100, 0x00, 0x01},
                                           Int16Case{32767, 0xFF, 0x7F}, Int16Case{-1, 0xFF, 0xFF},
                                           Int16Case{-256, 0x00, 0xFF}, Int16Case{-32768, 0x00, 0x80}));

}  // namespace
}  // namespace telvara
