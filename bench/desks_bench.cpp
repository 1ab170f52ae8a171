// Several desks on one folder: the time of one Message Entry OK on a message.dat of 30,000
// messages while 1, 4 and 8 desks (processes of their own) take messages as fast as they
// can, with the median and 99th percentile of one OK and the messages stored per second;
// and, beside 8 takers, the time of a list (the Message Entry's user list, under a shared
// hold) at a ninth desk, against one OK. Run by scripts/bench.sh --desks.

#include "data_store.h"
#include "dialog.h"
#include "message_entry_dialog.h"
#include "records.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace telvara::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 30000;
// Every run stays within the 2,767 ids left above 30,000.
constexpr int kTotalOks = 2400;

void WriteAll(const char* name, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0) {
        std::perror(name);
        std::exit(1);
    }
}

// user.dat with Ann, message.dat with 30,000 of her messages under ids 1 to 30,000, the
// counter at 30,000; no lock file yet.
void WriteOffice()
{
    UserRecord user;
    user.SetName("Ann");
    user.SetLastReadId(1);
    WriteAll("user.dat", {user.Bytes().begin(), user.Bytes().end()});
    std::vector<std::uint8_t> messages;
    messages.reserve(static_cast<std::size_t>(kMessages) * MessageRecord::kSize);
    MessageRecord message;
    message.SetForUser("Ann");
    message.SetPostedBy("N/A");
    message.SetTime("9:15 AM");
    message.SetDate("03/07/2026");
    for (int id = 1; id <= kMessages; ++id) {
        message.SetCallerName("Caller " + std::to_string(id));
        message.SetText("Please call back about order " + std::to_string(id));
        message.SetMessageId(static_cast<std::int16_t>(id));
        messages.insert(messages.end(), message.Bytes().begin(), message.Bytes().end());
    }
    WriteAll("message.dat", messages);
    MessageIdCounter counter;
    counter.SetValue(kMessages);
    WriteAll("msgid.dat", {counter.Bytes().begin(), counter.Bytes().end()});
    WriteAll("dial.cfg", {});
    WriteAll("phone.dat", {});
}

void WaitUntil(long long startNs)
{
    std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(startNs)));
}

std::int16_t IdAt(const char* record)
{
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(record[MessageRecord::kMessageIdAt]) |
                                     static_cast<std::uint8_t>(record[MessageRecord::kMessageIdAt + 1]) << 8);
}

// The highest id among message.dat's records from the byte at on, read in 64 KiB chunks;
// where the file ended.
off_t HighestFrom(int fd, off_t at, std::int16_t& highest, std::vector<char>& chunk)
{
    constexpr std::size_t kRecord = MessageRecord::kSize;
    const std::size_t fits = chunk.size() / kRecord * kRecord;
    ssize_t got = 0;
    while ((got = ::pread(fd, chunk.data(), fits, at)) >= static_cast<ssize_t>(kRecord)) {
        const std::size_t whole = static_cast<std::size_t>(got) / kRecord * kRecord;
        for (std::size_t r = 0; r < whole; r += kRecord) {
            highest = std::max(highest, IdAt(chunk.data() + r));
        }
        at += static_cast<off_t>(whole);
    }
    return at;
}

// The reference of one OK: the same two holds of the folder, and in them the same file
// work the tight way: under the shared hold message.dat scanned for its highest id; under
// the exclusive hold the records appended since read, the message appended with the next
// id and the counter written, each with one pwrite.
bool ReferenceOk(DataStore& store, int messages, int counter, const MessageRecord& message, std::vector<char>& chunk)
{
    std::int16_t highest = 0;
    off_t scanned = 0;
    {
        const auto hold = store.Shared();
        if (!hold) {
            return false;
        }
        scanned = HighestFrom(messages, 0, highest, chunk);
    }
    const auto hold = store.Exclusive();
    if (!hold) {
        return false;
    }
    const off_t end = HighestFrom(messages, scanned, highest, chunk);
    MessageRecord stored = message;
    stored.SetMessageId(static_cast<std::int16_t>(highest + 1));
    MessageIdCounter next;
    next.SetValue(static_cast<std::int16_t>(highest + 1));
    return ::pwrite(messages, stored.Bytes().data(), MessageRecord::kSize, end) == MessageRecord::kSize &&
           ::pwrite(counter, next.Bytes().data(), MessageIdCounter::kSize, 0) == MessageIdCounter::kSize;
}

// A desk: opens the folder as start-up does, then from the start moment on opens Message
// Entry and presses OK count times (or, as a lister, opens it and times its list), and
// prints one time in microseconds per line, then "wall" and its first and last moments.
int RunDesk(const std::string& role, int count, long long startNs)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "desk";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    DataStore store;
    if (store.folderLock.TakeRunGuard() != FolderLock::Guard::Taken || !store.OpenAll()) {
        return 3;
    }
    std::vector<long long> times;
    if (role == "reference") {
        const int messages = ::open("message.dat", O_RDWR);
        const int counter = ::open("msgid.dat", O_RDWR);
        std::vector<char> chunk(64 * 1024);
        MessageRecord message;
        message.SetForUser("Ann");
        message.SetPostedBy("N/A");
        WaitUntil(startNs);
        const auto first = Clock::now();
        for (int k = 0; k < count; ++k) {
            message.SetCallerName(std::to_string(k));
            const auto pressed = Clock::now();
            if (!ReferenceOk(store, messages, counter, message, chunk)) {
                return 6;
            }
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pressed).count());
        }
        const auto last = Clock::now();
        for (const long long t : times) {
            std::printf("%lld\n", t);
        }
        std::printf("wall %lld %lld\n", static_cast<long long>(first.time_since_epoch().count()),
                    static_cast<long long>(last.time_since_epoch().count()));
        return 0;
    }
    WaitUntil(startNs);
    const auto first = Clock::now();
    for (int k = 0; k < count; ++k) {
        const auto opened = Clock::now();
        const QPointer<MessageEntryDialog> entry = ui::OpenDialog<MessageEntryDialog>(store);
        const auto listed = Clock::now();
        if (entry.isNull() || !entry->isVisible()) {
            return 4;
        }
        if (role == "take") {
            qobject_cast<QLineEdit*>(entry->ControlWidget(MessageEntryDialog::kIdCallerName))
                ->setText(QString::number(k));
            const auto pressed = Clock::now();
            entry->Command(ui::kIdOk);
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pressed).count());
            if (!entry.isNull() && entry->isVisible()) {
                return 5;
            }
        } else {
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(listed - opened).count());
            entry->CloseWindow(ui::kIdCancel);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto last = Clock::now();
    for (const long long t : times) {
        std::printf("%lld\n", t);
    }
    std::printf("wall %lld %lld\n", static_cast<long long>(first.time_since_epoch().count()),
                static_cast<long long>(last.time_since_epoch().count()));
    return 0;
}

