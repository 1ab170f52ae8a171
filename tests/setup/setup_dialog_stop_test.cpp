#include "setup_test_support.h"

#include "io_error.h"
#include "stop_catcher.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ControlOf;
using test::DialBytes;
using test::ReadFileBytes;
using test::SetupFixture;
using test::StopCatcher;
using test::Stopped;
using test::UserBytes;
using test::WriteFileBytes;

const Bytes kOldDial = DialBytes("COM1", "9600", "ATM1DT9,");
const Bytes kNewDial = DialBytes("COM2", "19200", "ATDP");

// Opens the dialog over the old settings and puts the new ones into its controls.
SetupDialog* OpenWithNewSettings(SetupFixture& f)
{
    SetupDialog* d = f.Open();
    ControlOf<QComboBox>(*d, SetupDialog::kIdPort)->setCurrentIndex(1);
    ControlOf<QComboBox>(*d, SetupDialog::kIdBaudRate)->setCurrentIndex(3);
    ControlOf<QLineEdit>(*d, SetupDialog::kIdDialPrefix)->setText("ATDP");
    return d;
}

// The file operations a clean OK runs, counted through the fault seam.
long OperationsOfCleanOk()
{
    SetupFixture f(UserBytes("Ann", 3), kOldDial);
    SetupDialog* d = OpenWithNewSettings(f);
    StopCatcher catcher;
    fault::Clear();
    d->Command(SetupDialog::kIdOk);
    const long operations = fault::OperationsRun();
    EXPECT_EQ(f.Dial(), kNewDial);
    return operations;
}

TEST(SetupDialogOkStop, DialCfgHoldsTheOldOrTheNewRecordWhereverTheProgramStops)
{
    const long operations = OperationsOfCleanOk();
    ASSERT_GT(operations, 0);

    bool scratchEverLeftBehind = false;
    bool oldSeen = false;
    bool newSeen = false;
    for (long k = 1; k <= operations; ++k) {
        SCOPED_TRACE("failing file operation " + std::to_string(k) + " of " + std::to_string(operations));
        SetupFixture f(UserBytes("Ann", 3), kOldDial);
        SetupDialog* d = OpenWithNewSettings(f);
        {
            StopCatcher catcher;
            fault::FailOperation(k, EIO);
            bool stopped = false;
            try {
                d->Command(SetupDialog::kIdOk);
            } catch (const Stopped& stop) {
                stopped = true;
                EXPECT_EQ(stop.code, EIO);
            }
            // Every file operation of OK is checked, so each failure must stop the program.
            EXPECT_TRUE(stopped);
        }

        const Bytes atStop = ReadFileBytes(f.File("dial.cfg"));
        EXPECT_TRUE(atStop == kOldDial || atStop == kNewDial) << "dial.cfg holds " << atStop.size() << " bytes";
        oldSeen = oldSeen || atStop == kOldDial;
        newSeen = newSeen || atStop == kNewDial;
        EXPECT_EQ(f.Users(), UserBytes("Ann", 3));
        scratchEverLeftBehind = scratchEverLeftBehind || fs::exists(f.File("dial.tmp"));

        // The next start-up clears the scratch file away and finds dial.cfg as the stop left it.
        StopCatcher catcher;
        DataStore restarted;
        restarted.OpenAll();
        EXPECT_FALSE(fs::exists(f.File("dial.tmp")));
        EXPECT_EQ(ReadFileBytes(f.File("dial.cfg")), atStop);
        DialConfig read;
        restarted.dialFile.Read(read);
        EXPECT_EQ(TakeIoError(), 0);
        EXPECT_EQ(Bytes(read.Bytes().begin(), read.Bytes().end()), atStop);
    }
    // Otherwise the loop above would not have tried the moments that matter.
    EXPECT_TRUE(scratchEverLeftBehind);
    EXPECT_TRUE(oldSeen);
    EXPECT_TRUE(newSeen);
}

TEST(SetupDialogOkStop, StartUpRemovesALeftoverScratchFileAndKeepsDialCfg)
{
    test::TempFolder folder;
    WriteFileBytes(folder.Path() / "dial.cfg", kOldDial);
    WriteFileBytes(folder.Path() / "dial.tmp", kNewDial);

    DataStore store;
    store.OpenAll();

    EXPECT_FALSE(fs::exists(folder.Path() / "dial.tmp"));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "dial.cfg"), kOldDial);
}

}  // namespace
}  // namespace telvara
