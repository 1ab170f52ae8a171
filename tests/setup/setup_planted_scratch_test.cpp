#include "setup_test_support.h"

#include "stop_catcher.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Click;
using test::DialBytes;
using test::ReadFileBytes;
using test::SetupFixture;
using test::Settle;
using test::UserBytes;
using test::WriteFileBytes;

// Another member of the group links dial.tmp to a private file of someone else's while the
// settings dialog is open: OK writes dial.cfg through a file of its own, never the link.
TEST(SetupPlantedScratch, OkWithDialTmpPlantedAsALinkLeavesTheLinkedFileUntouched)
{
    test::StopCatcher stops;
    test::TempFolder outside;
    const fs::path privateFile = outside.Path() / "private.cfg";
    const Bytes privateBytes(100, 0x6B);
    WriteFileBytes(privateFile, privateBytes);

    SetupFixture f(UserBytes("Ann", 4), DialBytes("COM1", "2400", "ATM1DT"));
    SetupDialog* d = f.Open();
    fs::create_symlink(privateFile, f.File("dial.tmp"));

    Click(*d, SetupDialog::kIdOk);
    Settle();

    EXPECT_TRUE(f.dialog.isNull());
    EXPECT_EQ(ReadFileBytes(privateFile), privateBytes);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.File("dial.cfg"))));
    EXPECT_EQ(f.Dial(), DialBytes("COM1", "2400", "ATM1DT"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.File("dial.tmp"))));
}

}  // namespace
}  // namespace telvara
