#include "another_desk.h"
#include "data_store.h"
#include "dialog_driver.h"
#include "file_bytes.h"
#include "folder_lock.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"
#include "records.h"
#include "setup_dialog.h"
#include "temp_folder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace telvara {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Concat;
using test::ExclusiveAtAnotherDesk;
using test::Int16Field;
using test::ReadFileBytes;
using test::TempFolder;
using test::TextField;

// A desk: the driver started in the folder with its command, its output collected.
class Desk {
public:
    Desk(const fs::path& folder, const QStringList& command)
    {
        process_.setWorkingDirectory(QString::fromStdString(folder.string()));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(DESK_DRIVER), command);
        EXPECT_TRUE(process_.waitForStarted()) << "desk " << command.join(' ').toStdString();
    }
    // Waits for the end and gives the lines the desk wrote.
    QStringList Finish()
    {
        EXPECT_TRUE(process_.waitForFinished(-1));
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0);
        return Lines();
    }
    // Kills the desk and gives the lines it wrote before it died.
    QStringList Kill()
    {
        process_.kill();
        process_.waitForFinished(-1);
        return Lines();
    }

private:
    QStringList Lines()
    {
        output_ += QString::fromLatin1(process_.readAllStandardOutput());
        return output_.split('\n', Qt::SkipEmptyParts);
    }
    QProcess process_;
    QString output_;
};

// What the desks' lines say was done.
std::vector<std::string> After(const QStringList& lines, const QString& verb)
{
    std::vector<std::string> found;
    for (const QString& line : lines) {
        if (line.startsWith(verb + ' ')) {
            found.push_back(line.mid(verb.size() + 1).toStdString());
        }
    }
    return found;
}

std::vector<MessageRecord> MessagesIn(const Bytes& file)
{
    EXPECT_EQ(file.size() % MessageRecord::kSize, 0U) << "a partial record";
    std::vector<MessageRecord> records(file.size() / MessageRecord::kSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(i * MessageRecord::kSize), MessageRecord::kSize,
                    records[i].Bytes().begin());
    }
    return records;
}

// The record OK writes for Ann from the caller under the id, with the time and date it
// stamped (the clock is the desk's own).
Bytes Expected(const MessageRecord& stored, const std::string& caller)
{
    test::ExpectedMessage m;
    m.forUser = "Ann";
    m.callerName = caller;
    m.time = stored.Time();
    m.date = stored.Date();
    m.messageId = stored.MessageId();
    return m.Record();
}

Bytes UserRecordBytes(const std::string& name, std::int16_t lastRead)
{
    return Concat({TextField(name, UserRecord::kNameWidth), Int16Field(lastRead)});
}

// Checks message.dat against what the desks say: each kept message whole, exactly once,
// ids rising in file order, the counter at the highest id (or, where desks were killed,
// which may leave an id handed out and never used, above it by at most one per kill).
// Gives the callers in file order.
std::vector<std::string> CheckMessages(const fs::path& folder, const std::multiset<std::string>& kept, int kills = 0)
{
    const std::vector<MessageRecord> records = MessagesIn(ReadFileBytes(folder / "message.dat"));
    std::vector<std::string> callers;
    std::int16_t last = 0;
    for (const MessageRecord& record : records) {
        const std::string caller = record.CallerName();
        callers.push_back(caller);
        EXPECT_GT(record.MessageId(), last) << "ids do not rise at " << caller;
        last = record.MessageId();
        EXPECT_EQ(Bytes(record.Bytes().begin(), record.Bytes().end()), Expected(record, caller)) << caller;
    }
    EXPECT_EQ(std::multiset<std::string>(callers.begin(), callers.end()), kept);
    const Bytes counter = ReadFileBytes(folder / "msgid.dat");
    EXPECT_EQ(counter.size(), 2U);
    if (counter.size() == 2) {
        const int value = counter[0] | (counter[1] << 8);
        const int highest = std::max<std::int16_t>(last, 1);
        EXPECT_GE(value, highest) << "msgid.dat fell behind a stored id";
        EXPECT_LE(value, highest + kills);
    }
    EXPECT_FALSE(fs::exists(folder / "tempmess.dat"));
    return callers;
}

class Desks : public ::testing::Test {
protected:
    Desks() { test::WriteFileBytes(folder_.Path() / "user.dat", UserRecordBytes("Ann", 1)); }
    TempFolder folder_;
};

