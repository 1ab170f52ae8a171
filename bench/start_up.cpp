/*
 * Measures start-up in child processes that report over a pipe. PrintStartUpTable saves the main
 * menu's shape, makes a folder of data files for each size, and has Start launch the given
 * executable there with a role as its first argument. In the child, IsStartUpRole recognises the
 * role and RunStartUpRole runs the program or the bare reference, which print named lines of clock
 * times and peak memory. Start turns those lines into milliseconds and MiB, and the table shows
 * their medians, spreads and ratios. The line names printed by the child and searched for by Start
 * have to stay the same.
 */
#include "start_up.h"

#include "painting.h"

#include "command_line.h"
#include "desk.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "records.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace telvara::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramRole = "--start-program";
constexpr const char* kReferenceRole = "--start-reference";
// msgid.dat has to stay last: RunReference reads the counter from the last descriptor it opened.
constexpr const char* kDataFiles[] = {"user.dat", "message.dat", "phone.dat", "dial.cfg", "msgid.dat"};

// The steady clock counts from the same point in every process on Linux, so the parent can
// subtract its own start time from a time the child printed.
long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Standard output is a pipe here and so fully buffered; without the flush the line would be lost
// when End leaves through _Exit.
void Say(const char* what, long long value)
{
    std::printf("%s %lld\n", what, value);
    std::fflush(stdout);
}

// The process's peak resident memory so far in KiB, from the kernel's high-water mark of
// this program image (getrusage of a child would count the parent's memory at the spawn).
long long PeakKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    // Stays -1 when the status file can't be opened or has no such line.
    long long peak = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            // atoll skips the blanks before the number and stops at the unit after it.
            peak = std::atoll(line + 6);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return peak;
}

// Leaves without running destructors or exit handlers, so tearing down the application takes no
// part in the run. The peak is therefore the last line the parent gets.
[[noreturn]] void End()
{
    Say("peak", PeakKiB());
    std::_Exit(0);
}

// Tells the parent the time of the window's first paint, once the paint has run.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(QWidget& window) : window_(window) { window_.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            // Taken off at the first paint, so later paints are not reported.
            window_.removeEventFilter(this);
            // A filter sees the event before the window does. The zero timer puts the report off
            // until control is back in the event loop, after the window has handled this paint.
            QTimer::singleShot(0, [] {
                Say("painted", NowNs());
                Say("peak-at-paint", PeakKiB());
            });
        }
        // False lets the event go on to the window, which still has to paint.
        return false;
    }

private:
    QWidget& window_;
};

// What main() does for a plain start, then the event loop until the desk has counted.
int RunProgram(char* argv0)
{
    int argc = 1;
    char* argv[] = {argv0, nullptr};
    {
        // Qt allows one application object at a time, so this one lives in a block of its own and
        // is gone before the QApplication is made.
        QCoreApplication core(argc, argv);
        if (ParseCommandLine(QCoreApplication::arguments()).action != CommandLine::Action::Run) {
            return 3;
        }
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(TELVARA_DESKTOP_ID));
    MessageApp app(QStringLiteral("Telvara"));
    if (!app.Start()) {
        return 4;
    }
    FirstPaintReport paint(*app.MainWindow());
    // A zero timer fires on each round of the event loop, so this asks again and again until
    // DeskWatch gives something, then ends the process from inside exec.
    QTimer counted;
    QObject::connect(&counted, &QTimer::timeout, [&app] {
        if (app.DeskWatch() != nullptr) {
            Say("counted", NowNs());
            End();
        }
    });
    counted.start(0);
    return QApplication::exec();
}

// The order and widths written here are the file's whole format; ReadShape has to take the fields
// in the same order. The count and the enum go out as 32-bit numbers.
void WriteShape(const WindowShape& shape, const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "telvara_bench: cannot write %s\n", path.c_str());
        std::exit(2);
    }
    QDataStream out(&file);
    out << shape.caption << shape.size << static_cast<qint32>(shape.controls.size());
    for (const WindowShape::Control& control : shape.controls) {
        out << static_cast<qint32>(control.kind) << static_cast<qint32>(control.id) << control.rect << control.text
            << control.face;
    }
}

