#include "data_store.h"
#include "datastore_test_util.h"
#include "folder_lock.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Filled;
using test::ReadFileBytes;
using test::RunStopping;
using test::WriteFileBytes;

// Someone else's private file, outside the shared folder, that a link in the folder points to.
const Bytes kOutside = Filled(300, 0x5A);

// What a member of the group plants in the folder under a file's name.
enum class Plant { LinkToOutsideFile, DanglingLink, Fifo, Device };

struct Planted {
    Plant plant;
    const char* what;  // how the stop message names it
};

const std::vector<Planted> kPlants{
    {Plant::LinkToOutsideFile, "is a symbolic link"},
    {Plant::DanglingLink, "is a symbolic link"},
    {Plant::Fifo, "is a FIFO"},
    {Plant::Device, "is a device"},
};

void PrintTo(const Planted& p, std::ostream* out)
{
    static constexpr const char* kNames[] = {"LinkToOutsideFile", "DanglingLink", "Fifo", "Device"};
    *out << kNames[static_cast<int>(p.plant)];
}

class PlantedFileTest : public ::testing::Test {
protected:
    // The outside file lies in a folder of its own, beside the shared one.
    fs::path OutsideFile() const { return outside_.Path() / "private.dat"; }
    fs::path MissingOutsideFile() const { return outside_.Path() / "made-by-telvara.dat"; }

    // Plants the thing under the name; false when this machine cannot make it (a device
    // node needs the right to make one).
    bool PlantAt(Plant plant, const std::string& name)
    {
        switch (plant) {
        case Plant::LinkToOutsideFile: fs::create_symlink(OutsideFile(), name); return true;
        case Plant::DanglingLink: fs::create_symlink(MissingOutsideFile(), name); return true;
        case Plant::Fifo: return ::mkfifo(name.c_str(), 0666) == 0;
        case Plant::Device: return ::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        }
        return false;
    }

    // Nothing outside the folder was written, emptied or made.
    void ExpectOutsideUntouched() const
    {
        EXPECT_EQ(ReadFileBytes(OutsideFile()), kOutside);
        EXPECT_FALSE(fs::exists(MissingOutsideFile()));
    }

    test::TempFolder outside_;
    test::TempFolder folder_;  // made last, so that it is the working directory
    test::StopCatcher catcher_;

    void SetUp() override { WriteFileBytes(OutsideFile(), kOutside); }
};

class PlantedDataFile : public PlantedFileTest,
                        public ::testing::WithParamInterface<std::tuple<const char*, Planted>> {};

// Start-up refuses every data file that is not a regular file, before anything is read or
// written through it, and the stop message names the file and says what it is.
TEST_P(PlantedDataFile, StopsStartUpWithTheFileNamedAndTheOutsideFileUntouched)
{
    const auto& [name, planted] = GetParam();
    if (!PlantAt(planted.plant, name)) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    DataStore store;
    const auto stop = RunStopping([&] { store.OpenAll(); });
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->code, kNotRegularFile);
    EXPECT_EQ(stop->fileName, name);
    EXPECT_NE(stop->description.find(std::string(name) + " " + planted.what), std::string::npos)
        << stop->description;
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name)) || fs::is_fifo(name) || fs::is_character_file(name))
        << "what was planted stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Files, PlantedDataFile,
                         ::testing::Combine(::testing::Values("user.dat", "message.dat", "dial.cfg", "phone.dat",
                                                              "msgid.dat"),
                                            ::testing::ValuesIn(kPlants)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param);
                             name.erase(name.find('.'), 1);
                             std::ostringstream plant;
                             PrintTo(std::get<1>(info.param), &plant);
                             return name + "_" + plant.str();
                         });

class PlantedScratchFile : public PlantedFileTest, public ::testing::WithParamInterface<Planted> {};