struct DeskResult {
    std::vector<double> ms;
    long long first = 0;
    long long last = 0;
};

// Starts the desks (this program again, by its path) with their output in files.
std::vector<DeskResult> RunDesks(const char* self, int takers, int perTaker, bool lister,
                                 const char* takerRole = "take")
{
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>((Clock::now() + std::chrono::seconds(2)).time_since_epoch())
            .count();
    std::vector<pid_t> pids;
    const int desks = takers + (lister ? 1 : 0);
    for (int d = 0; d < desks; ++d) {
        const std::string out = "desk" + std::to_string(d) + ".out";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            const std::string role = d < takers ? takerRole : "list";
            const std::string count = std::to_string(d < takers ? perTaker : 200);
            const std::string start = std::to_string(startNs);
            ::execl(self, self, "--desk", role.c_str(), count.c_str(), start.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        pids.push_back(pid);
    }
    std::vector<DeskResult> results;
    for (int d = 0; d < desks; ++d) {
        int status = 0;
        ::waitpid(pids[static_cast<std::size_t>(d)], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "desk %d failed (status %d)\n", d, status);
            std::exit(1);
        }
        DeskResult result;
        std::FILE* in = std::fopen(("desk" + std::to_string(d) + ".out").c_str(), "r");
        char line[128];
        while (std::fgets(line, sizeof line, in) != nullptr) {
            if (std::sscanf(line, "wall %lld %lld", &result.first, &result.last) == 2) {
                continue;
            }
            result.ms.push_back(std::atof(line) / 1000.0);
        }
        std::fclose(in);
        results.push_back(std::move(result));
    }
    return results;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

struct Figures {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double perSecond = 0;
};

Figures Takers(const std::vector<DeskResult>& results, int takers)
{
    std::vector<double> all;
    long long first = results[0].first;
    long long last = results[0].last;
    for (int d = 0; d < takers; ++d) {
        const DeskResult& r = results[static_cast<std::size_t>(d)];
        all.insert(all.end(), r.ms.begin(), r.ms.end());
        first = std::min(first, r.first);
        last = std::max(last, r.last);
    }
    const double seconds = static_cast<double>(last - first) / 1e9;
    return {Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0), static_cast<double>(all.size()) / seconds};
}

int RunBench(const char* self)
{
    QTemporaryDir folder;
    if (!folder.isValid() || ::chdir(folder.path().toLocal8Bit().constData()) != 0) {
        return 1;
    }
    std::printf("Message Entry OK on a message.dat of %d messages, desks taking as fast as they can\n\n", kMessages);
    std::printf("%-6s %10s %10s %10s %12s   %s\n", "desks", "median ms", "p99 ms", "max ms", "messages/s",
                "reference (the same holds, the file work on raw descriptors): median, p99, max ms, messages/s");
    double singleMedian = 0;
    for (const int takers : {1, 4, 8}) {
        WriteOffice();
        const Figures f = Takers(RunDesks(self, takers, kTotalOks / 8, false), takers);
        WriteOffice();
        const Figures r = Takers(RunDesks(self, takers, kTotalOks / 8, false, "reference"), takers);
        if (takers == 1) {
            singleMedian = f.median;
        }
        std::printf("%-6d %10.2f %10.2f %10.2f %12.0f   %.2f, %.2f, %.2f, %.0f\n", takers, f.median, f.p99, f.max,
                    f.perSecond, r.median, r.p99, r.max, r.perSecond);
    }
    WriteOffice();
    const std::vector<DeskResult> mixed = RunDesks(self, 8, kTotalOks / 8, true);
    const Figures oks = Takers(mixed, 8);
    const std::vector<double>& lists = mixed.back().ms;
    std::printf("\n8 desks: p99 of one OK / median of one OK at one desk: %.2f (goal at most 4)\n", oks.p99 / singleMedian);
    std::printf("a ninth desk's user list beside 8 takers: median %.2f ms, p99 %.2f ms, max %.2f ms; "
                "one OK beside it: median %.2f ms, p99 %.2f ms\n",
                Percentile(lists, 0.5), Percentile(lists, 0.99), Percentile(lists, 1.0), oks.median, oks.p99);
    return 0;
}

}  // namespace
}  // namespace telvara::bench

int main(int argc, char* argv[])
{
    if (argc == 5 && std::string(argv[1]) == "--desk") {
        return telvara::bench::RunDesk(argv[2], std::atoi(argv[3]), std::atoll(argv[4]));
    }
    return telvara::bench::RunBench("/proc/self/exe");
}
