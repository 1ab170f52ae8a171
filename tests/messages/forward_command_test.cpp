// telvara --forward ID --to USER [--note TEXT]: the program itself, run on a folder of the
// test's own, its status, what it says and the files afterwards.

#include "another_desk.h"
#include "case_name.h"
#include "forward_test_support.h"
#include "reader_test_support.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::CounterFile;
using test::MessageFor;
using test::ReadingOffice;

// What one run of the program left behind. The status stays -1 when the program crashed, a value
// that none of the expected statuses here equals.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program against the office's folder and collects both outputs once it has ended.
// The arguments go over as a list with no shell between, so a recipient of one space or a note
// with a line feed arrives unchanged.
ProgramRun RunProgram(const ReadingOffice& office, const QStringList& arguments)
{
    QProcess program;
    program.start(QString::fromLocal8Bit(TELVARA_PROGRAM),
                  QStringList{"--data-folder", QString::fromStdString(office.Path().string())} + arguments);
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. A program still
    // running after 60 seconds fails the test here.
    EXPECT_TRUE(program.waitForFinished(60'000));
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput().toStdString(), program.readAllStandardError().toStdString()};
}

ReadingOffice::Files Files()
{
    // Message 6 nearly fills the text field: 240 of 255 characters leave 15, while a head line
    // such as "Forwarded by Ann 10:42 AM" with its line break needs 27.
    test::ExpectedMessage full = MessageFor("Ann", 6);
    full.text = std::string(240, 't');
    // The user named by a single space is the removed user that one of the refusals tries to
    // forward to. The counter equals the highest stored id, so the next message gets 7.
    return {.users = {{"Ann", 1}, {"Ben", 1}, {" ", 1}},
            .messages = {MessageFor("Ann", 4), MessageFor("Ben", 5), full},
            .counter = CounterFile(6)};
}

class ForwardCommand : public ::testing::Test {
protected:
    test::StopCatcher stops_;
};

TEST_F(ForwardCommand, StoresTheCopyAndSaysSo)
{
    ReadingOffice office(Files());
    const Bytes before = office.Messages();
    const ProgramRun run = RunProgram(office, {"--forward", "4", "--to", "Ben", "--note", "for you"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Forwarded message 4 from Ann to Ben as message 7.\n");
    const Bytes after = office.Messages();
    ASSERT_EQ(after.size(), before.size() + MessageRecord::kSize);
    // The old bytes must be an unchanged prefix of the new file: a plain forward appends one
    // record and leaves the original where it was.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    const MessageRecord copy = test::RecordsOf(after).back();
    EXPECT_TRUE(copy.ForUserIs("Ben"));
    EXPECT_EQ(copy.MessageId(), 7);
    // The program stamps the time from its own clock, so the text is matched by pattern, with one
    // or two digits for the hour.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Forwarded by Ann \\d{1,2}:\\d\\d [AP]M: for you\r\nMessage number 4$"))
                    .match(QString::fromStdString(copy.Text()))
                    .hasMatch())
        << copy.Text();
    // The expected copy is built from the original by replacing just the recipient, text and id;
    // the text comes from the copy itself because its time can't be known beforehand. A difference
    // in another compared field then fails.
    MessageRecord original = test::RecordOf(MessageFor("Ann", 4));
    original.SetForUser("Ben");
    original.SetText(copy.Text());
    original.SetMessageId(7);
    EXPECT_TRUE(SameMessage(copy, original)) << "a field beside the recipient, text and id differs";
    EXPECT_EQ(office.Counter(), CounterFile(7));
}

// A text that leaves no room for the head line goes whole, and standard error says so.
TEST_F(ForwardCommand, AFullTextGoesWholeWithoutTheHeadLine)
{
    ReadingOffice office(Files());
    const ProgramRun run = RunProgram(office, {"--forward", "6", "--to", "Ben"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("without the line that says who forwarded it"), std::string::npos) << run.err;
    const MessageRecord copy = test::RecordsOf(office.Messages()).back();
    EXPECT_TRUE(copy.ForUserIs("Ben"));
    EXPECT_EQ(copy.Text(), std::string(240, 't'));
}

struct Refusal {
    const char* name;
    QStringList arguments;
    int status;
    std::string said;  // a part of what standard error says
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw parameter.
void PrintTo(const Refusal& c, std::ostream* out)
{
    *out << c.name;
}

class ForwardRefusals : public ::testing::TestWithParam<Refusal> {
protected:
    test::StopCatcher stops_;
};

TEST_P(ForwardRefusals, StoreNothing)
{
    ReadingOffice office(Files());
    const Bytes before = office.Messages();
    const ProgramRun run = RunProgram(office, GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Messages and counter are checked separately, since an id could be used up without a message
    // being stored.
    EXPECT_EQ(office.Messages(), before);
    EXPECT_EQ(office.Counter(), CounterFile(6));
}

// The note of 220 characters exceeds the 210 that message 4 leaves. For message 6 even one
// character is too much: 240 + 27 + 2 + 1 is 270, above 255.
INSTANTIATE_TEST_SUITE_P(
    Commands, ForwardRefusals,
    ::testing::Values(
        Refusal{"NoSuchMessage", {"--forward", "9", "--to", "Ben"}, 2, "there is no message 9 in message.dat"},
        Refusal{"NoSuchUser", {"--forward", "4", "--to", "Bob"}, 2, "there is no user named 'Bob'"},
        Refusal{"RemovedUser", {"--forward", "4", "--to", " "}, 2, "there is no user named ' '"},
        // Message 4's text leaves 255 - 27 - 2 - 16 characters for the note.
        Refusal{"NoteTooLong", {"--forward", "4", "--to", "Ben", "--note", QString(220, 'n')}, 2,
                "characters of the note fit beside the message's text"},
        Refusal{"NoRoomForANote", {"--forward", "6", "--to", "Ben", "--note", "n"}, 2,
                "the message's text leaves no room for a note"},
        Refusal{"NoteOfTwoLines", {"--forward", "4", "--to", "Ben", "--note", "a\nb"}, 2, "the note is one line"},
        Refusal{"IdNotANumber", {"--forward", "four", "--to", "Ben"}, 2, "is not a number from 2 to 32767"},
        Refusal{"IdOutOfRange", {"--forward", "40000", "--to", "Ben"}, 2, "is not a number from 2 to 32767"},
        Refusal{"NoRecipient", {"--forward", "4"}, 2, "--forward needs --to"},
        Refusal{"NoteWithoutForward", {"--note", "x"}, 2, "--to and --note go with --forward"},
        Refusal{"WithAnExport", {"--forward", "4", "--to", "Ben", "--export-csv", "-"}, 2, "not several"}),
    test::CaseName());

TEST_F(ForwardCommand, WaitsForABusyFolderAndThenGivesUp)
{
    ReadingOffice office(Files());
    office.Store().CloseAll();
    const Bytes before = office.Messages();
    // Holds the folder for the whole run, so the program has to give up by itself within the 60
    // seconds RunProgram allows.
    test::ExclusiveAtAnotherDesk other;
    const ProgramRun run = RunProgram(office, {"--forward", "4", "--to", "Ben"});
    EXPECT_EQ(run.status, EBUSY);
    EXPECT_NE(run.err.find("nothing was forwarded"), std::string::npos) << run.err;
    other.Release();
    EXPECT_EQ(office.Messages(), before);
}

TEST_F(ForwardCommand, WithEveryIdInUseEndsWithItsOwnStatus)
{
    std::vector<test::ExpectedMessage> messages;
    // The loop variable is an int because a 16-bit one could not pass 32767 and the loop would not
    // end. It makes 32766 messages, one for each id from 2 up.
    for (int id = 2; id <= 32767; ++id) {
        test::ExpectedMessage m;
        m.forUser = "Ann";
        m.messageId = static_cast<std::int16_t>(id);
        messages.push_back(m);
    }
    ReadingOffice office({.users = {{"Ann", 1}, {"Ben", 1}}, .messages = messages, .counter = CounterFile(32767)});
    office.Store().CloseAll();
    const Bytes before = office.Messages();
    const ProgramRun run = RunProgram(office, {"--forward", "40", "--to", "Ben"});
    // A status apart from the 2 of a refused command and the EBUSY of a busy folder, so a caller
    // can tell that the ids have run out.
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("no more messages can be numbered"), std::string::npos) << run.err;
    EXPECT_EQ(office.Messages(), before);
}

}  // namespace
}  // namespace telvara
