// A forwarded message arrives at its recipient's desk like any message: it counts as
// waiting in the tray and is told as new, after a Forward and after a Forward and Delete,
// which replaces message.dat.

#include "case_name.h"
#include "forwarding.h"
#include "forward_test_support.h"
#include "reader_test_support.h"
#include "waiting_counts.h"

#include <gtest/gtest.h>

namespace telvara {
namespace {

using test::CounterFile;
using test::MessageFor;

struct Mode {
    const char* name;
    bool deleting;
};

void PrintTo(const Mode& c, std::ostream* out)
{
    *out << c.name;
}

class ForwardArrival : public ::testing::TestWithParam<Mode> {
protected:
    test::StopCatcher stops_;
};

TEST_P(ForwardArrival, CountsAndIsToldAtTheRecipientsDesk)
{
    test::ReadingOffice office({.users = {{"Ann", 4}, {"Ben", 5}},
                                .messages = {MessageFor("Ann", 4), MessageFor("Ben", 5)},
                                .counter = CounterFile(5)});
    WaitingScanner bensDesk;
    bensDesk.SetDeskUser("Ben");
    const WaitingScanner::Scan before = bensDesk.Rescan();
    EXPECT_EQ(before.counts.For("Ben"), 0);

    const ForwardOutcome outcome = ForwardMessage(
        office.Store(), ForwardRequest{.original = {0, test::RecordOf(MessageFor("Ann", 4))},
                                       .to = "Ben",
                                       .note = "yours",
                                       .time = "10:42 AM",
                                       .deleteOriginal = GetParam().deleting});
    ASSERT_EQ(outcome.status, ForwardOutcome::Status::Forwarded);

    const WaitingScanner::Scan after = bensDesk.Rescan();
    EXPECT_EQ(after.counts.For("Ben"), 1);
    ASSERT_EQ(after.arrived.size(), 1u);
    EXPECT_TRUE(std::ranges::equal(after.arrived[0].Bytes(), outcome.copy.Bytes()));
    // Nothing new the next time.
    EXPECT_TRUE(bensDesk.Rescan().arrived.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ForwardArrival,
                         ::testing::Values(Mode{"Forward", false}, Mode{"ForwardAndDelete", true}), test::CaseName());

}  // namespace
}  // namespace telvara
