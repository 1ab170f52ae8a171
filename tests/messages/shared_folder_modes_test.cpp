// Two users of one group working on one folder with a umask of 022, each in processes of
// their own: every file keeps the access that the folder gives its group, whoever created
// or replaced it last, so that the other user's next message, deletion or renumbering works.
// The users and their group are made for the test, which needs root for that.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "temp_folder.h"

namespace telvara {
namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

class TwoUsersOfOneGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making two users of one group needs root; run the suite as root (CI does)";
        }
        const std::string id = std::to_string(::getpid());
        group_ = "tvshare" + id;
        users_ = {"tvann" + id, "tvbob" + id};
        ASSERT_EQ(Shell("groupadd " + group_), 0);
        made_ = true;
        for (const std::string& user : users_) {
            // Each user's own group is "users"; the folder's group is a second group of theirs.
            ASSERT_EQ(Shell("useradd -M -N -d /nonexistent -s /usr/sbin/nologin -g users -G " + group_ + " " + user), 0);
        }
        const group* shared = ::getgrnam(group_.c_str());
        ASSERT_NE(shared, nullptr);
        gid_ = shared->gr_gid;
        // Only the office is the group's; the folder above it can only be passed through.
        fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        office_ = folder_.Path() / "office";
        fs::create_directory(office_);
        ASSERT_EQ(::chown(office_.c_str(), 0, gid_), 0);
        ASSERT_EQ(::chmod(office_.c_str(), 0770), 0);
        // The drivers run as the made-up users, who may not reach the build tree (a clone
        // in /root, mode 700): they run from copies beside the office.
        const fs::path bin = folder_.Path() / "bin";
        fs::create_directory(bin);
        for (const char* driver : {ENTRY_OK_DRIVER, FOLDER_WORK_DRIVER}) {
            const fs::path copy = bin / fs::path(driver).filename();
            fs::copy_file(driver, copy);
            fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
            drivers_.push_back(copy.string());
        }
        fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        if (As(0, {"/usr/bin/test", "-x", drivers_[0]}) != 0) {
            GTEST_SKIP() << "the made-up users cannot reach the test's folder " << folder_.Path()
                         << ": a folder above it is closed to other users; point TMPDIR at a folder "
                            "they may pass through";
        }
    }

    void TearDown() override
    {
        for (const std::string& user : users_) {
            Shell("userdel " + user);
        }
        if (made_) {
            Shell("groupdel " + group_);
        }
    }

    // Runs the program as the user, with a umask of 022: its exit status, or -1 when it
    // did not exit normally.
    int As(int user, const std::vector<std::string>& command)
    {
        const passwd* account = ::getpwnam(users_[static_cast<std::size_t>(user)].c_str());
        if (account == nullptr) {
            ADD_FAILURE() << "no user " << users_[static_cast<std::size_t>(user)];
            return -1;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t groups[] = {gid_};
            if (::setgroups(1, groups) != 0 || ::setgid(account->pw_gid) != 0 || ::setuid(account->pw_uid) != 0) {
                ::_exit(120);
            }
            ::umask(022);
            ::setenv("HOME", "/tmp", 1);
            ::setenv("XDG_CONFIG_HOME", (office_.parent_path() / ("config-" + std::to_string(user))).c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv;
            for (const std::string& word : command) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(121);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int TakeMessage(int user) { return As(user, {drivers_[0], office_.string()}); }
    int Work(int user, std::vector<std::string> steps)
    {
        steps.insert(steps.begin(), {drivers_[1], office_.string()});
        return As(user, steps);
    }

    // Every file of the office that is there, each of which the whole group must be able
    // to read and write.
    void ExpectEveryFileShared(const std::string& when)
    {
        for (const auto& entry : fs::directory_iterator(office_)) {
            struct stat file {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &file), 0);
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(S_ISREG(file.st_mode)) << name;
            EXPECT_EQ(file.st_mode & 0060, 0060u) << when << ": " << name << " is " << std::oct << (file.st_mode & 07777);
            EXPECT_EQ(file.st_gid, gid_) << when << ": " << name << " is not the group's";
        }
    }

    test::TempFolder folder_;
    fs::path office_;
    std::string group_;
    std::vector<std::string> users_;
    gid_t gid_ = 0;
    bool made_ = false;
    std::vector<std::string> drivers_;  // Message Entry's OK and the folder's other work, runnable by the users
};

TEST_F(TwoUsersOfOneGroup, EachWorksAfterTheOtherCreatedAndReplacedEveryFile)
{
    // Ann starts the folder, takes messages, deletes one, sets the modem and renumbers:
    // every file is made or replaced by her.
    ASSERT_EQ(Work(0, {"user:Ann"}), 0);
    ExpectEveryFileShared("after Ann's first start");
    ASSERT_EQ(TakeMessage(0), 0);
    ASSERT_EQ(TakeMessage(0), 0);
    ASSERT_EQ(Work(0, {"delete", "dial", "renumber"}), 0);
    ExpectEveryFileShared("after Ann's deletion, settings and renumbering");

    // Bob works on every one of her files, and she on his.
    EXPECT_EQ(TakeMessage(1), 0) << "Bob cannot store a message";
    EXPECT_EQ(Work(1, {"user:Bob", "delete", "dial", "renumber"}), 0);
    ExpectEveryFileShared("after Bob's");
    EXPECT_EQ(TakeMessage(0), 0) << "Ann cannot store a message";
    EXPECT_EQ(Work(0, {"delete"}), 0);
    ExpectEveryFileShared("at the end");
    EXPECT_TRUE(fs::exists(office_ / "renumber.dat"));
}

// A file whose mode the office chose stays so when it is replaced, whoever replaces it.
TEST_F(TwoUsersOfOneGroup, AReplacedFileKeepsTheModeAndGroupOfTheFileItReplaces)
{
    ASSERT_EQ(Work(0, {"user:Ann", "dial"}), 0);
    ASSERT_EQ(::chmod((office_ / "dial.cfg").c_str(), 0664), 0);
    ASSERT_EQ(Work(1, {"dial"}), 0);
    struct stat dial {};
    ASSERT_EQ(::stat((office_ / "dial.cfg").c_str(), &dial), 0);
    EXPECT_EQ(dial.st_mode & 07777, 0664u);
    EXPECT_EQ(dial.st_gid, gid_);
    const passwd* bob = ::getpwnam(users_[1].c_str());
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(dial.st_uid, bob->pw_uid) << "the replacement is Bob's file";
}

}  // namespace
}  // namespace telvara