// Four desks take 250 messages each while a fifth deletes Ann's messages in readers and a
// sixth adds and removes users in Setup.
TEST_F(Desks, FourTakeWhileOneDeletesAndOneChangesTheUsers)
{
    constexpr int kEach = 250;
    std::vector<std::unique_ptr<Desk>> takers;
    for (int d = 1; d <= 4; ++d) {
        takers.push_back(std::make_unique<Desk>(
            folder_.Path(), QStringList{"take", QString::number(kEach), QStringLiteral("D%1").arg(d)}));
    }
    Desk deleter(folder_.Path(), {"delete", "Ann", "150"});
    Desk setup(folder_.Path(), {"users", "40", "U"});

    std::multiset<std::string> kept;
    for (auto& taker : takers) {
        const QStringList lines = taker->Finish();
        const std::vector<std::string> took = After(lines, "took");
        EXPECT_EQ(took.size(), static_cast<std::size_t>(kEach));
        kept.insert(took.begin(), took.end());
        EXPECT_EQ(lines.back(), "done");
    }
    const QStringList deleterLines = deleter.Finish();
    const std::vector<std::string> deleted = After(deleterLines, "deleted");
    EXPECT_FALSE(deleted.empty()) << "the reader never overlapped the taking";
    for (const std::string& caller : deleted) {
        const auto one = kept.find(caller);
        ASSERT_NE(one, kept.end()) << caller << " deleted but never taken, or deleted twice";
        kept.erase(one);
    }
    CheckMessages(folder_.Path(), kept);

    const QStringList setupLines = setup.Finish();
    const std::vector<std::string> added = After(setupLines, "added");
    const std::vector<std::string> removed = After(setupLines, "removed");
    ASSERT_EQ(added.size(), 40U);
    EXPECT_EQ(removed.size(), 20U);
    const Bytes users = ReadFileBytes(folder_.Path() / "user.dat");
    ASSERT_EQ(users.size(), 41U * UserRecord::kSize);
    // Ann's record: only her LastReadId changed, to an id the reader showed.
    EXPECT_EQ(Bytes(users.begin(), users.begin() + UserRecord::kNameWidth), TextField("Ann", UserRecord::kNameWidth));
    Bytes expected(users.begin(), users.begin() + UserRecord::kSize);
    for (const std::string& name : added) {
        const bool gone = std::find(removed.begin(), removed.end(), name) != removed.end();
        expected = Concat({expected, UserRecordBytes(gone ? " " : name, 1)});
    }
    EXPECT_EQ(users, expected);
}

// A desk that holds the folder past the wait in one long command: the other desk's
// commands meet the busy box, are pressed again, and every message goes in once after the
// folder is free. The driver answers each box and opens its dialogs again while refused
// openings delete them, so a dialog used after its deletion shows here (under the
// sanitizers) as a crash.
TEST_F(Desks, AHoldPastTheWaitGivesTheBusyBoxAndLosesNothing)
{
    constexpr int kCount = 40;
    Desk taker(folder_.Path(), {"slowtake", QString::number(kCount), "B"});
    QThread::msleep(1000);
    Desk holder(folder_.Path(), {"hold", "7", "-"});
    const QStringList holderLines = holder.Finish();
    EXPECT_TRUE(holderLines.contains("holding"));
    EXPECT_TRUE(holderLines.contains("released"));
    const QStringList lines = taker.Finish();
    const std::vector<std::string> took = After(lines, "took");
    ASSERT_EQ(took.size(), static_cast<std::size_t>(kCount));
    EXPECT_FALSE(After(lines, "busy").empty()) << "the taker never met the held folder: " << lines.join(' ').toStdString();
    CheckMessages(folder_.Path(), std::multiset<std::string>(took.begin(), took.end()));
}

// A desk killed at random moments while it takes messages, and started again, while two
// others go on: what every desk said it took is there once, the killed desk's message in
// flight is there whole or not at all, and the others never met a busy box (a dead desk's
// lock goes with it).
TEST_F(Desks, ADeskKilledAtRandomMomentsLosesNothingAndHoldsNobodyUp)
{
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    Desk first(folder_.Path(), {"take", "120", "A"});
    Desk second(folder_.Path(), {"take", "120", "B"});
    std::multiset<std::string> kept;
    std::map<std::string, int> reportedPerRound;
    constexpr int kRounds = 6;
    for (int round = 1; round <= kRounds; ++round) {
        const QString prefix = QStringLiteral("K%1").arg(round);
        Desk killed(folder_.Path(), {"take", "1000", prefix});
        QThread::msleep(std::uniform_int_distribution<int>(300, 1200)(random));
        const std::vector<std::string> took = After(killed.Kill(), "took");
        kept.insert(took.begin(), took.end());
        reportedPerRound[prefix.toStdString()] = static_cast<int>(took.size());
    }
    for (Desk* desk : {&first, &second}) {
        const QStringList lines = desk->Finish();
        EXPECT_FALSE(lines.contains("busy"));
        const std::vector<std::string> took = After(lines, "took");
        EXPECT_EQ(took.size(), 120U);
        kept.insert(took.begin(), took.end());
    }

    // The one message a killed desk may have stored without saying so is the next of its round.
    const std::vector<MessageRecord> records = MessagesIn(ReadFileBytes(folder_.Path() / "message.dat"));
    std::multiset<std::string> stored;
    for (const MessageRecord& record : records) {
        stored.insert(record.CallerName());
    }
    for (const auto& [prefix, reported] : reportedPerRound) {
        const std::string inFlight = prefix + "-" + std::to_string(reported + 1);
        if (stored.count(inFlight) == 1) {
            kept.insert(inFlight);
        }
    }
    CheckMessages(folder_.Path(), kept, kRounds);
}

// What anyone in the group may do to the lock file while the desks work.
struct LockFileChange {
    const char* name;
    void (*change)(const fs::path& folder);
};

class LockFileChanged : public Desks, public ::testing::WithParamInterface<LockFileChange> {};

// Four desks take messages while the lock file is removed, replaced or renamed again and
// again, and a desk started in the middle makes a lock file of its own: every message each
// desk said it took is there exactly once, under an id of its own.
TEST_P(LockFileChanged, WhileFourDesksTakeMessagesNothingIsLost)
{
    constexpr int kEach = 150;
    std::vector<std::unique_ptr<Desk>> takers;
    for (int d = 1; d <= 3; ++d) {
        takers.push_back(std::make_unique<Desk>(
            folder_.Path(), QStringList{"take", QString::number(kEach), QStringLiteral("D%1").arg(d)}));
    }
    for (int round = 0; round < 40; ++round) {
        GetParam().change(folder_.Path());
        if (round == 10) {
            takers.push_back(std::make_unique<Desk>(folder_.Path(), QStringList{"take", QString::number(kEach), "D4"}));
        }
        QThread::msleep(15);
    }
    std::multiset<std::string> kept;
    for (auto& taker : takers) {
        const QStringList lines = taker->Finish();
        const std::vector<std::string> took = After(lines, "took");
        EXPECT_EQ(took.size(), static_cast<std::size_t>(kEach));
        kept.insert(took.begin(), took.end());
    }
    CheckMessages(folder_.Path(), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LockFileChanged,
    ::testing::Values(LockFileChange{"Removed", [](const fs::path& folder) { fs::remove(folder / "telvara.lock"); }},
                      LockFileChange{"Replaced",
                                     [](const fs::path& folder) {
                                         test::WriteFileBytes(folder / "telvara.lock.new", {});
                                         fs::rename(folder / "telvara.lock.new", folder / "telvara.lock");
                                     }},
                      LockFileChange{"RenamedAway",
                                     [](const fs::path& folder) {
                                         std::error_code ignored;
                                         fs::rename(folder / "telvara.lock", folder / "telvara.lock.old", ignored);
                                     }}),
    [](const ::testing::TestParamInfo<LockFileChange>& info) { return std::string(info.param.name); });

class HeldElsewhere : public test::MessageEntryTest {
protected:
    HeldElsewhere() { lock_wait::SetTimes(std::chrono::milliseconds(150), std::chrono::milliseconds(20)); }
    ~HeldElsewhere() override { lock_wait::Reset(); }
};

// OK while another desk holds the folder past the wait: the busy box, nothing written, the
// dialog as it was with everything typed; OK once the lock is free stores the message.
TEST_F(HeldElsewhere, MessageEntryOkGivesTheBusyBoxKeepsWhatIsTypedAndStoresOnTheNextOk)
{
    test::Office office({.users = {"Ann", "Bob"}});
    test::EntryWindow entry(office.Store(), test::FixedClock(test::kOpening));
    test::ClickLine(*entry, MessageEntryDialog::kIdRecipients, 1);
    auto* caller = test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdCallerName);
    auto* text = test::ControlOf<QPlainTextEdit>(*entry, MessageEntryDialog::kIdText);
    caller->setText("Carla Diaz");
    text->setPlainText("About the invoice");
    const Bytes messagesBefore = office.Messages();
    const Bytes counterBefore = office.Counter();

    ExclusiveAtAnotherDesk otherDesk;
    test::ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    entry->Command(ui::kIdOk);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->caption, "Folder Busy");
    EXPECT_EQ(box->text, "The data folder is in use at another desk.\n\nPlease try again in a moment.");
    EXPECT_TRUE(box->ownerModalOnly);
    EXPECT_FALSE(FolderHoldActive());
    EXPECT_EQ(office.Messages(), messagesBefore);
    EXPECT_EQ(office.Counter(), counterBefore);
    ASSERT_TRUE(entry.StillOpen());
    EXPECT_EQ(caller->text(), "Carla Diaz");
    EXPECT_EQ(text->toPlainText(), "About the invoice");

    otherDesk.Release();
    entry->Command(ui::kIdOk);
    EXPECT_FALSE(entry.StillOpen());
    test::ExpectedMessage stored;
    stored.forUser = "Bob";
    stored.callerName = "Carla Diaz";
    stored.text = "About the invoice";
    stored.time = test::kOpeningTime;
    stored.date = test::kOpeningDate;
    stored.messageId = 2;
    EXPECT_EQ(office.Messages(), stored.Record());
    EXPECT_EQ(office.Counter(), test::CounterFile(2));
}

}  // namespace
}  // namespace telvara