// A scratch file planted while the program runs is removed, not followed: the new content
// goes into a file of the folder's own, and only that file takes the target's place.
TEST_P(PlantedScratchFile, IsReplacedByAFileOfItsOwnAndTheOutsideFileIsUntouched)
{
    struct Scratch {
        RecordFile DataStore::*target;
        RecordFile DataStore::*scratch;
        Bytes content;
    };
    for (const Scratch& s : {Scratch{&DataStore::messageFile, &DataStore::tempMessageFile,
                                     Filled(2 * MessageRecord::kSize, 0x33)},
                             Scratch{&DataStore::dialFile, &DataStore::dialScratchFile, Filled(DialConfig::kSize, 0x44)}}) {
        DataStore store;
        store.OpenAll();
        const std::string scratchName = (store.*s.scratch).Name();
        SCOPED_TRACE(scratchName);
        if (!PlantAt(GetParam().plant, scratchName)) {
            GTEST_SKIP() << "cannot make a device node here";
        }
        ReplaceAtomically(store.*s.target, store.*s.scratch, [&](RecordFile& scratch) {
            scratch.WriteRecords(s.content);
            IoCheck();
        });
        const std::string targetName = (store.*s.target).Name();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(targetName)));
        EXPECT_EQ(ReadFileBytes(targetName), s.content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratchName)));
        ExpectOutsideUntouched();
    }
}

// Left over from a run that stopped: start-up removes the planted name like any leftover.
TEST_P(PlantedScratchFile, LeftAtStartIsRemovedWithoutTouchingWhatItPointsTo)
{
    for (const char* name : {"tempmess.dat", "dial.tmp"}) {
        if (!PlantAt(GetParam().plant, name)) {
            GTEST_SKIP() << "cannot make a device node here";
        }
    }
    DataStore store;
    store.OpenAll();
    EXPECT_FALSE(fs::exists(fs::symlink_status("tempmess.dat")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("dial.tmp")));
    ExpectOutsideUntouched();
}

std::string PlantName(const ::testing::TestParamInfo<Planted>& info)
{
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedScratchFile, ::testing::ValuesIn(kPlants), PlantName);

// A data file opened again by name while the program runs (a reader going back to the
// first message, the counter read before a message is numbered) refuses a link that was
// planted in its place after start-up.
TEST_F(PlantedFileTest, AReopenByNameRefusesALinkPlantedAfterStartUp)
{
    DataStore store;
    store.OpenAll();
    for (RecordFile* file : {&store.messageFile, &store.idFile}) {
        SCOPED_TRACE(file->Name());
        fs::remove(file->Name());
        fs::create_symlink(OutsideFile(), file->Name());
        EXPECT_STOPS(
            {
                file->Open();
                IoCheck();
            },
            kNotRegularFile, file->Name());
        EXPECT_FALSE(file->IsOpen());
    }
    ExpectOutsideUntouched();
}

// The folder itself may be reached through a link; only the files in it may not be links.
TEST_F(PlantedFileTest, AFolderReachedThroughALinkWorksAsAnyOther)
{
    fs::create_directory("real");
    fs::create_directory_symlink(folder_.Path() / "real", "linked");
    fs::current_path("linked");
    {
        DataStore store;
        store.OpenAll();
        store.userFile.Write(UserRecord{});
        IoCheck();
    }
    fs::current_path(folder_.Path());
    EXPECT_EQ(ReadFileBytes("real/user.dat"), Filled(UserRecord::kSize, 0));
    EXPECT_EQ(ReadFileBytes("real/msgid.dat"), (Bytes{0x01, 0x00}));
}

class PlantedLockFile : public PlantedFileTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedLockFile, StopsWithoutCreatingOrWritingWhatItPointsTo)
{
    if (!PlantAt(GetParam().plant, FolderLock::kFileName)) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    FolderLock lock;
    const auto stop = RunStopping([&] { lock.TakeRunGuard(); });
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->code, kNotRegularFile);
    EXPECT_EQ(stop->fileName, FolderLock::kFileName);
    EXPECT_NE(stop->description.find(std::string(FolderLock::kFileName) + " " + GetParam().what), std::string::npos)
        << stop->description;
    ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedLockFile, ::testing::ValuesIn(kPlants), PlantName);

}  // namespace
}  // namespace telvara
