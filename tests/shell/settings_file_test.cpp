#include "file_bytes.h"
#include "file_name.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "modal_answer.h"
#include "settings_file.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QPoint>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The login's settings folder of the test run, with the program's names, emptied before
// and after each test.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Telvara"));
        QCoreApplication::setApplicationName(QStringLiteral("Telvara"));
        config_ = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
        Empty();
        fs::create_directories(Folder());
    }
    void TearDown() override { Empty(); }

    fs::path Folder() const { return fs::path(config_) / "Telvara"; }
    fs::path File() const { return Folder() / "Telvara.conf"; }
    void Empty() const
    {
        fs::remove_all(Folder());
        fs::remove(fs::path(config_) / "Telvara.conf");
    }
    // The files moved aside in a folder.
    static std::vector<fs::path> SetAside(const fs::path& folder)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().find(".set-aside-") != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    std::string config_;
};

struct FileCase {
    const char* name;
    std::string bytes;
    const char* reason;  // empty: the file is read as it is
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsFileContent : public SettingsFiles, public ::testing::WithParamInterface<FileCase> {};

// A file fit to read is left where it is and read; one that is not is moved aside whole,
// byte for byte, and the settings start from their defaults.
TEST_P(SettingsFileContent, IsReadOrSetAsideWhole)
{
    const FileCase& c = GetParam();
    test::WriteFileBytes(File(), BytesOf(c.bytes));
    const std::vector<SetAsideSettings> reports = GuardSettingsFiles();
    if (std::string(c.reason).empty()) {
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(test::ReadFileBytes(File()), BytesOf(c.bytes));
        EXPECT_EQ(QSettings().value(QStringLiteral("windows/dialog_1/place")).toPoint(), QPoint(10, 20));
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file.toStdString(), File().string());
    EXPECT_EQ(reports[0].reason.toStdString(), c.reason);
    EXPECT_FALSE(fs::exists(File()));
    const std::vector<fs::path> aside = SetAside(Folder());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(reports[0].keptAs.toStdString(), aside[0].string());
    EXPECT_EQ(test::ReadFileBytes(aside[0]), BytesOf(c.bytes));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("windows/dialog_1/place")));
    EXPECT_TRUE(SetAsideSettingsText(reports[0]).contains(QString::fromStdString(aside[0].string())));
}

const std::string kVariant = "holds a value Telvara does not read (\"@Variant\")";

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileContent,
    ::testing::Values(
        FileCase{"places_and_desk", "[desk]\nuser=Ann\n\n[windows]\ndialog_1\\place=@Point(10 20)\n", ""},
        FileCase{"a_string_that_names_a_variant", "[windows]\ndialog_1\\place=@Point(10 20)\nnote=Variant(1)\n", ""},
        // The input found by the fuzz target: Qt's reader asked for 22 GB for it.
        FileCase{"variant_asking_for_22_gb",
                 "[windows]\ndialog_1\\place=@Point(1 2)\ndialog_2\\place=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\n",
                 kVariant.c_str()},
        FileCase{"variant_written_with_a_hex_escape", "[windows]\ndialog_2\\place=\\x40Variant(\\0\\0\\0\\x7f)\n",
                 kVariant.c_str()},
        FileCase{"variant_written_with_an_octal_escape", "[windows]\ndialog_2\\place=\\100Variant(\\0)\n",
                 kVariant.c_str()},
        FileCase{"variant_split_by_quotes", "[windows]\ndialog_2\\place=\"@Vari\"ant(\\0\\0\\0\\x7f)\n",
                 kVariant.c_str()},
        FileCase{"variant_in_a_list", "[windows]\ndialog_2\\place=1, @Variant(\\0\\0\\0\\x7f)\n", kVariant.c_str()},
        FileCase{"variant_across_a_continued_line", "[windows]\ndialog_2\\place=@Vari\\\nant(\\0)\n",
                 kVariant.c_str()},
        FileCase{"past_the_size_limit", std::string(kSettingsFileLimit + 1, '#'), "is larger than 1024 KiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO in the file's place would keep Qt's reader waiting for ever: it is moved aside
// without being opened for long.
TEST_F(SettingsFiles, AFifoIsSetAsideWithoutWaiting)
{
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    const std::vector<SetAsideSettings> reports = GuardSettingsFiles();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, "is not a regular file");
    EXPECT_FALSE(fs::exists(File()));
    const std::vector<fs::path> aside = SetAside(Folder());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_fifo(aside[0]));
}

