/*
 * Fills a temporary folder with a user.dat and a message.dat, opens a DataStore on them and times
 * dialog commands one by one. Opening the selection window is timed for four user counts; just the
 * run with 5000 users goes on through OK, Next, Previous and Delete. The ids given to the target
 * user in WriteMessages decide which message main expects, so the two must change together.
 */
#include "data_store.h"
#include "file_bytes.h"
#include "message_reader_dialog.h"
#include "records.h"
#include "temp_folder.h"
#include "user_pick_dialog.h"

#include <QApplication>
#include <QListWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

// Times each reading step on full files: a message.dat holding every id there is and a
// user.dat of thousands of users. Not a test: it prints what it measured.
namespace {

using telvara::DataStore;
using telvara::MessageReaderDialog;
using telvara::MessageRecord;
using telvara::ReaderState;
using telvara::UserPickDialog;
using telvara::UserRecord;

// Ids from 2 to the largest signed 16-bit value make 32767 - 2 + 1 = 32766 records.
constexpr std::int16_t kFirstId = 2;
constexpr std::int16_t kLastId = 32767;
const std::string kTarget = "Target User";

// Runs the step once on a clock that cannot jump when the system time is set.
double Milliseconds(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The target user comes last, so a scan from the front passes every other record. A last read id
// of 16001 leaves messages 32766 and 32767 unread.
void WriteUsers(int users)
{
    telvara::test::Bytes bytes;
    UserRecord user;
    for (int i = 0; i < users; ++i) {
        user.SetName(i == users - 1 ? kTarget : "User " + std::to_string(i));
        user.SetLastReadId(i == users - 1 ? 16001 : 1);
        bytes.insert(bytes.end(), user.Bytes().begin(), user.Bytes().end());
    }
    telvara::test::WriteFileBytes("user.dat", bytes);
}

// Every id handed out; the target user's messages stand at the start, the middle and the end.
void WriteMessages(int users)
{
    telvara::test::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(kLastId - kFirstId + 1) * MessageRecord::kSize);
    MessageRecord message;
    // The counter is an int because a 16-bit one could never pass 32767, and the loop would not
    // end.
    for (int id = kFirstId; id <= kLastId; ++id) {
        const bool target = id == 3 || id == 16000 || id == 16001 || id >= 32766;
        // The remainder stays within the ordinary users: with 5000 of them, id 4998 gives "User
        // 4998", the last before the target, and id 4999 gives "User 0".
        message.SetForUser(target ? kTarget : "User " + std::to_string(id % (users - 1)));
        message.SetCallerName(id == 32765 ? "Unique Caller" : "Caller " + std::to_string(id % 100));
        message.SetPhone("555-0100");
        message.SetText("A message of a full file.");
        message.SetPostedBy("Kim");
        message.SetTime("9:05 AM");
        message.SetDate("03/07/2026");
        message.SetMessageId(static_cast<std::int16_t>(id));
        bytes.insert(bytes.end(), message.Bytes().begin(), message.Bytes().end());
    }
    telvara::test::WriteFileBytes("message.dat", bytes);
}

void Report(const char* step, double ms)
{
    std::printf("%-58s %9.1f ms\n", step, ms);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    for (const int users : {2500, 5000, 10000, 20000}) {
        // Declared before the store, so the store is destroyed first and the folder is removed
        // after it.
        telvara::test::TempFolder folder;
        WriteUsers(users);
        WriteMessages(users);
        DataStore store;
        store.OpenAll();
        UserPickDialog* pick = nullptr;
        Report(("selection window with " + std::to_string(users) + " users listed").c_str(),
               Milliseconds([&] { pick = telvara::ui::OpenDialog<UserPickDialog>(store); }));
        if (users != 5000) {
            delete pick;
            continue;
        }
        auto* list = pick->findChild<QListWidget*>();
        list->setCurrentRow(users - 1);
        MessageReaderDialog* reader = nullptr;
        Report("OK: user.dat scan, reader opens on an unread message at the end",
               Milliseconds([&] { pick->Command(UserPickDialog::kIdOk); }));
        // Command hands back no window, so the reader it opened is looked up among the visible
        // top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<MessageReaderDialog*>(top); found != nullptr && found->isVisible()) {
                reader = found;
            }
        }
        // The target's first id above 16001 is 32766; on another message the Next and Previous
        // figures would measure something else.
        if (reader == nullptr || reader->MessageOnShow() != 32766) {
            std::printf("the reader did not open on message 32766\n");
            return 1;
        }
        Report("Next from the second last record", Milliseconds([&] { reader->Command(MessageReaderDialog::kIdNext); }));
        Report("Previous from the last record", Milliseconds([&] { reader->Command(MessageReaderDialog::kIdPrevious); }));
        // With 15999 as the last read id the reader opens on 16000, near the middle of the file.
        auto* middle = telvara::ui::OpenDialog<MessageReaderDialog>(store, ReaderState{kTarget, 15999, "", false});
        Report("Delete in the middle: compaction of 32,765 kept records",
               Milliseconds([&] { middle->Command(MessageReaderDialog::kIdDelete); }));
        std::printf("  message.dat now holds %d records, reader shows id %d\n", store.messageFile.Size(),
                    middle->MessageOnShow().value_or(0));
        delete middle;
        delete reader;
        delete pick;
    }
    return 0;
}
