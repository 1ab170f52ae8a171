// A stop at any file operation of OK, then the highest message read and deleted and another
// one taken: the new message must be unread for its user. It would count as read if the
// stop had left msgid.dat below the stored message's id and the next OK reused that id.

#include "dialog_driver.h"
#include "io_error.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::Bytes;
using test::CounterFile;
using test::ExpectedMessage;
using test::MessageFor;
using test::ReadingOffice;

constexpr std::int16_t kStoredId = 4;

ReadingOffice::Files Files()
{
    return {.users = {{"Ann", 1}}, .messages = {MessageFor("Ann", kStoredId)}, .counter = CounterFile(kStoredId)};
}

std::int16_t Int16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::int16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

std::vector<std::int16_t> StoredIds(const Bytes& messages)
{
    std::vector<std::int16_t> ids;
    for (std::size_t at = 0; at + MessageRecord::kSize <= messages.size(); at += MessageRecord::kSize) {
        ids.push_back(Int16At(messages, at + MessageRecord::kMessageIdAt));
    }
    return ids;
}

// Message Entry for Ann with the caller typed; true when it stored and closed.
bool TakeMessage(DataStore& store)
{
    test::EntryWindow entry(store, test::FixedClock(test::kOpening));
    if (test::FocusOn(*entry, MessageEntryDialog::kIdCallerName) == nullptr) {
        return false;
    }
    test::TypeIntoFocus("Dana Cole");
    test::EveryBoxAnswered boxes;
    test::Click(*entry, ui::kIdOk);
    return !entry.StillOpen();
}

// The folder as the next start finds it: Ann reads all her messages, deletes the last one
// she read (the highest), and another message is taken for her. It must be unread: above
// her LastReadId, and shown when she opens her messages.
void ReadDeleteHighestAndTakeAnother(const ReadingOffice& office, const std::string& when)
{
    SCOPED_TRACE(when);
    DataStore store;
    ASSERT_TRUE(store.OpenAll());
    const std::vector<std::int16_t> before = StoredIds(office.Messages());
    ASSERT_FALSE(before.empty());
    {
        MessageReaderDialog* reader = ui::OpenDialog<MessageReaderDialog>(store, ReaderState{"Ann", 1, "", false});
        ASSERT_NE(reader, nullptr);
        for (std::size_t shown = 1; shown < before.size(); ++shown) {
            test::EveryBoxAnswered boxes;
            test::PressIn(*reader, MessageReaderDialog::kIdNext);
        }
        ASSERT_EQ(Int16At(office.Users(), UserRecord::kLastReadIdAt), before.back()) << "Ann read up to the highest";
        test::EveryBoxAnswered boxes;
        test::PressIn(*reader, MessageReaderDialog::kIdDelete);
        test::CloseAllDialogs();
    }
    ASSERT_EQ(StoredIds(office.Messages()), std::vector<std::int16_t>(before.begin(), before.end() - 1));

    ASSERT_TRUE(TakeMessage(store));
    const std::vector<std::int16_t> after = StoredIds(office.Messages());
    ASSERT_EQ(after.size(), before.size());
    const std::int16_t taken = after.back();
    const std::int16_t lastRead = Int16At(office.Users(), UserRecord::kLastReadIdAt);
    EXPECT_GT(taken, lastRead) << "the new message counts as read: its id " << taken << " was handed out before";
    EXPECT_GE(Int16At(office.Counter(), 0), taken);

    test::PickWindow pick(store);
    pick.Choose(0);
    // A box here says there is nothing new for Ann: answered, and the reader is missing.
    test::EveryBoxAnswered boxes;
    MessageReaderDialog* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr) << "Ann's reader did not open on her new message";
    EXPECT_EQ(test::ShownBy(*reader).callerName, "Dana Cole");
    test::CloseAllDialogs();
    store.CloseAll();
}

using CounterAfterStop = test::ReaderTest;

// OK pressed in Message Entry for Ann with the caller typed, the n-th file operation of OK
// failing (none for 0); true when the program stopped. Counts OK's operations.
bool PressOkFailingAt(DataStore& store, long n, long& operations)
{
    test::EntryWindow entry(store, test::FixedClock(test::kOpening));
    if (test::FocusOn(*entry, MessageEntryDialog::kIdCallerName) == nullptr) {
        ADD_FAILURE() << "no focus on the caller box";
        return false;
    }
    test::TypeIntoFocus("Dana Cole");
    if (n > 0) {
        fault::FailOperation(n, EIO);
    } else {
        fault::Clear();
    }
    bool stopped = false;
    try {
        // A plain call, so that the stop unwinds through the handler alone.
        entry->Command(ui::kIdOk);
    } catch (const test::Stopped&) {
        stopped = true;
    }
    operations = fault::OperationsRun();
    fault::Clear();
    TakeIoError();
    return stopped;
}

// Through the failure seam: OK's n-th file operation fails and the program stops there.
TEST_F(CounterAfterStop, AtEveryFileOperationOfOkTheNextMessageAfterDeletingTheHighestIsUnread)
{
    long operations = 0;
    {
        ReadingOffice office(Files());
        ASSERT_FALSE(PressOkFailingAt(office.Store(), 0, operations));
        ASSERT_EQ(StoredIds(office.Messages()), (std::vector<std::int16_t>{kStoredId, kStoredId + 1}));
    }
    ASSERT_GT(operations, 0);
    for (long n = 1; n <= operations; ++n) {
        ReadingOffice office(Files());
        long ran = 0;
        EXPECT_TRUE(PressOkFailingAt(office.Store(), n, ran)) << "operation " << n << " of OK is not checked";
        // The stopped store is left as the stop left it; the next start is a store of its own.
        ReadDeleteHighestAndTakeAnother(office, "stopped at operation " + std::to_string(n));
    }
}

// A real kill of another process at each file operation of its OK, with nothing of that
// operation done.
TEST_F(CounterAfterStop, AKillAtEveryFileOperationOfOkLeavesNoIdToBeHandedOutAgain)
{
    int kills = 0;
    bool completed = false;
    for (long n = 1; n <= 200 && !completed; ++n) {
        ReadingOffice office(Files());
        office.Store().CloseAll();
        QProcess desk;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TELVARA_KILL_AT_OPERATION"), QString::number(n));
        desk.setProcessEnvironment(environment);
        desk.start(QString::fromLocal8Bit(ENTRY_OK_DRIVER), {QString::fromStdString(office.Path().string())});
        ASSERT_TRUE(desk.waitForFinished(120'000));
        if (desk.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(desk.exitCode(), 0) << "OK did not store without a kill";
            completed = true;
        } else {
            ++kills;
        }
        ReadDeleteHighestAndTakeAnother(office, "killed at operation " + std::to_string(n));
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(kills, 3) << "the kills did not reach OK's file operations";
}

}  // namespace
}  // namespace telvara
