#include "dialog_driver.h"
#include "io_error.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::ExpectedMessage;
using test::MessageFor;
using test::MessageRecords;
using test::ReadingOffice;
using test::Stopped;
using test::UserRecords;
using R = MessageReaderDialog;

// A disk that goes bad part way through a scan: every Read from the n-th file operation
// of the step on fails, while the other operations work. The unchecked scans of the
// windows that open and step must end (a failed read does not move on, so a scan that
// ignored the failure would read the same place for ever), write no user record, and
// leave the failure for the next checked call.
struct BadDisk {
    const char* name;
    // Opens what the step needs, before the disk goes bad; may return no reader.
    std::function<QPointer<R>(DataStore&)> before;
    // The step itself.
    std::function<void(DataStore&, R*)> step;
};

void PrintTo(const BadDisk& c, std::ostream* out)
{
    *out << c.name;
}

QPointer<R> ReaderFor(DataStore& store, std::int16_t readFrom)
{
    return ui::OpenDialog<R>(store, ReaderState{"Ann", readFrom, "", false});
}

const BadDisk kSteps[] = {
    {"MessageEntryOpening", [](DataStore&) { return QPointer<R>(); },
     [](DataStore& store, R*) { delete ui::OpenDialog<MessageEntryDialog>(store); }},
    {"ReaderOpening", [](DataStore&) { return QPointer<R>(); },
     [](DataStore& store, R*) { delete ReaderFor(store, 1).data(); }},
    {"Next", [](DataStore& store) { return ReaderFor(store, 1); },
     [](DataStore&, R* reader) { reader->Command(R::kIdNext); }},
    {"Previous", [](DataStore& store) { return ReaderFor(store, 20); },
     [](DataStore&, R* reader) { reader->Command(R::kIdPrevious); }},
};

class UncheckedScanOnABadDisk : public test::ReaderTest, public ::testing::WithParamInterface<BadDisk> {
protected:
    struct Outcome {
        long operations = 0;  // file operations the step made
        bool failed = false;  // a read failed, and the next checked call stopped
        test::Bytes usersBefore;
        test::Bytes usersAfter;
        test::Bytes messages;
    };

    // Runs the step on fresh files with reads failing from its n-th operation on (0: none).
    Outcome Run(long n)
    {
        ReadingOffice office({.users = {{"Bob", 1}, {"Ann", 1}, {"Cy", 1}, {"Ann", 1}}, .messages = messages_});
        const QPointer<R> reader = GetParam().before(office.Store());
        Outcome outcome;
        outcome.usersBefore = office.Users();
        test::EveryBoxAnswered boxes;
        if (n > 0) {
            fault::FailEveryReadFrom(n, EIO);
        } else {
            fault::Clear();
        }
        GetParam().step(office.Store(), reader.data());
        outcome.operations = fault::OperationsRun();
        fault::Clear();
        delete reader.data();
        test::Settle();
        if (IoErrorPending()) {
            EXPECT_THROW(IoCheck(), Stopped);
            // The stop was caught, not taken: the next run starts without it.
            TakeIoError();
            outcome.failed = true;
        }
        outcome.usersAfter = office.Users();
        outcome.messages = office.Messages();
        return outcome;
    }

    std::vector<ExpectedMessage> messages_ = [] {
        std::vector<ExpectedMessage> messages;
        for (std::int16_t id = 2; id < 30; ++id) {
            messages.push_back(MessageFor(id % 3 == 0 ? "Ann" : "Bob", id));
        }
        return messages;
    }();
};

// Returning at all is the first check: without the end on a failed read, the step never
// comes back.
TEST_P(UncheckedScanOnABadDisk, EndsAndLeavesTheFailureForTheNextCheckedCall)
{
    const Outcome clean = Run(0);
    ASSERT_FALSE(clean.failed);
    ASSERT_GT(clean.operations, 2);
    bool anyFailed = false;
    for (long n = 1; n <= clean.operations; ++n) {
        SCOPED_TRACE("reads failing from operation " + std::to_string(n));
        const Outcome broken = Run(n);
        anyFailed = anyFailed || broken.failed;
        EXPECT_EQ(broken.messages, MessageRecords(messages_));
        // Each user record holds its old bytes or those the whole step gives it: a read
        // mark lands where it belongs, or not at all.
        ASSERT_EQ(broken.usersAfter.size(), clean.usersAfter.size());
        for (std::size_t at = 0; at < broken.usersAfter.size(); at += UserRecord::kSize) {
            const auto record = [at](const test::Bytes& file) {
                return test::Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                   file.begin() + static_cast<std::ptrdiff_t>(at + UserRecord::kSize));
            };
            EXPECT_TRUE(record(broken.usersAfter) == record(broken.usersBefore) ||
                        record(broken.usersAfter) == record(clean.usersAfter))
                << "user record " << at / UserRecord::kSize;
        }
    }
    EXPECT_TRUE(anyFailed) << "no read of the step failed";
}

INSTANTIATE_TEST_SUITE_P(Steps, UncheckedScanOnABadDisk, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvara
