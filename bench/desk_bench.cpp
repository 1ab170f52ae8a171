// Times the desk: one recount on files at their design limits beside reading both files in
// 64 KiB chunks, the time from another process's stored message to this process's count
// (through the watch, and through the 5-second check alone), and the CPU an idle desk uses.
// Usage: desk_bench [idle-seconds]   (default 20, 0 leaves the idle desk out; the CPU figure
// is scaled to a minute)

#include "data_store.h"
#include "desk.h"
#include "main_menu_dialog.h"
#include "record_file.h"
#include "records.h"
#include "waiting_counts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvara {
namespace {

constexpr int kUsers = 30720;
constexpr int kMessages = 32766;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WriteDataSet()
{
    RecordFile users("user.dat", UserRecord::kSize);
    users.Create();
    RecordBatchWriter userWriter(users);
    UserRecord user;
    for (int i = 0; i < kUsers; ++i) {
        user.SetName("User " + std::to_string(i));
        user.SetLastReadId(static_cast<std::int16_t>(i % 7 == 0 ? 16000 : 1));
        userWriter.Add(user);
    }
    userWriter.Flush();
    RecordFile messages("message.dat", MessageRecord::kSize);
    messages.Create();
    RecordBatchWriter messageWriter(messages);
    MessageRecord message;
    for (int i = 0; i < kMessages; ++i) {
        message.SetForUser("User " + std::to_string(i % kUsers));
        message.SetCallerName("A caller");
        message.SetText("Please call back about the order.");
        message.SetMessageId(static_cast<std::int16_t>(i + 2));
        messageWriter.Add(message);
    }
    messageWriter.Flush();
    MessageIdCounter counter;
    counter.SetValue(static_cast<std::int16_t>(kMessages + 1));
    RecordFile ids("msgid.dat", MessageIdCounter::kSize);
    ids.Create();
    ids.Write(counter);
    for (const char* name : {"phone.dat", "dial.cfg"}) {
        RecordFile(name, 1).Create();
    }
    if (TakeIoError() != 0) {
        std::fprintf(stderr, "desk_bench: cannot write the data set\n");
        std::exit(1);
    }
}

// The reference: both files read start to end in 64 KiB chunks, nothing else.
void ReadInChunks()
{
    std::vector<char> chunk(64 * 1024);
    for (const char* name : {"user.dat", "message.dat"}) {
        const int fd = ::open(name, O_RDONLY);
        off_t at = 0;
        ssize_t got = 0;
        while ((got = ::pread(fd, chunk.data(), chunk.size(), at)) > 0) {
            at += got;
        }
        ::close(fd);
    }
}

struct Spread {
    double median, min, max;
};

Spread SpreadOf(std::vector<double> times)
{
    std::ranges::sort(times);
    return {times[times.size() / 2], times.front(), times.back()};
}

// The step and its reference in turn, one untimed run of each first, so that a change in
// the machine's load weighs on both alike.
template <class F, class G>
std::pair<Spread, Spread> SideBySide(F&& step, G&& reference, int repetitions = 15)
{
    step();
    reference();
    std::vector<double> steps, references;
    for (int i = 0; i < repetitions; ++i) {
        double start = Now();
        step();
        steps.push_back(Now() - start);
        start = Now();
        reference();
        references.push_back(Now() - start);
    }
    return {SpreadOf(steps), SpreadOf(references)};
}

// Another process appends one message for User 1 as Message Entry's OK does, and says when.
double StoreInAnotherProcess()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        RecordFile messages("message.dat", MessageRecord::kSize);
        messages.Open();
        messages.Seek(messages.Size());
        MessageRecord message;
        message.SetForUser("User 1");
        message.SetCallerName("Timed caller");
        message.SetMessageId(32767);
        messages.Write(message);
        const double at = Now();
        (void)!::write(pipeFds[1], &at, sizeof at);
        std::_Exit(TakeIoError() == 0 ? 0 : 1);
    }
    double at = 0;
    (void)!::read(pipeFds[0], &at, sizeof at);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return at;
}

