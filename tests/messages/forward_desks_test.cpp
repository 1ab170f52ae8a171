// Forwards at other desks, in processes of their own: killed at each file operation, and two
// desks forwarding the same message at once. The files are checked byte for byte after.

#include "case_name.h"
#include "data_store.h"
#include "forward_test_support.h"
#include "reader_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::CounterFile;
using test::CountSame;
using test::CounterOf;
using test::ExpectedMessage;
using test::MessageFor;
using test::ReadingOffice;
using test::RecordOf;
using test::RecordsOf;

ReadingOffice::Files Files()
{
    return {.users = {{"Ann", 1}, {"Ben", 1}, {"Cy", 1}},
            .messages = {MessageFor("Ann", 4), MessageFor("Ben", 5), MessageFor("Ann", 6)},
            .counter = CounterFile(6)};
}

// Ann's message 4 as forwarded to the user at the drivers' clock, whatever its id.
MessageRecord CopyFor(const std::string& to)
{
    ExpectedMessage m = MessageFor("Ann", 4);
    m.forUser = to;
    m.text = std::string("Forwarded by Ann ") + test::kOpeningTime + "\r\n" + m.text;
    return RecordOf(m);
}

QProcess* StartDesk(const ReadingOffice& office, const std::string& to, bool deleting, const QString& goFile = {},
                    long killAt = 0)
{
    auto* desk = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (killAt > 0) {
        environment.insert(QStringLiteral("TELVARA_KILL_AT_OPERATION"), QString::number(killAt));
    }
    desk->setProcessEnvironment(environment);
    QStringList arguments{QString::fromStdString(office.Path().string()), "Ann", "4", QString::fromStdString(to),
                          deleting ? "delete" : "forward"};
    if (!goFile.isEmpty()) {
        arguments << goFile;
    }
    desk->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desk->start(QString::fromLocal8Bit(FORWARD_DRIVER), arguments);
    return desk;
}

// As the next start finds the folder: a scratch file left behind is gone, and the messages
// are those of the original numbering.
std::vector<MessageRecord> AfterRestart(const ReadingOffice& office)
{
    DataStore restarted;
    EXPECT_TRUE(restarted.OpenAll());
    restarted.CloseAll();
    EXPECT_FALSE(std::filesystem::exists(office.Path() / "tempmess.dat"));
    return RecordsOf(office.Messages());
}

// The other messages are there, once each, and no id is above the counter or given twice.
void ExpectTheRestWhole(const ReadingOffice& office, const std::vector<MessageRecord>& stored)
{
    EXPECT_EQ(CountSame(stored, RecordOf(MessageFor("Ben", 5))), 1);
    EXPECT_EQ(CountSame(stored, RecordOf(MessageFor("Ann", 6))), 1);
    std::int16_t previous = 1;
    for (const MessageRecord& record : stored) {
        EXPECT_GT(record.MessageId(), previous) << "ids do not rise";
        previous = record.MessageId();
    }
    EXPECT_LE(previous, CounterOf(office.Counter()));
}

struct Mode {
    const char* name;
    bool deleting;
};

void PrintTo(const Mode& c, std::ostream* out)
{
    *out << c.name;
}

class ForwardKilled : public ::testing::TestWithParam<Mode> {
protected:
    test::StopCatcher stops_;
};

