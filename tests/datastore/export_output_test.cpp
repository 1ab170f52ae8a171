/*
 * Checks which names count as files of the data folder, and how an export reaches its output. Each
 * export test runs in its own temporary folder and drives OpenExportOutput, Status, Write and
 * Finish in that order, then compares directory listings and file bytes with what it expects.
 * Leaving the scope without Finish stands for a failed export. The parameterized part feeds one
 * refusal case at a time to a single test body, which compares the folders before and after the
 * attempt.
 */
#include "export_output.h"

#include "file_bytes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The span only borrows the text. A temporary string made from a literal lives until the end of
// the full expression, so the result may be passed straight to Write but not stored.
std::span<const std::uint8_t> Span(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no specified order, so listings can be compared only
    // once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Case does not matter, and a tail or set-aside name may end in a dot and a number.
// "message.dat.tail.40" would pass, while a bare final dot or a letter after it fails. Not every
// base takes every suffix: "dial.cfg.tail" is no folder name.
TEST(FolderFileNames, AreEveryNameTelvaraGivesAFileOfTheFolderAndNoOther)
{
    for (const char* name :
         {"user.dat", "message.dat", "dial.cfg", "phone.dat", "msgid.dat", "tempmess.dat", "dial.tmp", "tempuser.dat",
          "renumber.tmp", "renumber.jnl", "renumber.dat", "telvara.lock", "user.dat.tail", "message.dat.tail.1",
          "phone.dat.tail.40", "renumber.jnl.set-aside", "renumber.jnl.set-aside.3", "Message.DAT", "TELVARA.LOCK"}) {
        EXPECT_TRUE(IsFolderFileName(name)) << name;
    }
    for (const char* name : {"messages.csv", "message.dat.csv", "message.dat.tail.", "message.dat.tail.x",
                             "dial.cfg.tail", "renumber.jnl.set-aside.", "renumber.jnl.1", "user.dat~", ""}) {
        EXPECT_FALSE(IsFolderFileName(name)) << name;
    }
}

class ExportOutputTest : public ::testing::Test {
protected:
    test::TempFolder folder_;  // the data folder, the working directory
};

// The bytes land whole under the name at Finish, never before, and no scratch file stays.
TEST_F(ExportOutputTest, WritesAScratchFileBesideTheOutputAndRenamesItIntoPlace)
{
    fs::create_directory("out");
    {
        ExportOutput output = OpenExportOutput("out/messages.csv");
        ASSERT_EQ(output.Status(), 0) << output.Problem();
        ASSERT_EQ(output.Write(Span("id,for\r\n")), 0);
        EXPECT_FALSE(fs::exists("out/messages.csv")) << "a half file under the name";
        // The one entry here is the scratch file, since the output's name was just seen to be
        // absent. Being in the same folder keeps the later rename within one file system.
        ASSERT_EQ(Names("out").size(), 1u);
        ASSERT_EQ(output.Finish(), 0);
    }
    EXPECT_EQ(Names("out"), std::vector<std::string>{"messages.csv"});
    EXPECT_EQ(ReadFileBytes("out/messages.csv"), (Bytes{'i', 'd', ',', 'f', 'o', 'r', '\r', '\n'}));
}

TEST_F(ExportOutputTest, AnExportThatFailsLeavesNoFileAndTheOldOutputAsItWas)
{
    WriteFileBytes("old.csv", Bytes{'o', 'l', 'd'});
    {
        ExportOutput output = OpenExportOutput("old.csv");
        ASSERT_EQ(output.Status(), 0) << output.Problem();
        // Finish is left out on purpose: the destructor at the closing brace has to drop the
        // scratch file.
        ASSERT_EQ(output.Write(Span("half")), 0);
    }
    EXPECT_EQ(Names("."), std::vector<std::string>{"old.csv"});
    EXPECT_EQ(ReadFileBytes("old.csv"), (Bytes{'o', 'l', 'd'}));
}

// A link put under the output's name while the export runs is replaced, never followed.
TEST_F(ExportOutputTest, ALinkPlantedDuringTheExportIsReplacedAndItsTargetStaysAsItWas)
{
    const Bytes messages(2 * 416, 0x41);
    WriteFileBytes("message.dat", messages);
    fs::create_directory("out");
    ExportOutput output = OpenExportOutput("out/slips.pdf");
    ASSERT_EQ(output.Status(), 0) << output.Problem();
    // Made after the opening, so the check for links there cannot have seen it. The target is
    // absolute because a relative one would be resolved from inside "out".
    fs::create_symlink(fs::absolute("message.dat"), "out/slips.pdf");
    ASSERT_EQ(output.Write(Span("%PDF-1.4")), 0);
    ASSERT_EQ(output.Finish(), 0);
    EXPECT_EQ(ReadFileBytes("message.dat"), messages);
    EXPECT_FALSE(fs::is_symlink("out/slips.pdf"));
    EXPECT_EQ(ReadFileBytes("out/slips.pdf"), (Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4'}));
}

struct Refusal {
    const char* name;
    // Runs once message.dat, user.dat and the folder "elsewhere" exist, so a case can link to
    // them.
    std::function<void()> prepare;
    std::string output;
    int status;
    // A part of the problem text. It is needed beside the status because ENOENT is also 2 on
    // Linux, so the number alone would not tell a missing folder from the other refusals.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of its raw
// bytes.
void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.name;
}

class RefusedOutput : public ExportOutputTest, public ::testing::WithParamInterface<Refusal> {};

// Refused at the opening: nothing is made, in the data folder or beside the output.
TEST_P(RefusedOutput, IsRefusedBeforeAnythingIsMade)
{
    WriteFileBytes("message.dat", Bytes(416, 0x42));
    WriteFileBytes("user.dat", Bytes(38, 0x43));
    fs::create_directory("elsewhere");
    GetParam().prepare();
    // Taken after prepare, so that links and files the case itself made do not count as changes.
    const std::vector<std::string> before = Names(".");
    const std::vector<std::string> beside = Names("elsewhere");
    {
        ExportOutput output = OpenExportOutput(GetParam().output);
        EXPECT_EQ(output.Status(), GetParam().status);
        EXPECT_NE(output.Problem().find(GetParam().says), std::string::npos) << output.Problem();
    }
    EXPECT_EQ(Names("."), before);
    EXPECT_EQ(Names("elsewhere"), beside);
    EXPECT_EQ(ReadFileBytes("message.dat"), Bytes(416, 0x42));
    // Opening the dangling link for writing with creation would make its target, the journal, in
    // the data folder.
    EXPECT_FALSE(fs::exists("renumber.jnl"));
}

// The case names become test names, so they must be unique and hold only letters and digits. The
// FIFO has no reader: a blocking open for writing would hang there, so that case also needs the
// refusal to come first.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusedOutput,
    ::testing::Values(
        Refusal{"ADataFileByItsName", [] {}, "message.dat", 2, "has the name of one of Telvara's data files"},
        Refusal{"AJournalThatIsNotThere", [] {}, "renumber.jnl", 2, "has the name"},
        Refusal{"ATailFile", [] {}, "user.dat.tail.2", 2, "has the name"},
        Refusal{"ASetAsideJournal", [] {}, "renumber.jnl.set-aside", 2, "has the name"},
        Refusal{"AnotherFoldersDataFile",
                [] { WriteFileBytes("elsewhere/phone.dat", Bytes(89, 1)); },
                "elsewhere/phone.dat", 2, "has the name"},
        Refusal{"ALiveLink", [] { fs::create_symlink(fs::absolute("message.dat"), "elsewhere/out.csv"); },
                "elsewhere/out.csv", 2, "is a symbolic link"},
        Refusal{"ADanglingLinkToTheJournal",
                [] { fs::create_symlink(fs::absolute("renumber.jnl"), "elsewhere/out.csv"); }, "elsewhere/out.csv", 2,
                "is a symbolic link"},
        Refusal{"ASecondNameOfUserDat", [] { fs::create_hard_link("user.dat", "elsewhere/users.csv"); },
                "elsewhere/users.csv", 2, "under another name"},
        Refusal{"AFifo", [] { ::mkfifo("elsewhere/pipe", 0600); }, "elsewhere/pipe", 2, "not a plain file"},
        Refusal{"AFolder", [] {}, "elsewhere", EISDIR, "Is a directory"},
        Refusal{"AMissingFolder", [] {}, "missing/out.csv", ENOENT, "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvara
