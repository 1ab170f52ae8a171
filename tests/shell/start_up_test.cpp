#include "another_desk.h"
#include "data_store.h"
#include "command_line.h"
#include "file_bytes.h"
#include "folder_lock.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "message_box.h"
#include "modal_answer.h"
#include "mount_check.h"
#include "stop_box.h"
#include "temp_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ExclusiveAtAnotherDesk;
using test::ModalAnswers;
using test::ReadFileBytes;
using test::TempFolder;

constexpr const char* kDataFiles[] = {"user.dat", "message.dat", "dial.cfg", "phone.dat", "msgid.dat"};

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// In a death test's child: answers the stop box by writing what it says to standard
// error, where the parent's pattern looks for it, and pressing OK. Any visible window but
// the box ends the child with a status the parent does not expect.
void AnswerStopBoxTo(ModalAnswers& answers)
{
    answers.Then([](QWidget* window) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != window && top->isVisible()) {
                std::_Exit(99);
            }
        }
        auto* box = qobject_cast<QMessageBox*>(window);
        std::fprintf(stderr, "stop box: %s\n", qPrintable(box->text()));
        box->button(QMessageBox::Ok)->click();
    });
}

// In a death test's child: starts the program with the stop box answered as above. A
// start that comes back ends the child with 98, a status no test expects.
void StartAnsweringTheStopBox()
{
    ModalAnswers answers;
    AnswerStopBoxTo(answers);
    MessageApp app(QStringLiteral("Telvara"));
    app.Start();
    std::_Exit(98);
}

class StartUp : public ::testing::Test {
protected:
    // A forked child shares the parent's working folder, so the parent can look at what
    // the child left in it.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    TempFolder folder_;
};

TEST_F(StartUp, FirstStartCreatesTheFiveFilesEmptyWithTheCounterAtOne)
{
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());

    EXPECT_EQ(QCoreApplication::applicationName(), "Telvara");
    for (const char* name : {"user.dat", "message.dat", "dial.cfg", "phone.dat"}) {
        EXPECT_EQ(fs::file_size(name), 0u) << name;
    }
    EXPECT_EQ(ReadFileBytes("msgid.dat"), (Bytes{0x01, 0x00}));
    ASSERT_NE(app.MainWindow(), nullptr);
    EXPECT_TRUE(app.MainWindow()->isVisible());
    EXPECT_EQ(app.MainWindow()->windowTitle(), "Telvara 2.0");
}

// Settings kept under the program's old name come over once, to the new name's file, and
// the old file stays; a new file already there is left as it is.
TEST_F(StartUp, SettingsOfTheOldNameAreCarriedOverOnce)
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Telvara";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = folder + "/mess.conf";
    const QString current = folder + "/Telvara.conf";
    QFile::remove(current);
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[desk]\nuser=Ann\n");
    }
    {
        MessageApp app(QStringLiteral("Telvara"));
        EXPECT_EQ(QSettings().fileName(), current);
        EXPECT_EQ(QSettings().value("desk/user").toString(), "Ann");
        QSettings().setValue("desk/user", "Bob");
    }
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[desk]\nuser=Cy\n");
    }
    MessageApp again(QStringLiteral("Telvara"));
    EXPECT_EQ(QSettings().value("desk/user").toString(), "Bob");
    EXPECT_TRUE(QFileInfo::exists(old));
    QFile::remove(current);
    QFile::remove(old);
}

TEST_F(StartUp, ExistingFilesAreOpenedAsTheyAre)
{
    test::WriteFileBytes("user.dat", test::Concat({test::TextField("Ann", 36), test::Int16Field(9)}));
    test::WriteFileBytes("msgid.dat", test::Int16Field(41));
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());

    EXPECT_EQ(ReadFileBytes("user.dat"), test::Concat({test::TextField("Ann", 36), test::Int16Field(9)}));
    EXPECT_EQ(ReadFileBytes("msgid.dat"), test::Int16Field(41));
}

// A name taken by a folder can be neither opened nor created as a file, even by root.
TEST_F(StartUp, AFileThatCannotBeOpenedOrCreatedStopsBeforeAnyWindowShows)
{
    fs::create_directory("phone.dat");
    EXPECT_EXIT(StartAnsweringTheStopBox(), ::testing::ExitedWithCode(EISDIR),
                "stop box: .*error 21 on phone.dat.*Is a directory");

    // The files before the failing one were created; the one after it is there only as
    // the empty file that the start-up's hold locks.
    EXPECT_EQ(FilesIn(folder_.Path()), (std::vector<std::string>{"dial.cfg", "message.dat", "msgid.dat", "phone.dat",
                                                                 "telvara.lock", "user.dat"}));
    EXPECT_EQ(fs::file_size("msgid.dat"), 0u);
}

// A link planted under a data file's name, pointing at someone's private file elsewhere.
TEST_F(StartUp, ADataFileThatIsALinkStopsWithABoxThatSaysSoAndTheLinkedFileStaysAsItWas)
{
    TempFolder elsewhere;
    const fs::path privateFile = elsewhere.Path() / "private.txt";
    test::WriteFileBytes(privateFile, Bytes{'m', 'i', 'n', 'e'});
    fs::current_path(folder_.Path());
    fs::create_symlink(privateFile, "message.dat");
    EXPECT_EXIT(StartAnsweringTheStopBox(), ::testing::ExitedWithCode(kNotRegularFile),
                "stop box: .*error 104 on message.dat.*message.dat is a symbolic link, not a regular file");
    EXPECT_EQ(ReadFileBytes(privateFile), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(fs::is_symlink("message.dat"));
}

TEST_F(StartUp, ALockFileThatIsADanglingLinkStopsWithoutMakingWhatItPointsTo)
{
    TempFolder elsewhere;
    const fs::path target = elsewhere.Path() / "made-by-telvara";
    fs::current_path(folder_.Path());
    fs::create_symlink(target, FolderLock::kFileName);
    EXPECT_EXIT(StartAnsweringTheStopBox(), ::testing::ExitedWithCode(kNotRegularFile),
                "stop box: .*error 104 on telvara.lock.*symbolic link");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(FilesIn(folder_.Path()), (std::vector<std::string>{"telvara.lock"}));
}

// The folder named on the command line may itself be reached through a link.
TEST_F(StartUp, ADataFolderReachedThroughALinkIsUsed)
{
    fs::create_directory("real");
    fs::create_directory_symlink(folder_.Path() / "real", "linked");
    QString error;
    ASSERT_EQ(EnterDataFolder(QString::fromStdString((folder_.Path() / "linked").string()), &error), 0) << qPrintable(error);
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(ReadFileBytes(folder_.Path() / "real" / "msgid.dat"), (Bytes{0x01, 0x00}));
    fs::current_path(folder_.Path());
}

// One stray byte at the end of a file would stop every later scan of it; start-up cuts it
// off, keeps it beside the file, and says so once, over the main window.
TEST_F(StartUp, APartialLastRecordIsCutOffKeptInATailFileAndToldOfInOneBox)
{
    const Bytes users = test::Concat({test::TextField("Ann", 36), test::Int16Field(9)});
    const Bytes phones(2 * 89, 0x42);
    test::WriteFileBytes("user.dat", test::Concat({users, Bytes{0xE9}}));
    test::WriteFileBytes("phone.dat", test::Concat({phones, Bytes{0x01, 0x02, 0x03}}));
    test::WriteFileBytes("phone.dat.tail", Bytes{0x77});

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());

    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->caption, "Telvara");
    EXPECT_EQ(box->icon, QMessageBox::Information);
    EXPECT_TRUE(box->ownerModalOnly);
    EXPECT_TRUE(box->text.contains("user.dat: 1 byte, now in user.dat.tail")) << qPrintable(box->text);
    EXPECT_TRUE(box->text.contains("phone.dat: 3 bytes, now in phone.dat.tail.1")) << qPrintable(box->text);
    EXPECT_TRUE(app.MainWindow()->isVisible());

    EXPECT_EQ(ReadFileBytes("user.dat"), users);
    EXPECT_EQ(ReadFileBytes("user.dat.tail"), Bytes{0xE9});
    EXPECT_EQ(ReadFileBytes("phone.dat"), phones);
    EXPECT_EQ(ReadFileBytes("phone.dat.tail.1"), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(ReadFileBytes("phone.dat.tail"), Bytes{0x77});
}

// A journal copied in from elsewhere is not applied: start-up moves it aside and says so
// once, over the main window, after the folder's hold has ended; the files stay as they were.
TEST_F(StartUp, ARenumberingJournalThatDoesNotBelongIsSetAsideAndToldOfInOneBox)
{
    const Bytes users = test::Concat({test::TextField("Ann", 36), test::Int16Field(9)});
    test::WriteFileBytes("user.dat", users);
    const Bytes journal = test::Concat({test::Int16Field(1), test::Int16Field(0), test::Int16Field(10511)});
    test::WriteFileBytes("renumber.jnl", journal);

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    MessageApp app(QStringLiteral("mess"));
    ASSERT_TRUE(app.Start());
    for (int i = 0; i < 20 && !box->seen; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->caption, "Telvara");
    EXPECT_TRUE(box->text.contains("renumber.jnl")) << qPrintable(box->text);
    EXPECT_TRUE(box->text.contains("earlier version")) << qPrintable(box->text);
    EXPECT_TRUE(box->text.contains("nothing was changed")) << qPrintable(box->text);
    EXPECT_TRUE(box->text.contains("kept in the data folder as renumber.jnl.set-aside")) << qPrintable(box->text);
    EXPECT_TRUE(app.MainWindow()->isVisible());
    EXPECT_EQ(ReadFileBytes("user.dat"), users);
    EXPECT_EQ(ReadFileBytes("renumber.jnl.set-aside"), journal);
    EXPECT_FALSE(fs::exists("renumber.jnl"));

    // Said once: the desk's next holds find nothing more to say.
    test::EveryBoxAnswered more;
    {
        const auto hold = app.Store().Exclusive();
        ASSERT_TRUE(hold);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(more.seen.empty());
}

TEST_F(StartUp, FilesOfWholeRecordsShowNoBox)
{
    test::WriteFileBytes("user.dat", test::Concat({test::TextField("Ann", 36), test::Int16Field(9)}));
    test::EveryBoxAnswered boxes;
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(StartUp, TwoCopiesOnTheSameFolderBothStartAndShareItsFiles)
{
    MessageApp first(QStringLiteral("Telvara"));
    ASSERT_TRUE(first.Start());
    first.Store().user.SetName("Ann");
    first.Store().user.SetLastReadId(1);
    {
        const auto hold = first.Store().Exclusive();
        ASSERT_TRUE(hold);
        first.Store().userFile.Write(first.Store().user);
    }

    MessageApp second(QStringLiteral("Telvara"));
    ASSERT_TRUE(second.Start());
    EXPECT_TRUE(second.MainWindow()->isVisible());
    const auto hold = second.Store().Shared();
    ASSERT_TRUE(hold);
    EXPECT_EQ(ListedUserNames(second.Store()), std::vector<std::string>{"Ann"});
    EXPECT_EQ(ReadFileBytes("msgid.dat"), (Bytes{0x01, 0x00}));
}

// An older copy holds an exclusive flock on the lock file for its whole run; the flock
// tool stands in for it.
class BesideAnOlderCopy : public StartUp {
protected:
    void StartOlderCopy()
    {
        // --close: the lock stays with flock itself, not with the command it runs.
        older_.start("flock", {"--exclusive", "--close", FolderLock::kFileName, "sleep", "60"});
        ASSERT_TRUE(older_.waitForStarted());
        for (int tries = 0; tries < 500 && !OlderCopyHoldsTheLock(); ++tries) {
            QThread::msleep(10);
        }
        ASSERT_TRUE(OlderCopyHoldsTheLock());
    }
    static bool OlderCopyHoldsTheLock()
    {
        return QProcess::execute("flock", {"--shared", "--nonblock", FolderLock::kFileName, "true"}) == 1;
    }
    void TearDown() override
    {
        older_.kill();
        older_.waitForFinished();
        StartUp::TearDown();
    }
    QProcess older_;
};

TEST_F(BesideAnOlderCopy, ANewCopyIsRefusedWithItsBoxWithoutTouchingAnyFile)
{
    StartOlderCopy();
    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    MessageApp app(QStringLiteral("Telvara"));
    EXPECT_EQ(app.Run(), 1);

    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, QString::fromLatin1(kOlderCopyText.data(), kOlderCopyText.size()));
    EXPECT_EQ(box->caption, "Telvara");
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(FilesIn(folder_.Path()), (std::vector<std::string>{"telvara.lock"}));
}

TEST_F(BesideAnOlderCopy, ANewCopyStartsOnceTheOlderOneIsKilled)
{
    StartOlderCopy();
    older_.kill();
    older_.waitForFinished();

    MessageApp app(QStringLiteral("Telvara"));
    EXPECT_TRUE(app.Start());
}

// The older copy's own start: an exclusive flock that must fail while a new copy runs.
TEST_F(StartUp, AnOlderCopyStartedBesideARunningOneIsRefusedAsBefore)
{
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(QProcess::execute("flock", {"--exclusive", "--nonblock", FolderLock::kFileName, "true"}), 1);
}

TEST_F(StartUp, AFolderHeldExclusivelyAtAnotherDeskForTheWholeWaitGivesTheBusyBoxAndNoWindow)
{
    lock_wait::SetTimes(std::chrono::milliseconds(100), std::chrono::milliseconds(20));
    const ExclusiveAtAnotherDesk otherDesk;

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    MessageApp app(QStringLiteral("Telvara"));
    EXPECT_EQ(app.Run(), 1);
    lock_wait::Reset();

    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, "The data folder is in use at another desk.\n\nPlease try again in a moment.");
    EXPECT_EQ(box->caption, "Folder Busy");
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(FilesIn(folder_.Path()), (std::vector<std::string>{"telvara.lock"}));
}

TEST_F(StartUp, ACopyOnAnotherFolderStartsNormally)
{
    MessageApp here(QStringLiteral("Telvara"));
    ASSERT_TRUE(here.Start());
    const auto hold = here.Store().Exclusive();
    TempFolder other;
    MessageApp app(QStringLiteral("Telvara"));
    EXPECT_TRUE(app.Start());
    EXPECT_TRUE(fs::exists(other.Path() / "msgid.dat"));
}

TEST_F(StartUp, TheWaitShowsTheBusyCursorAndPutsTheCursorBackWhenItEnds)
{
    lock_wait::SetTimes(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
    MessageApp app(QStringLiteral("Telvara"));
    ASSERT_TRUE(app.Start());
    std::vector<int> shapes;
    SetLockWaitReporter([&shapes](bool waiting) {
        ShowLockWait(waiting);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapes.push_back(cursor != nullptr ? cursor->shape() : -1);
    });
    {
        const ExclusiveAtAnotherDesk otherDesk;
        EXPECT_FALSE(app.Store().Shared());
    }
    EXPECT_TRUE(app.Store().Shared());
    SetLockWaitReporter(ShowLockWait);
    lock_wait::Reset();

    EXPECT_EQ(shapes, (std::vector<int>{Qt::WaitCursor, -1}));
}

TEST(LocalLocksBox, NamesTheMountItsOptionAndWhatToChange)
{
    const std::string text = LocalLocksText(LocalOnlyLocks{"cifs", "/srv/office share", "nobrl"});
    EXPECT_EQ(text,
              "The data folder is on the network share mounted at \"/srv/office share\" (cifs) with the "
              "option nobrl, which keeps Telvara's locks on this computer: copies of Telvara on other "
              "computers cannot see them, and their work could mix with this one's.\n\n"
              "Ask for the share to be mounted without nobrl. Until then, use the folder from this "
              "computer only.");
}

TEST(StopBox, GivesCodeFileAndTheSystemsDescriptionModalOverEverything)
{
    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    ShowStopBox(StopReport{13, "user.dat", "Permission denied"});

    ASSERT_TRUE(box->seen);
    EXPECT_TRUE(box->text.contains("13"));
    EXPECT_TRUE(box->text.contains("user.dat"));
    EXPECT_TRUE(box->text.contains("Permission denied"));
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_FALSE(box->ownerModalOnly);
}

}  // namespace
}  // namespace telvara