// A real kill at each file operation of the forward, before that operation does anything:
// the original and the copy are never both missing and never doubled, and with deleting
// never both there.
TEST_P(ForwardKilled, AtEveryFileOperationLeavesTheOriginalOrTheCopy)
{
    int kills = 0;
    bool completed = false;
    for (long n = 1; n <= 300 && !completed; ++n) {
        SCOPED_TRACE("killed at operation " + std::to_string(n));
        ReadingOffice office(Files());
        office.Store().CloseAll();
        std::unique_ptr<QProcess> desk(StartDesk(office, "Ben", GetParam().deleting, {}, n));
        ASSERT_TRUE(desk->waitForFinished(120'000));
        if (desk->exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(desk->exitCode(), 0) << "the forward did not store without a kill";
            completed = true;
        } else {
            ++kills;
        }
        const std::vector<MessageRecord> stored = AfterRestart(office);
        const int originals = CountSame(stored, RecordOf(MessageFor("Ann", 4)));
        const int copies = CountSame(stored, CopyFor("Ben"));
        EXPECT_LE(copies, 1);
        EXPECT_GE(originals + copies, 1) << "the message is lost";
        if (GetParam().deleting) {
            EXPECT_EQ(originals + copies, 1);
        } else {
            EXPECT_EQ(originals, 1);
        }
        if (completed) {
            EXPECT_EQ(copies, 1);
        }
        ExpectTheRestWhole(office, stored);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(kills, 5) << "the kills did not reach the forward's file operations";
}

INSTANTIATE_TEST_SUITE_P(Modes, ForwardKilled,
                         ::testing::Values(Mode{"Forward", false}, Mode{"ForwardAndDelete", true}), test::CaseName());

class TwoDesks : public ::testing::TestWithParam<Mode> {
protected:
    test::StopCatcher stops_;
};

// Two desks forward Ann's message 4 at the same moment, one to Ben and one to Cy. Forward:
// both copies are stored under ids of their own. Forward and Delete: one desk moves it,
// the other is told that it is gone; one copy, no original.
TEST_P(TwoDesks, ForwardingTheSameMessageAtOnceStoreEachForwardOnceOrMoveItOnce)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ReadingOffice office(Files());
        office.Store().CloseAll();
        const QString go = QString::fromStdString((office.Path() / "go").string());
        std::unique_ptr<QProcess> ben(StartDesk(office, "Ben", GetParam().deleting, go));
        std::unique_ptr<QProcess> cy(StartDesk(office, "Cy", GetParam().deleting, go));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::filesystem::exists(office.Path() / "go.Ben.ready") &&
                   std::filesystem::exists(office.Path() / "go.Cy.ready");
        }, 120'000)) << "the desks did not get ready";
        std::ofstream(office.Path() / "go") << "go";
        ASSERT_TRUE(ben->waitForFinished(120'000));
        ASSERT_TRUE(cy->waitForFinished(120'000));
        ASSERT_EQ(ben->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(cy->exitStatus(), QProcess::NormalExit);
        const std::vector<MessageRecord> stored = AfterRestart(office);
        const int originals = CountSame(stored, RecordOf(MessageFor("Ann", 4)));
        const int toBen = CountSame(stored, CopyFor("Ben"));
        const int toCy = CountSame(stored, CopyFor("Cy"));
        if (GetParam().deleting) {
            EXPECT_EQ(ben->exitCode() + cy->exitCode(), 1) << "not exactly one desk was told the message is gone";
            EXPECT_EQ(originals, 0);
            EXPECT_EQ(toBen + toCy, 1);
            EXPECT_EQ(toBen, ben->exitCode() == 0 ? 1 : 0);
            EXPECT_EQ(stored.size(), 3u);
            EXPECT_EQ(office.Counter(), CounterFile(7));
        } else {
            EXPECT_EQ(ben->exitCode(), 0);
            EXPECT_EQ(cy->exitCode(), 0);
            EXPECT_EQ(originals, 1);
            EXPECT_EQ(toBen, 1);
            EXPECT_EQ(toCy, 1);
            ASSERT_EQ(stored.size(), 5u);
            EXPECT_EQ(stored[3].MessageId(), 7);
            EXPECT_EQ(stored[4].MessageId(), 8);
            EXPECT_EQ(office.Counter(), CounterFile(8));
        }
        ExpectTheRestWhole(office, stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoDesks,
                         ::testing::Values(Mode{"Forward", false}, Mode{"ForwardAndDelete", true}), test::CaseName());

}  // namespace
}  // namespace telvara