double Latency(DataStore& store, MainMenuDialog& menu, FolderWatch::Noticing noticing)
{
    Desk desk(store, {menu, {}, MainMenuDialog::kIdReadMessages, MainMenuDialog::kIdQuit}, "User 1", noticing);
    const int before = desk.Counts().For("User 1");
    QEventLoop loop;
    double seen = 0;
    QObject::connect(&desk, &Desk::Recounted, &loop, [&] {
        if (desk.Counts().For("User 1") != before) {
            seen = Now();
            loop.quit();
        }
    });
    const double stored = StoreInAnotherProcess();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // Takes the timed message out again for the next measurement.
    if (::truncate("message.dat", static_cast<off_t>(kMessages) * MessageRecord::kSize) != 0) {
        std::exit(1);
    }
    return seen == 0 ? -1 : seen - stored;
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace
}  // namespace telvara

int main(int argc, char* argv[])
{
    using namespace telvara;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    // A session bus of the bench's own, as a desktop has one: the notification's call is
    // then timed as it goes, not an attempt to start a bus.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    if (bus.waitForStarted() && bus.waitForReadyRead(10000)) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    }
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir folder;
    if (!folder.isValid() || ::chdir(folder.path().toLocal8Bit().constData()) != 0) {
        return 1;
    }
    WriteDataSet();
    DataStore store;
    if (!store.OpenAll()) {
        return 1;
    }
    MainMenuDialog menu(store);

    WaitingScanner scanner;
    scanner.SetDeskUser("User 1");
    // Each recount is given the last one's counts, as the desk gives them.
    WaitingCounts counts;
    const auto [recount, reference] =
        SideBySide([&] { counts = scanner.Rescan(std::move(counts)).counts; }, ReadInChunks);
    std::printf("%-58s %9.2f ms (%.2f-%.2f)   reference %7.2f ms (%.2f-%.2f, 64 KiB chunks)   ratio %.2f (goal <= 2)\n",
                "one recount, 30,720 users, 32,766 messages", recount.median * 1e3, recount.min * 1e3,
                recount.max * 1e3, reference.median * 1e3, reference.min * 1e3, reference.max * 1e3,
                recount.median / reference.median);

    // A desk's first count, or one after a name in user.dat changed: every name looked up.
    const auto [first, firstReference] = SideBySide(
        [&] {
            WaitingScanner fresh;
            fresh.SetDeskUser("User 1");
            counts = fresh.Rescan(std::move(counts)).counts;
        },
        ReadInChunks);
    std::printf("%-58s %9.2f ms (%.2f-%.2f)   reference %7.2f ms (%.2f-%.2f, 64 KiB chunks)   ratio %.2f\n",
                "a first count, every name looked up", first.median * 1e3, first.min * 1e3, first.max * 1e3,
                firstReference.median * 1e3, firstReference.min * 1e3, firstReference.max * 1e3,
                first.median / firstReference.median);

    std::vector<double> watched;
    for (int i = 0; i < 5; ++i) {
        watched.push_back(Latency(store, menu, FolderWatch::Noticing::WatchAndCheck));
    }
    std::ranges::sort(watched);
    std::printf("%-58s %9.1f ms   (median of 5, max %.1f ms; goal < 1000 ms)\n",
                "another process's message to the count, through the watch", watched[2] * 1e3, watched.back() * 1e3);
    const double checked = Latency(store, menu, FolderWatch::Noticing::CheckOnly);
    std::printf("%-58s %9.1f ms   (one run; goal < %d ms)\n", "the same through the 5-second check alone",
                checked * 1e3, FolderWatch::kCheckIntervalMs + 1000);

    if (idleSeconds <= 0) {
        bus.terminate();
        bus.waitForFinished();
        return 0;
    }
    Desk desk(store, {menu, {}, MainMenuDialog::kIdReadMessages, MainMenuDialog::kIdQuit}, "User 1");
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpuBefore = CpuSeconds();
    const double wallBefore = Now();
    QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = Now() - wallBefore;
    std::printf("%-58s %9.2f ms   (measured %.1f ms over %.1f s, scaled to 60 s; goal < 100 ms)\n",
                "CPU of an idle desk per minute", cpu / wall * 60 * 1e3, cpu * 1e3, wall);
    bus.terminate();
    bus.waitForFinished();
    return 0;
}