WindowShape ReadShape(const char* path)
{
    WindowShape shape;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::exit(2);
    }
    QDataStream in(&file);
    qint32 count = 0;
    in >> shape.caption >> shape.size >> count;
    for (qint32 i = 0; i < count; ++i) {
        qint32 kind = 0;
        WindowShape::Control control{};
        in >> kind >> control.id >> control.rect >> control.text >> control.face;
        control.kind = static_cast<WindowShape::Kind>(kind);
        shape.controls.push_back(std::move(control));
    }
    return shape;
}

// The same files opened for reading and writing, each looked at once, the counter read; a
// bare window of the main menu's widgets painted.
int RunReference(char* argv0, const char* shapeFile)
{
    int argc = 1;
    char* argv[] = {argv0, nullptr};
    QApplication application(argc, argv);
    std::vector<int> fds;
    for (const char* name : kDataFiles) {
        const int fd = ::open(name, O_RDWR | O_CREAT, 0664);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            return 3;
        }
        fds.push_back(fd);
    }
    char counter[2];
    // A counter file of fewer than two bytes, such as one just created by the open above, ends the
    // run with status 3.
    if (::pread(fds.back(), counter, sizeof counter, 0) != sizeof counter) {
        return 3;
    }
    const WindowShape shape = ReadShape(shapeFile);
    std::unique_ptr<QDialog> window = BuildBareWindow(shape);
    QDialog* shown = window.get();
    ShowUntilPainted(*shown, [shown] { shown->show(); });
    Say("painted", NowNs());
    End();
}

// Times run from just before the spawn; a value of -1 means the child printed no such line, as
// with the reference's count.
struct Started {
    double paintMs = 0;
    double countMs = 0;
    double peakMiB = 0;
    double paintPeakMiB = 0;
};

// Starts self in the role in the folder, reads what it says until it ends.
Started Start(const char* self, const fs::path& folder, std::vector<std::string> arguments)
{
    int out[2];
    if (::pipe(out) != 0) {
        std::exit(2);
    }
    // The child's standard output becomes the pipe's write end, and its two original descriptors
    // are closed. The change of folder lets it open the data files by their bare names.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The executable goes in front as argv[0], which makes the role argv[1], where IsStartUpRole
    // looks for it.
    arguments.insert(arguments.begin(), self);
    // These point into the strings of arguments, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // Taken before the spawn, so creating the process and loading the program count as start-up.
    const long long start = NowNs();
    pid_t child = 0;
    if (posix_spawn(&child, self, &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "telvara_bench: cannot start %s\n", self);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string said;
    char buffer[256];
    ssize_t got = 0;
    // read gives 0 once no write end is open. The parent has closed its own above, so that happens
    // when the child ends.
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal counts as failure too; what the child said so far is printed with it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "telvara_bench: %s in %s ended with %d: %s\n", arguments[1].c_str(), folder.c_str(),
                     status, said.c_str());
        std::exit(2);
    }
    Started started;
    // Nanoseconds to milliseconds: a start at 5,000,000,000 and a line "painted 5120500000" give
    // 120.5.
    const auto at = [&said, start](const char* what) {
        const std::size_t place = said.find(what);
        return place == std::string::npos
                   ? -1.0
                   : static_cast<double>(std::atoll(said.c_str() + place + std::strlen(what)) - start) / 1e6;
    };
    started.paintMs = at("painted ");
    started.countMs = at("counted ");
    const auto kib = [&said](const char* what) {
        const std::size_t place = said.find(what);
        return place == std::string::npos ? -1.0
                                          : static_cast<double>(std::atoll(said.c_str() + place + std::strlen(what))) /
                                                1024.0;
    };
    // The line break ties the match to the start of a line; it works because End prints this line
    // after at least one other.
    started.peakMiB = kib("\npeak ");
    started.paintPeakMiB = kib("peak-at-paint ");
    return started;
}

// Takes a copy, so sorting leaves the caller's order alone. The values must not be empty. An even
// count gives the mean of the middle two: 1, 2, 3 and 10 give 2.5.
double MedianOf(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median with the smallest and largest value, such as "50.0 ms (48.0–55.0)".
std::string Spread(const std::vector<double>& values, const char* unit)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %s (%.1f–%.1f)", MedianOf(values), unit, *std::ranges::min_element(values),
                  *std::ranges::max_element(values));
    return text;
}

