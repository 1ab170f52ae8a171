#include "dialog_driver.h"
#include "io_error.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::CounterFile;
using test::EntryWindow;
using test::FixedClock;
using test::kOpening;
using test::MessageFor;
using test::MessageRecords;
using test::PickWindow;
using test::PressIn;
using test::ReadFileBytes;
using test::ReadingOffice;
using test::ShownBy;
using test::ShownFor;
using test::Stopped;
using test::TempFolder;
using test::WriteFileBytes;
using R = MessageReaderDialog;

// Someone's private file outside the shared folder, that another member of the group links
// a name of the folder to while Telvara runs.
class PlantedLink : public test::ReaderTest {
protected:
    void SetUp() override { WriteFileBytes(PrivateFile(), kPrivate); }
    fs::path PrivateFile() const { return outside_.Path() / "private.txt"; }
    void PlantLink(const fs::path& name) const
    {
        fs::remove(name);
        fs::create_symlink(PrivateFile(), name);
    }
    void ExpectPrivateFileUntouched() const { EXPECT_EQ(ReadFileBytes(PrivateFile()), kPrivate); }

    const Bytes kPrivate = Bytes(700, 0x3C);
    TempFolder outside_;
};

// Delete fills tempmess.dat and renames it over message.dat; planted as a link after
// start-up, it is removed and made anew, so the link's target is neither emptied, filled
// nor put in message.dat's place.
TEST_F(PlantedLink, DeleteWithTempmessPlantedAsALinkLeavesTheLinkedFileUntouched)
{
    const auto ann2 = MessageFor("Ann", 2);
    auto ann3 = MessageFor("Ann", 3);
    ReadingOffice office({.users = {{"Ann"}}, .messages = {ann2, ann3}, .counter = CounterFile(3)});
    PickWindow pick(office.Store());
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->MessageOnShow(), 2);
    PlantLink(office.Path() / "tempmess.dat");

    PressIn(*reader, R::kIdDelete);

    ExpectPrivateFileUntouched();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(office.Path() / "message.dat")));
    ann3.reserved = 0;
    EXPECT_EQ(office.Messages(), MessageRecords({ann3}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(office.Path() / "tempmess.dat")));
    EXPECT_EQ(ShownBy(*reader), ShownFor(ann3));
}

// message.dat replaced by a link after start-up: a reader opening it again by name is
// refused instead of reading the private file as messages (its calls are unchecked, so the
// refusal stops the program at the next checked call), and Message Entry's OK, which once
// appended its message to whatever file the reader had opened, writes nothing through it.
TEST_F(PlantedLink, MessageDatReplacedByALinkIsNeverWrittenThrough)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}, .counter = CounterFile(2)});
    PlantLink(office.Path() / "message.dat");
    // The reader's opening is the first hold after the plant: its fresh view opens
    // message.dat again by name and refuses the link before anything is read or written.
    try {
        test::EveryBoxAnswered boxes;
        PickWindow pick(office.Store());
        pick.ReadByName();
        ADD_FAILURE() << "the reader read through a link";
    } catch (const Stopped& stop) {
        EXPECT_EQ(stop.code, kNotRegularFile);
        EXPECT_EQ(stop.fileName, "message.dat");
        EXPECT_NE(stop.description.find("message.dat is a symbolic link"), std::string::npos) << stop.description;
    }
    TakeIoError();
    ExpectPrivateFileUntouched();
    EXPECT_TRUE(fs::is_symlink(office.Path() / "message.dat"));
}

// OK reads msgid.dat again by name before it numbers the message: a link there stops the
// program before anything is written, to message.dat or the private file.
TEST_F(PlantedLink, MessageEntryOkWithMsgidPlantedAsALinkStopsBeforeWritingAnything)
{
    ReadingOffice office({.users = {{"Ann"}}, .messages = {MessageFor("Ann", 2)}, .counter = CounterFile(2)});
    const Bytes messages = office.Messages();
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    PlantLink(office.Path() / "msgid.dat");

    try {
        entry->Command(ui::kIdOk);
        ADD_FAILURE() << "OK went through the link";
    } catch (const Stopped& stop) {
        EXPECT_EQ(stop.code, kNotRegularFile);
        EXPECT_EQ(stop.fileName, "msgid.dat");
    }
    TakeIoError();
    ExpectPrivateFileUntouched();
    EXPECT_EQ(office.Messages(), messages);
}

}  // namespace
}  // namespace telvara