// QSettings also reads the organisation's file beside the folder.
TEST_F(SettingsFiles, TheOrganisationsFileIsLookedAtToo)
{
    const fs::path organisation = fs::path(config_) / "Telvara.conf";
    test::WriteFileBytes(organisation, BytesOf("[windows]\ndialog_1\\place=@Variant(\\0\\0\\0\\x7f)\n"));
    const std::vector<SetAsideSettings> reports = GuardSettingsFiles();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file.toStdString(), organisation.string());
    EXPECT_FALSE(fs::exists(organisation));
    const std::vector<fs::path> aside = SetAside(config_);
    ASSERT_EQ(aside.size(), 1u);
    fs::remove(aside[0]);
}

// A second file set aside in the same second keeps the first.
TEST_F(SettingsFiles, AnotherFileSetAsideKeepsTheOneBefore)
{
    for (int round = 0; round < 2; ++round) {
        test::WriteFileBytes(File(), BytesOf("x=@Variant(\\0)\n" + std::to_string(round)));
        ASSERT_EQ(GuardSettingsFiles().size(), 1u);
    }
    EXPECT_EQ(SetAside(Folder()).size(), 2u);
}

// A folder that nobody, root included, may change while it is marked immutable.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY))
    {
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0) {
            int immutable = flags_ | FS_IMMUTABLE_FL;
            marked_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &immutable) == 0;
        }
    }
    ~ImmutableFolder()
    {
        if (marked_) {
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool Marked() const { return marked_; }

private:
    int fd_;
    int flags_ = 0;
    bool marked_ = false;
};

// A file that cannot be moved aside is not read for this run: the settings are pointed
// where nothing can be, so the defaults are used and nothing is kept.
TEST_F(SettingsFiles, AFileThatCannotBeMovedAsideIsNotReadForTheRun)
{
    const Bytes bytes = BytesOf("[windows]\ndialog_1\\place=@Point(10 20)\nx=@Variant(\\0\\0\\0\\x7f)\n");
    test::WriteFileBytes(File(), bytes);
    std::vector<SetAsideSettings> reports;
    {
        const ImmutableFolder frozen(Folder());
        if (!frozen.Marked()) {
            GTEST_SKIP() << "the folder cannot be made immutable here (needs root and ext4 or the like)";
        }
        reports = GuardSettingsFiles();
        EXPECT_FALSE(QSettings().contains(QStringLiteral("windows/dialog_1/place")));
        QSettings().setValue(QStringLiteral("desk/user"), QStringLiteral("Ann"));
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config_));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].keptAs.isEmpty());
    EXPECT_EQ(test::ReadFileBytes(File()), bytes) << "the file is as it was";
    EXPECT_TRUE(SetAsideSettingsText(reports[0]).contains(QStringLiteral("could not be moved aside")));
}

// At the program's start: the main menu comes up, and a box over it says which file was
// moved aside and where to.
TEST_F(SettingsFiles, TheProgramStartsAndSaysWhatItSetAside)
{
    const test::TempFolder data;
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    test::ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(box->seen);
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("Your settings file %1 is not a regular file")
                                         .arg(QString::fromStdString(File().string()))))
        << box->text.toStdString();
    EXPECT_TRUE(app.MainWindow()->isVisible());
    EXPECT_FALSE(fs::exists(File()));
}

TEST(ShownText, EscapesControlsAndBytesThatAreNotUtf8)
{
    EXPECT_EQ(ShownText(std::string_view("b\xfcro")), "b\\xfcro");
    EXPECT_EQ(ShownText(std::string_view("b\xc3\xbcro")), QString::fromUtf8("b\xc3\xbcro"));
    EXPECT_EQ(ShownText(std::string_view("a\nb\tc\x1b[31m\x7f")), "a\\nb\\tc\\x1b[31m\\x7f");
    EXPECT_EQ(ShownText(std::string_view("C1 \xc2\x9b and a back\\slash")), "C1 \\xc2\\x9b and a back\\\\slash");
    EXPECT_EQ(ShownText(std::string_view("overlong \xc0\xaf, surrogate \xed\xa0\x80, cut \xe2\x82")),
              "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, cut \\xe2\\x82");
}

}  // namespace
}  // namespace telvara