// A folder of copies of the data files, user.dat cut to its first `users` records.
fs::path CopyOfFiles(const fs::path& data, const fs::path& into, std::uintmax_t userRecords)
{
    fs::create_directories(into);
    for (const char* name : kDataFiles) {
        fs::copy_file(data / name, into / name, fs::copy_options::overwrite_existing);
    }
    // The smaller of the two sizes is used because resize_file would otherwise lengthen a short
    // file with zero bytes.
    fs::resize_file(into / "user.dat", std::min(fs::file_size(into / "user.dat"), userRecords * UserRecord::kSize));
    return into;
}

}  // namespace

bool IsStartUpRole(int argc, char* argv[])
{
    return argc > 1 && (std::strcmp(argv[1], kProgramRole) == 0 || std::strcmp(argv[1], kReferenceRole) == 0);
}

// To be called only after IsStartUpRole said yes, since argv[1] is read unchecked. The reference
// without its shape file gives 2.
int RunStartUpRole(int argc, char* argv[])
{
    if (std::strcmp(argv[1], kProgramRole) == 0) {
        return RunProgram(argv[0]);
    }
    return argc > 2 ? RunReference(argv[0], argv[2]) : 2;
}

// Needs at least one repetition, as the medians have no value without one.
void PrintStartUpTable(const fs::path& dataFolder, const WindowShape& mainMenu, int repetitions, const char* self)
{
    const fs::path shapeFile = dataFolder / "main-menu.shape";
    WriteShape(mainMenu, shapeFile);
    std::printf("| Users | Program to the main menu painted | Reference to the same painted | Ratio | Goal | "
                "Program to the tray's first count | Peak memory, program (at its paint) | Peak memory, reference | "
                "Ratio | Goal |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::uintmax_t records : {std::uintmax_t{1024}, std::uintmax_t{32768}}) {
        const fs::path folder = CopyOfFiles(dataFolder, dataFolder / ("start-" + std::to_string(records)), records);
        std::vector<double> paint, count, memory, paintMemory, referencePaint, referenceMemory;
        // One of each first, not counted: the files and the libraries into the page cache.
        Start(self, folder, {kProgramRole});
        Start(self, folder, {kReferenceRole, shapeFile.string()});
        // Program and reference take turns, so a slow spell of the machine falls on both and
        // disturbs their ratio less.
        for (int i = 0; i < repetitions; ++i) {
            const Started program = Start(self, folder, {kProgramRole});
            const Started reference = Start(self, folder, {kReferenceRole, shapeFile.string()});
            paint.push_back(program.paintMs);
            count.push_back(program.countMs);
            memory.push_back(program.peakMiB);
            paintMemory.push_back(program.paintPeakMiB);
            referencePaint.push_back(reference.paintMs);
            referenceMemory.push_back(reference.peakMiB);
        }
        const double timeRatio = MedianOf(paint) / MedianOf(referencePaint);
        const double memoryRatio = MedianOf(memory) / MedianOf(referenceMemory);
        // One record in sixteen is taken as not live: 1,024 records give 960 users, 32,768 give
        // 30,720.
        const std::uintmax_t live = records - records / 16;
        // The goals are judged on the unrounded ratios, so 1.152 is printed as 1.15 and still "not
        // met".
        std::printf("| %ju in %ju records | %s | %s | %.2f | at most 1.15: %s | %s | %s (%.1f MiB) | %s | %.2f | at most "
                    "1.20: %s |\n",
                    live, records, Spread(paint, "ms").c_str(), Spread(referencePaint, "ms").c_str(), timeRatio,
                    timeRatio <= 1.15 ? "met" : "not met", Spread(count, "ms").c_str(), Spread(memory, "MiB").c_str(),
                    MedianOf(paintMemory),
                    Spread(referenceMemory, "MiB").c_str(), memoryRatio, memoryRatio <= 1.2 ? "met" : "not met");
        std::fflush(stdout);
    }
    std::printf("\n");
}

}  // namespace telvara::bench
