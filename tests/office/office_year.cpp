// A busy office on one data folder, for as many working days as asked: desks as processes
// of office_desk (the real dialogs, offscreen) take messages, read and delete them, add
// and remove users, edit the phone book and save settings, while exports run and, at
// seeded moments, a desk is killed, a file operation fails, the disk fills up, the lock is
// held from outside, the lock file is replaced, or a journal from nowhere turns up. After
// every round of commands (one per desk, run at once) the files are read and checked
// against a model of what each desk was told; a broken invariant stops the run at once
// with the seed, the round, the commands that led there and the bytes concerned.
#include "folder_lock.h"
#include "journal_bytes.h"
#include "records.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace telvara::office {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Every kind of trouble the office can meet. The run takes those named in --faults.
const std::vector<std::string> kAllFaults = {"kill",        "seam",         "diskfull",   "lockheld", "lockreplaced",
                                             "lockinhold",  "journal",      "stalejournal", "readers",
                                             "tails",       "zerorecords"};

struct Options {
    std::uint64_t seed = 0;
    int days = 250;
    int callsPerDay = 280;
    int desks = 8;
    int users = 12;
    int startId = 1;
    int waitMs = 400;
    std::set<std::string> faults;
    std::string deskProgram;
    std::string telvara;
    std::string shim;  // office_shim, preloaded into every desk
    fs::path work;
    bool keepWork = false;
};

std::string Hex(const std::uint8_t* bytes, std::size_t size)
{
    std::string out;
    char piece[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(piece, sizeof piece, "%02x", bytes[i]);
        out += piece;
        // A line break replaces the space after bytes 32, 64 and so on. Its six spaces match the
        // indent that callers put before the first line of a dump.
        out += (i + 1) % 32 == 0 ? "\n      " : " ";
    }
    return out;
}

// A file that does not exist reads as no bytes. Check relies on this for phone.dat and dial.cfg,
// which are not there until a desk first writes them.
Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Cuts a file into whole records. The division drops a partial record at the end without a word,
// so Check looks at the sizes of the data files before it calls this.
template <class Record>
std::vector<Record> Records(const Bytes& bytes)
{
    std::vector<Record> records(bytes.size() / Record::kSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * Record::kSize), Record::kSize,
                    records[i].Bytes().begin());
    }
    return records;
}

template <class Record>
std::string RecordHex(const Record& record)
{
    return Hex(record.Bytes().data(), record.Bytes().size());
}

// One desk process and the command it is carrying out.
struct Desk {
    int number = 0;
    pid_t pid = -1;
    int toDesk = -1;
    int fromDesk = -1;
    std::string pending;  // bytes read but not yet a whole line
    std::string command;
    std::vector<std::string> lines;
    bool working = false;
    bool dead = false;
    bool killSent = false;  // since its last start: it may end even after it said "end"
    // The exit status, or 128 plus the signal number: a desk ended by SIGKILL has 137.
    int status = 0;
};

// What the model knows of a user: the record's place is its index in `users`.
struct User {
    std::string name;
    // A removed user keeps its entry, since the index must go on matching the place in user.dat,
    // where the record stays with kRemovedName as its name.
    bool removed = false;
    // Counted in arrivals and not in message ids, because a renumbering changes the ids but leaves
    // the order of the messages as it was.
    std::int64_t readUpTo = 0;  // the arrival number of the last message marked read
    bool readUncertain = false; // a reader of this user was stopped: its last marks may be in
};

// An entry of the phone book as the model holds it. As with users, its index is the record's place
// in phone.dat, so a deleted entry is flagged and not erased.
struct Phone {
    char letter;
    std::string name;
    std::string company;
    std::string phone;
    bool deleted = false;
};

struct Message {
    std::string user;
    std::int64_t arrival = 0;  // the order in message.dat, which is the order of the ids
    std::int16_t id = 0;       // as the last check found it
};

struct Summary {
    long taken = 0, deleted = 0, exported = 0, exports = 0, pdfs = 0, renumberings = 0, kills = 0;
    long seamFaults = 0, diskFulls = 0, locksHeld = 0, locksReplaced = 0, journals = 0, busyBoxes = 0;
    long restarts = 0, rounds = 0, usersAdded = 0, usersRemoved = 0, phoneAdded = 0, phoneDeleted = 0;
    long settingsSaved = 0, boxes = 0, faultyStops = 0, partialTakes = 0;
    long staleJournals = 0, recordEnds = 0, readerStreams = 0, locksChangedInHolds = 0;
    std::vector<double> okMs, nextMs;
};

struct FolderNow;

class Office {
public:
    // Members are initialised in the order of their declaration, so o_ already holds the options
    // when random_ takes its seed from it. Declaring random_ first would seed it from an
    // uninitialised member.
    explicit Office(Options options) : o_(std::move(options)), random_(o_.seed) {}
    int Run();

private:
    // Desks.
    void Start(Desk& desk);
    void Launch(Desk& desk);
    void AwaitReady(Desk& desk);
    void Send(Desk& desk, const std::string& command);
    void Kill(Desk& desk);
    bool ReadLines(Desk& desk);
    void WaitForRound(std::vector<Desk*> working, Desk* victim, int killAfterUs);
    void WaitFor(std::vector<Desk*> working, Desk* victim, int killAfterUs,
                 std::optional<std::chrono::milliseconds> limit);
    void Restart(Desk& desk);
    // The model.
    void Learn(Desk& desk, bool stopped);
    void Check(const std::string& when);
public:
    // The checkers of Check, one per invariant (kCheckers).
    void CheckRecordsWhole(FolderNow& now);
    void CheckNoScratchLeft(FolderNow& now);
    void CheckPlantedSetAside(FolderNow& now);
    void CheckIds(FolderNow& now);
    void CheckReadsShown(FolderNow& now);
    void CheckMessagesKept(FolderNow& now);
    void CheckUsers(FolderNow& now);
    void CheckUnread(FolderNow& now);
    void CheckPhoneBook(FolderNow& now);
    void CheckSettings(FolderNow& now);
    void CheckFlushedBeforeRename(FolderNow& now);
private:
    [[noreturn]] void Broken(const std::string& what, const std::string& bytes);
    // The day's work.
    void Round();
    void RunAlone(Desk& desk, const std::string& command, bool aimedAt, bool kill, int killAfterUs);
    void ArmFault(Desk& desk, const std::string& command);
    void CheckEnd(const Desk& desk, bool aimedAt);
    std::string PlanCommand(Desk& desk, std::set<std::string>& busyUsers);
    void Export();
    void PrintPdf();
    void PlantJournal();
    void ReplaceLock();
    void ChangeLockFile();
    void ChangeLockInHold();
    fs::path PauseFile(const Desk& desk) const;
    void Quit(Desk& desk);
    void AwaitEnd(Desk& desk);
    std::string PlanTake(std::set<std::string>& busyUsers);
    void PlantStaleJournal();
    void RunAfterPlanting(const std::string& what);
    void PlantRecordEnd(bool zeros);
    void StreamOfReaders();
    void ExportOntoFolderName();
    void FillDisk();
    void FreeDisk();
    void HoldLockFromOutside();
    std::string FolderDigest();
    void PrintSummary(double seconds);
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    void Note(const std::string& line);

    Options o_;
    std::mt19937_64 random_;
    fs::path folder_;
    fs::path diskRoot_;
    bool mounted_ = false;
    std::vector<Desk> desks_;
    std::vector<User> users_;
    std::vector<Phone> phones_;
    std::optional<std::string> prefix_;
    std::map<std::string, Message> stored_;
    std::map<std::string, std::string> toldTaken_;   // caller to user, this round
    std::map<std::string, std::string> maybeTaken_;  // a desk was stopped while taking it
    std::set<std::string> toldDeleted_;
    std::set<std::string> maybeDeleted_;
    std::vector<std::pair<std::string, std::string>> toldRead_;  // user, caller
    std::vector<std::pair<std::string, std::string>> stoppedReads_;  // what a stopped reader said it showed
    std::map<std::string, std::int64_t> stoppedAfterDelete_;  // user: the message its stopped reader deleted last
    // Bytes planted that must turn up under a name beginning with the stem, and the names
    // already matched to what was planted before.
    std::vector<std::pair<std::string, Bytes>> plantedAside_;
    std::set<std::string> setAsideSeen_;
    std::vector<Bytes> renumberDats_;  // every renumber.dat seen, oldest first
    std::string self_;                 // this program, which also runs the streams of readers
    bool checkedOnce_ = false;
    std::uint16_t checkedRenumberCount_ = 0;
    // Records appended at once by several desks land in the order of their holds: the check
    // takes them in file order from what the desks were told (or may have done).
    std::set<std::string> toldUserAdded_, maybeUserAdded_, maybeUserRemoved_;
    std::set<std::string> toldPhoneAdded_, maybePhoneAdded_, maybePhoneDeleted_;
    std::optional<std::string> maybePrefix_;
    std::set<std::string> toldPrefixes_;
    std::map<std::string, long> opsOf_;  // file operations of each desk's last command of each kind  // saved this round, at once: the last hold's stays
    std::int64_t arrivals_ = 0;
    long callers_ = 0;
    int day_ = 0;
    int nextUser_ = 0;
    int nextPhone_ = 0;
    std::uint16_t renumberCount_ = 0;
    bool renumberSeen_ = false;
    bool diskFull_ = false;
    bool staleDue_ = false;
    Clock::time_point outsideHoldEnds_;  // when the lock held from outside is let go  // a renumbering came: its journal is planted again soon
    // The users handed out in rounds that have not been checked yet. The next round starts from
    // them, so that no second desk works on a user whose state is still open.
    std::set<std::string> busyUntilChecked_;
    std::deque<std::string> history_;
    std::ofstream commandLog_;  // every command of the run, in the work folder
    Summary summary_;
};

// Records a line twice: in history_, which Broken prints, and in the log of the whole run. The log
// is opened at the first note, because the work folder does not exist when the Office is built.
void Office::Note(const std::string& line)
{
    history_.push_back("round " + std::to_string(summary_.rounds) + ": " + line);
    if (!commandLog_.is_open()) {
        commandLog_.open(o_.work / "commands.log", std::ios::trunc);
    }
    commandLog_ << history_.back() << '\n';
    // The failure report shows at most the last 120 notes; older ones remain in commands.log.
    while (history_.size() > 120) {
        history_.pop_front();
    }
}

// Starts the desk's process; its "ready" is awaited apart.
void Office::Launch(Desk& desk)
{
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        std::perror("office: pipe");
        std::exit(2);
    }
    const fs::path log = o_.work / ("desk" + std::to_string(desk.number) + ".log");
    const fs::path config = o_.work / ("config" + std::to_string(desk.number));
    fs::create_directories(config);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(err, 2);
        if (chdir(folder_.c_str()) != 0) {
            _exit(126);
        }
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("TELVARA_OFFICE_WAIT_MS", std::to_string(o_.waitMs).c_str(), 1);
        if (!o_.shim.empty()) {
            setenv("LD_PRELOAD", o_.shim.c_str(), 1);
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            setenv("TELVARA_OFFICE_SYNC_LOG", (o_.work / "unflushed-renames.log").c_str(), 1);
            setenv("TELVARA_OFFICE_PAUSE_FILE", PauseFile(desk).c_str(), 1);
        }
        execl(o_.deskProgram.c_str(), o_.deskProgram.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    desk.pid = pid;
    desk.toDesk = in[1];
    desk.fromDesk = out[0];
    desk.pending.clear();
    desk.lines.clear();
    desk.dead = false;
    desk.killSent = false;
    desk.working = true;
    desk.command = "start";
}

void Office::Start(Desk& desk)
{
    Launch(desk);
    AwaitReady(desk);
}

void Office::AwaitReady(Desk& desk)
{
    WaitForRound({&desk}, nullptr, 0);
    const bool ready = !desk.dead && !desk.lines.empty() && desk.lines.front() == "ready";
    if (!ready) {
        // What start-up stopped on is most likely a file left in the folder.
        std::string left;
        for (const char* name : {"renumber.jnl", "renumber.dat", "renumber.tmp", "tempmess.dat", "tempuser.dat",
                                 "dial.tmp", "msgid.dat"}) {
            if (fs::exists(folder_ / name)) {
                const Bytes bytes = ReadAll(folder_ / name);
                left += "      " + std::string(name) + " (" + std::to_string(bytes.size()) + " bytes): " +
                        Hex(bytes.data(), std::min<std::size_t>(bytes.size(), 128)) + "\n";
            }
        }
        Broken("desk " + std::to_string(desk.number) + " could not start (status " + std::to_string(desk.status) +
                   ", said: " + (desk.lines.empty() ? std::string("nothing") : desk.lines.front()) + ")",
               left);
    }
}

// Hands over one command without waiting. The desk must be between commands, since the old lines
// are dropped here and what is read from now on counts as the answer to this command.
void Office::Send(Desk& desk, const std::string& command)
{
    desk.command = command;
    desk.lines.clear();
    desk.working = true;
    const std::string line = command + "\n";
    if (write(desk.toDesk, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        // The desk died: WaitForRound finds its end.
    }
}

void Office::Kill(Desk& desk)
{
    kill(desk.pid, SIGKILL);
    desk.killSent = true;
    ++summary_.kills;
}

// Reads what the desk said; false once it has ended.
bool Office::ReadLines(Desk& desk)
{
    char buffer[4096];
    // This read would block on a silent desk, so it is called after poll has reported something on
    // the pipe.
    const ssize_t got = read(desk.fromDesk, buffer, sizeof buffer);
    // A result of 0 means that the desk has closed its output, which it does by ending. waitpid
    // then collects the process and yields its status; the lines it said before stay for Learn.
    if (got <= 0) {
        close(desk.fromDesk);
        close(desk.toDesk);
        int status = 0;
        waitpid(desk.pid, &status, 0);
        desk.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        desk.dead = true;
        desk.working = false;
        return false;
    }
    // A read may stop in the middle of a line. After "took k1 2.5\nen" the first line is taken and
    // "en" waits in pending for the rest.
    desk.pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = desk.pending.find('\n')) != std::string::npos;) {
        std::string line = desk.pending.substr(0, end);
        desk.pending.erase(0, end + 1);
        // "end" only marks the desk as idle and is not kept, while "ready" and "startfail" also go
        // into lines, where Start looks for them.
        if (line == "end" || (desk.command == "start" && (line == "ready" || line == "startfail"))) {
            desk.working = false;
            if (line == "end") {
                continue;
            }
        }
        desk.lines.push_back(std::move(line));
    }
    return true;
}

// Waits until every desk of the round has said "end" or ended; the victim is killed
// killAfterUs microseconds after the round began unless it finished before.
void Office::WaitForRound(std::vector<Desk*> working, Desk* victim, int killAfterUs)
{
    WaitFor(std::move(working), victim, killAfterUs, std::nullopt);
}

// As WaitForRound; with a limit, it returns once that much time has gone, whoever is left.
void Office::WaitFor(std::vector<Desk*> working, Desk* victim, int killAfterUs,
                     std::optional<std::chrono::milliseconds> limit)
{
    const auto begun = Clock::now();
    const auto deadline = begun + std::chrono::seconds(120);
    bool killed = victim == nullptr;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Desk*> whose;
        for (Desk* desk : working) {
            if (desk->working && !desk->dead) {
                fds.push_back({desk->fromDesk, POLLIN, 0});
                whose.push_back(desk);
            }
        }
        if (fds.empty()) {
            return;
        }
        int timeoutMs = 1000;
        if (limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(begun + *limit - Clock::now());
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, timeoutMs));
        }
        if (!killed) {
            const auto at = begun + std::chrono::microseconds(killAfterUs);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
            timeoutMs = static_cast<int>(std::max<long long>(0, left));
        }
        poll(fds.data(), fds.size(), timeoutMs);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0) {
                ReadLines(*whose[i]);
            }
        }
        if (limit && Clock::now() >= begun + *limit) {
            return;
        }
        if (!killed && Clock::now() >= begun + std::chrono::microseconds(killAfterUs)) {
            killed = true;
            if (victim->working && !victim->dead) {
                Kill(*victim);
                Note("desk " + std::to_string(victim->number) + " killed");
            }
        }
        if (Clock::now() > deadline) {
            std::string stuck;
            for (Desk* desk : whose) {
                stuck += " desk " + std::to_string(desk->number) + " (" + desk->command + ")";
            }
            Broken("a desk did not finish its command within 120 s:" + stuck, "");
        }
    }
}

void Office::Restart(Desk& desk)
{
    // Not while the lock is held from outside: the start would rightly find the folder busy.
    std::this_thread::sleep_until(outsideHoldEnds_);
    ++summary_.restarts;
    Note("desk " + std::to_string(desk.number) + " restarted after status " + std::to_string(desk.status));
    Start(desk);
}

// Takes into the model what a desk said about the command it carried out. A desk that was
// stopped (killed, or ended by a failed file operation) may have done the step it was in.
void Office::Learn(Desk& desk, bool stopped)
{
    std::istringstream words(desk.command);
    std::string command, a, b;
    words >> command >> a >> b;
    Note("desk " + std::to_string(desk.number) + ": " + desk.command + " ->" +
         [&] {
             std::string said;
             for (const auto& line : desk.lines) {
                 said += " [" + line + "]";
             }
             return said;
         }() +
         (stopped ? " STOPPED status " + std::to_string(desk.status) : ""));
    bool took = false, added = false, removed = false, saved = false, phoneDone = false, opened = false;
    std::optional<std::string> deleting;
    for (const std::string& line : desk.lines) {
        std::istringstream said(line);
        std::string what, who;
        double ms = 0;
        said >> what >> who >> ms;
        if (what == "ops") {
            opsOf_[std::to_string(desk.number) + command] = std::stol(who);
        } else if (what == "busy") {
            ++summary_.busyBoxes;
        } else if (what == "box") {
            ++summary_.boxes;
        } else if (what == "took") {
            toldTaken_[who] = a;
            took = true;
            ++summary_.taken;
            summary_.okMs.push_back(ms);
        } else if (what == "read") {
            // A stopped desk may have shown a message whose mark a failed write lost.
            (stopped ? stoppedReads_ : toldRead_).emplace_back(a, who);
            if (opened) {
                summary_.nextMs.push_back(ms);
            }
            opened = true;
        } else if (what == "shown") {
            summary_.nextMs.push_back(ms);
        } else if (what == "last") {
            std::istringstream(line.substr(5)) >> ms;
            summary_.nextMs.push_back(ms);
        } else if (what == "deleting") {
            deleting = who;
        } else if (what == "deleted") {
            toldDeleted_.insert(who);
            deleting.reset();
            ++summary_.deleted;
        } else if (what == "added") {
            added = true;
        } else if (what == "removed") {
            removed = true;
        } else if (what == "saved") {
            saved = true;
        } else if (what == "phoneadded" || what == "phonedeleted") {
            phoneDone = true;
        }
    }
    auto user = [&](const std::string& name) -> User* {
        for (User& u : users_) {
            if (!u.removed && u.name == name) {
                return &u;
            }
        }
        return nullptr;
    };
    if (command == "take" && !took && stopped) {
        maybeTaken_[b] = a;
    } else if (command == "read" && stopped) {
        if (User* u = user(a)) {
            u->readUncertain = true;
        }
        // After a Delete the reader shows the message after the one deleted, and a Next
        // from there marks the one after that.
        const auto step = std::find_if(desk.lines.rbegin(), desk.lines.rend(), [](const std::string& line) {
            return line.rfind("box ", 0) != 0 && line != "busy";
        });
        if (step != desk.lines.rend() && step->rfind("deleted ", 0) == 0) {
            if (const auto m = stored_.find(step->substr(8)); m != stored_.end()) {
                stoppedAfterDelete_[a] = m->second.arrival;
            }
        }
        if (deleting) {
            maybeDeleted_.insert(*deleting);
        }
    } else if (command == "adduser") {
        if (added) {
            toldUserAdded_.insert(a);
            ++summary_.usersAdded;
        } else if (stopped) {
            maybeUserAdded_.insert(a);
        }
    } else if (command == "removeuser") {
        if (removed) {
            if (User* u = user(a)) {
                u->removed = true;
            }
            ++summary_.usersRemoved;
        } else if (stopped) {
            maybeUserRemoved_.insert(a);
        }
    } else if (command == "prefix") {
        if (saved) {
            toldPrefixes_.insert(a);
            ++summary_.settingsSaved;
        } else if (stopped) {
            maybePrefix_ = a;
        }
    } else if (command == "phoneadd") {
        std::string phone, company;
        words >> phone >> company;
        if (phoneDone) {
            toldPhoneAdded_.insert(desk.command);
            ++summary_.phoneAdded;
        } else if (stopped) {
            maybePhoneAdded_.insert(desk.command);
        }
    } else if (command == "phonedel") {
        if (phoneDone) {
            for (Phone& p : phones_) {
                if (!p.deleted && p.name == b) {
                    p.deleted = true;
                }
            }
            ++summary_.phoneDeleted;
        } else if (stopped) {
            maybePhoneDeleted_.insert(b);
        }
    }
}

// Reports the broken rule with all that is needed to look into it and to repeat the run, then ends
// the program with status 1. It does not return, and Check relies on that: the code after a call
// assumes that the tested rule holds.
[[noreturn]] void Office::Broken(const std::string& what, const std::string& bytes)
{
    std::fprintf(stderr, "\noffice: INVARIANT BROKEN: %s\n", what.c_str());
    std::fprintf(stderr, "office: seed %" PRIu64 ", day %d, round %ld, faults:", o_.seed, day_ + 1, summary_.rounds);
    for (const auto& f : o_.faults) {
        std::fprintf(stderr, " %s", f.c_str());
    }
    std::fprintf(stderr, "\noffice: the commands that led there, oldest first:\n");
    for (const auto& line : history_) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
    if (!bytes.empty()) {
        std::fprintf(stderr, "office: the bytes concerned:\n%s\n", bytes.c_str());
    }
    // The copy goes outside the small disk, whose contents disappear with the unmount below.
    // Errors while copying are ignored, so that the rest of the report still comes out.
    const fs::path kept = o_.work / "folder-at-failure";
    std::error_code ignored;
    fs::remove_all(kept, ignored);
    fs::copy(folder_, kept, fs::copy_options::recursive, ignored);
    // std::exit does not destroy the Office, so lines still in the stream's buffer would be lost
    // without this flush.
    commandLog_.flush();
    std::fprintf(stderr, "office: the folder is kept in %s, every command in %s, the desks' logs beside them\n",
                 kept.c_str(), (o_.work / "commands.log").c_str());
    std::string faults;
    for (const auto& f : o_.faults) {
        faults += (faults.empty() ? "" : ",") + f;
    }
    std::fprintf(stderr, "office: to repeat: office_year --seed %" PRIu64 " --days %d --calls %d --desks %d --start-id %d --faults %s\n",
                 o_.seed, o_.days, o_.callsPerDay, o_.desks, o_.startId, faults.empty() ? "none" : faults.c_str());
    for (Desk& desk : desks_) {
        if (!desk.dead && desk.pid > 0) {
            kill(desk.pid, SIGKILL);
        }
    }
    // The killed desks may not be gone yet and have the folder as their working folder. A detached
    // unmount succeeds all the same and is completed once nothing uses the disk.
    if (mounted_) {
        umount2(diskRoot_.c_str(), MNT_DETACH);
    }
    std::exit(1);
}

// One look at the folder, which every checker reads.
struct FolderNow {
    std::string when;
    Bytes messageBytes, userBytes, phoneBytes, idBytes;
    std::vector<MessageRecord> messages;
    std::vector<UserRecord> users;
    std::vector<PhoneRecord> phones;
    std::map<std::string, std::size_t> place;  // caller to its record in message.dat
    std::int16_t counter = 0;
    bool renumberedNow = false;  // renumber.dat counts another renumbering than at the last check
};

// The invariants, each one checker, in the order they build on one another: the ids are
// checked before the messages are matched to the model, the messages before the unread ones.
struct Checker {
    const char* invariant;
    void (Office::*check)(FolderNow& now);
};
const Checker kCheckers[] = {
    {"every record of message.dat, user.dat and phone.dat is whole", &Office::CheckRecordsWhole},
    {"no scratch file or journal is left", &Office::CheckNoScratchLeft},
    {"what was planted is set aside byte for byte", &Office::CheckPlantedSetAside},
    {"ids are unique and rise, and msgid.dat is not below them", &Office::CheckIds},
    {"every message a reader showed was taken", &Office::CheckReadsShown},
    {"every message told stored is there once until told deleted", &Office::CheckMessagesKept},
    {"user.dat holds the model's users", &Office::CheckUsers},
    {"each user's unread messages are the model's", &Office::CheckUnread},
    {"phone.dat holds the model's entries", &Office::CheckPhoneBook},
    {"dial.cfg holds the last dial prefix saved", &Office::CheckSettings},
    {"every file renamed into place was flushed first", &Office::CheckFlushedBeforeRename},
};

// The invariants, with every desk between commands.
void Office::Check(const std::string& when)
{
    FolderNow now;
    now.when = when;
    now.messageBytes = ReadAll(folder_ / "message.dat");
    now.userBytes = ReadAll(folder_ / "user.dat");
    now.phoneBytes = ReadAll(folder_ / "phone.dat");
    now.idBytes = ReadAll(folder_ / "msgid.dat");
    now.messages = Records<MessageRecord>(now.messageBytes);
    now.users = Records<UserRecord>(now.userBytes);
    now.phones = Records<PhoneRecord>(now.phoneBytes);
    // Renumberings, as renumber.dat counts them.
    if (fs::exists(folder_ / "renumber.dat")) {
        const Bytes renumbered = ReadAll(folder_ / "renumber.dat");
        if (renumbered.size() >= 2) {
            const auto count = static_cast<std::uint16_t>(renumbered[0] | (renumbered[1] << 8));
            if (!renumberSeen_ || count != renumberCount_) {
                if (renumberSeen_ || count != 0) {
                    ++summary_.renumberings;
                }
                renumberDats_.push_back(renumbered);
                staleDue_ = true;
                Note("renumbering " + std::to_string(count) + " seen");
            }
            renumberCount_ = count;
            renumberSeen_ = true;
        }
    }
    now.renumberedNow = checkedOnce_ && checkedRenumberCount_ != renumberCount_;
    checkedOnce_ = true;
    checkedRenumberCount_ = renumberCount_;
    for (const Checker& checker : kCheckers) {
        (this->*checker.check)(now);
    }
    toldTaken_.clear();
    maybeTaken_.clear();
    toldDeleted_.clear();
    maybeDeleted_.clear();
    toldRead_.clear();
    stoppedReads_.clear();
    stoppedAfterDelete_.clear();
    maybeUserAdded_.clear();
    toldPhoneAdded_.clear();
    maybeUserRemoved_.clear();
    maybePhoneAdded_.clear();
    maybePhoneDeleted_.clear();
    maybePrefix_.reset();
}

void Office::CheckRecordsWhole(FolderNow& now)
{
    for (const auto& [name, size, bytes] : {std::tuple{"message.dat", MessageRecord::kSize, &now.messageBytes},
                                            std::tuple{"user.dat", UserRecord::kSize, &now.userBytes},
                                            std::tuple{"phone.dat", PhoneRecord::kSize, &now.phoneBytes}}) {
        if (bytes->size() % static_cast<std::size_t>(size) != 0) {
            const std::size_t whole = bytes->size() - bytes->size() % static_cast<std::size_t>(size);
            Broken(std::string(name) + " ends in a partial record " + now.when,
                   "      " + Hex(bytes->data() + whole, bytes->size() - whole));
        }
    }
}

void Office::CheckNoScratchLeft(FolderNow& now)
{
    for (const char* scratch : {"tempmess.dat", "tempuser.dat", "renumber.tmp", "dial.tmp", "renumber.jnl"}) {
        if (fs::exists(folder_ / scratch)) {
            const Bytes left = ReadAll(folder_ / scratch);
            Broken(std::string(scratch) + " is left in the folder " + now.when,
                   "      " + Hex(left.data(), std::min<std::size_t>(left.size(), 256)));
        }
    }
}

// A journal planted is kept under a set-aside name with the very bytes planted, and a
// partial record under NAME.tail*: nothing of either is applied or lost.
void Office::CheckPlantedSetAside(FolderNow& now)
{
    auto keptAside = [&](const std::string& stem, const Bytes& planted) {
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(stem, 0) == 0 && setAsideSeen_.count(name) == 0 && ReadAll(entry.path()) == planted) {
                setAsideSeen_.insert(name);
                return true;
            }
        }
        return false;
    };
    for (const auto& [stem, planted] : plantedAside_) {
        if (!keptAside(stem, planted)) {
            std::string names;
            for (const auto& entry : fs::directory_iterator(folder_)) {
                names += " " + entry.path().filename().string();
            }
            Broken("the " + std::to_string(planted.size()) + " bytes planted to be set aside as " + stem +
                       "* are not kept under that name " + now.when,
                   "      the folder:" + names + "\n      planted: " +
                       Hex(planted.data(), std::min<std::size_t>(planted.size(), 128)));
        }
    }
    plantedAside_.clear();
}

// Ids: unique, rising in file order, never above the counter.
void Office::CheckIds(FolderNow& now)
{
    if (now.idBytes.size() != 2) {
        Broken("msgid.dat holds " + std::to_string(now.idBytes.size()) + " bytes " + now.when, "");
    }
    now.counter = static_cast<std::int16_t>(now.idBytes[0] | (now.idBytes[1] << 8));
    std::int16_t highest = 1;
    const auto& messages = now.messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessageRecord& m = messages[i];
        if (i > 0 && m.MessageId() <= messages[i - 1].MessageId()) {
            Broken("message ids do not rise in file order at records " + std::to_string(i - 1) + " and " +
                       std::to_string(i) + " " + now.when,
                   "      " + RecordHex(messages[i - 1]) + "\n      " + RecordHex(m));
        }
        highest = std::max(highest, m.MessageId());
        const std::string caller = m.CallerName();
        if (const auto [at, fresh] = now.place.emplace(caller, i); !fresh) {
            Broken("message " + caller + " is stored twice, records " + std::to_string(at->second) + " and " +
                       std::to_string(i) + " " + now.when,
                   "      " + RecordHex(messages[at->second]) + "\n      " + RecordHex(m));
        }
    }
    if (now.counter < highest) {
        std::string record;
        for (const auto& m : messages) {
            if (m.MessageId() == highest) {
                record = "      " + RecordHex(m);
            }
        }
        Broken("msgid.dat holds " + std::to_string(now.counter) + ", below the highest stored id " +
                   std::to_string(highest) + " " + now.when,
               "      msgid.dat: " + Hex(now.idBytes.data(), now.idBytes.size()) + "\n" + record);
    }
}

// Reads: each message a reader showed (opening or Next) marks the user's messages up to
// it. A round gives each user to one desk only, so what a reader showed was there before.
void Office::CheckReadsShown(FolderNow& now)
{
    for (const auto& [name, caller] : toldRead_) {
        const auto m = stored_.find(caller);
        for (User& u : users_) {
            if (!u.removed && u.name == name && m != stored_.end()) {
                u.readUpTo = std::max(u.readUpTo, m->second.arrival);
            }
        }
        if (m == stored_.end() && toldDeleted_.count(caller) == 0 && maybeDeleted_.count(caller) == 0) {
            Broken("a reader of " + name + " showed " + caller + ", which no desk took " + now.when, "");
        }
    }
    for (const auto& [name, caller] : stoppedReads_) {
        if (stored_.count(caller) == 0 && toldDeleted_.count(caller) == 0 && maybeDeleted_.count(caller) == 0) {
            Broken("a reader of " + name + " showed " + caller + ", which no desk took " + now.when, "");
        }
    }
}

// Messages: every one told stored is there exactly once until told deleted.
void Office::CheckMessagesKept(FolderNow& now)
{
    const auto& messages = now.messages;
    auto& place = now.place;
    for (const std::string& caller : toldDeleted_) {
        if (place.count(caller) != 0) {
            Broken("message " + caller + " was deleted at a desk but is still stored " + now.when,
                   "      " + RecordHex(messages[place[caller]]));
        }
        stored_.erase(caller);
        toldTaken_.erase(caller);
    }
    for (auto it = stored_.begin(); it != stored_.end();) {
        if (place.count(it->first) != 0) {
            ++it;
            continue;
        }
        if (maybeDeleted_.count(it->first) != 0) {
            it = stored_.erase(it);
            continue;
        }
        Broken("message " + it->first + " for " + it->second.user + ", stored since arrival " +
                   std::to_string(it->second.arrival) + " as id " + std::to_string(it->second.id) +
                   ", is no longer in message.dat " + now.when,
               "");
    }
    for (const auto& [caller, user] : toldTaken_) {
        if (place.count(caller) == 0) {
            Broken("message " + caller + " for " + user + " was reported taken but is not in message.dat " + now.when,
                   "");
        }
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string caller = messages[i].CallerName();
        auto known = stored_.find(caller);
        if (known == stored_.end()) {
            std::string user;
            if (auto t = toldTaken_.find(caller); t != toldTaken_.end()) {
                user = t->second;
            } else if (auto m = maybeTaken_.find(caller); m != maybeTaken_.end()) {
                user = m->second;
                ++summary_.partialTakes;
            } else {
                Broken("message.dat record " + std::to_string(i) + " holds a message no desk took " + now.when,
                       "      " + RecordHex(messages[i]));
            }
            known = stored_.emplace(caller, Message{user, ++arrivals_, 0}).first;
        }
        if (!messages[i].ForUserIs(known->second.user)) {
            Broken("message " + caller + " is now for " + messages[i].ForUser() + ", not " + known->second.user +
                       " " + now.when,
                   "      " + RecordHex(messages[i]));
        }
        if (known->second.id != 0 && known->second.id != messages[i].MessageId() && !now.renumberedNow) {
            Broken("message " + caller + " changed its id from " + std::to_string(known->second.id) + " to " +
                       std::to_string(messages[i].MessageId()) + " without a renumbering " + now.when,
                   "      " + RecordHex(messages[i]));
        }
        known->second.id = messages[i].MessageId();
    }
}

// Users: exactly the records the model holds, in order.
void Office::CheckUsers(FolderNow& now)
{
    const auto& users = now.users;
    for (std::size_t i = users_.size(); i < users.size(); ++i) {
        const std::string name = users[i].Name();
        if (toldUserAdded_.erase(name) != 0 || maybeUserAdded_.erase(name) != 0) {
            users_.push_back({name});
        }
    }
    if (!toldUserAdded_.empty()) {
        Broken("user " + *toldUserAdded_.begin() + " was added in Setup but user.dat does not hold it " + now.when,
               "");
    }
    for (const std::string& name : maybeUserRemoved_) {
        for (std::size_t i = 0; i < users_.size() && i < users.size(); ++i) {
            if (!users_[i].removed && users_[i].name == name && users[i].NameIs(kRemovedName)) {
                users_[i].removed = true;
            }
        }
    }
    std::string userDump;
    for (std::size_t i = 0; i < users.size(); ++i) {
        userDump += "      user.dat " + std::to_string(i) + ": " + RecordHex(users[i]) + "\n";
    }
    if (users.size() != users_.size()) {
        Broken("user.dat holds " + std::to_string(users.size()) + " records, the model " +
                   std::to_string(users_.size()) + " " + now.when,
               userDump);
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::string expected = users_[i].removed ? std::string(kRemovedName) : users_[i].name;
        if (!users[i].NameIs(expected)) {
            Broken("user.dat record " + std::to_string(i) + " is " + users[i].Name() + ", the model says " + expected +
                       " " + now.when,
                   userDump);
        }
    }
}

// Unread messages: exactly those the model says, for every user. A reader that was stopped
// may have marked what it showed before it could say so, and at most the one message it was
// about to show next (after a Delete, the one after the message shown in the deleted one's
// place): the file must agree with one of those places, which the model takes.
void Office::CheckUnread(FolderNow& now)
{
    for (std::size_t i = 0; i < users_.size(); ++i) {
        User& u = users_[i];
        if (u.removed) {
            continue;
        }
        const std::int16_t lastRead = now.users[i].LastReadId();
        std::vector<std::pair<std::int64_t, std::string>> unreadInFile;
        std::vector<std::int64_t> arrivals;  // of the user's stored messages, in order
        for (const auto& [caller, m] : stored_) {
            if (m.user != u.name) {
                continue;
            }
            arrivals.push_back(m.arrival);
            if (m.id > lastRead) {
                unreadInFile.emplace_back(m.arrival, caller);
            }
        }
        std::sort(unreadInFile.begin(), unreadInFile.end());
        std::sort(arrivals.begin(), arrivals.end());
        std::vector<std::int64_t> places = {u.readUpTo};
        if (u.readUncertain) {
            std::int64_t furthest = u.readUpTo;
            for (const auto& [name, caller] : stoppedReads_) {
                if (const auto m = stored_.find(caller); name == u.name && m != stored_.end()) {
                    places.push_back(m->second.arrival);
                    furthest = std::max(furthest, m->second.arrival);
                }
            }
            const auto afterDelete = stoppedAfterDelete_.find(u.name);
            const int beyond = afterDelete != stoppedAfterDelete_.end() ? 2 : 1;
            if (afterDelete != stoppedAfterDelete_.end()) {
                furthest = std::max(furthest, afterDelete->second);
            }
            auto next = std::upper_bound(arrivals.begin(), arrivals.end(), furthest);
            for (int step = 0; step < beyond && next != arrivals.end(); ++step, ++next) {
                places.push_back(*next);
            }
        }
        auto unreadAfter = [&](std::int64_t place) {
            std::vector<std::pair<std::int64_t, std::string>> unread;
            for (const auto& [caller, m] : stored_) {
                if (m.user == u.name && m.arrival > place) {
                    unread.emplace_back(m.arrival, caller);
                }
            }
            std::sort(unread.begin(), unread.end());
            return unread;
        };
        const auto agreed = std::find_if(places.begin(), places.end(),
                                         [&](std::int64_t place) { return unreadAfter(place) == unreadInFile; });
        if (agreed == places.end()) {
            auto list = [](const auto& v) {
                std::string s;
                for (const auto& [arrival, caller] : v) {
                    s += " " + caller;
                }
                return s.empty() ? std::string(" (none)") : s;
            };
            std::string dump = "      user.dat " + std::to_string(i) + ": " + RecordHex(now.users[i]) + "\n";
            for (const auto& m : now.messages) {
                if (m.ForUserIs(u.name)) {
                    dump += "      message id " + std::to_string(m.MessageId()) + ": " + RecordHex(m) + "\n";
                }
            }
            Broken("the unread messages of " + u.name + " (LastReadId " + std::to_string(lastRead) + ") are" +
                       list(unreadInFile) + "; the model says" + list(unreadAfter(u.readUpTo)) +
                       (u.readUncertain ? " (or one of the places a stopped reader may have marked)" : "") + " " +
                       now.when,
                   dump);
        }
        u.readUpTo = *agreed;
        u.readUncertain = false;
    }
}

// The phone book: exactly the entries the model holds.
void Office::CheckPhoneBook(FolderNow& now)
{
    const auto& phones = now.phones;
    for (std::size_t i = phones_.size(); i < phones.size(); ++i) {
        for (auto* added : {&toldPhoneAdded_, &maybePhoneAdded_}) {
            for (auto it = added->begin(); it != added->end(); ++it) {
                std::istringstream words(*it);
                std::string verb, letter, name, phone, company;
                words >> verb >> letter >> name >> phone >> company;
                if (phones[i].NameIs(name)) {
                    phones_.push_back({letter[0], name, company, phone});
                    added->erase(it);
                    break;
                }
            }
        }
    }
    if (!toldPhoneAdded_.empty()) {
        Broken("the phone book entry of \"" + *toldPhoneAdded_.begin() + "\" was saved but phone.dat does not hold it " + now.when, "");
    }
    for (const std::string& name : maybePhoneDeleted_) {
        for (std::size_t i = 0; i < phones_.size() && i < phones.size(); ++i) {
            if (!phones_[i].deleted && phones_[i].name == name && phones[i].SortLetter() == PhoneRecord::kDeletedLetter) {
                phones_[i].deleted = true;
            }
        }
    }
    if (phones.size() != phones_.size()) {
        Broken("phone.dat holds " + std::to_string(phones.size()) + " entries, the model " +
                   std::to_string(phones_.size()) + " " + now.when,
               phones.empty() ? "" : "      last: " + RecordHex(phones.back()));
    }
    for (std::size_t i = 0; i < phones.size(); ++i) {
        const Phone& p = phones_[i];
        const bool same = p.deleted ? phones[i].SortLetter() == PhoneRecord::kDeletedLetter
                                    : phones[i].SortLetter() == p.letter && phones[i].NameIs(p.name) &&
                                          phones[i].Company() == p.company && phones[i].Phone() == p.phone;
        if (!same) {
            Broken("phone.dat entry " + std::to_string(i) + " is not " + p.name + (p.deleted ? " deleted " : " ") + now.when,
                   "      " + RecordHex(phones[i]));
        }
    }

}

// What the desks' office_shim saw: a rename onto a name of the folder of a file written and
// not flushed, which a power cut could leave as the new file with old or no contents.
void Office::CheckFlushedBeforeRename(FolderNow& now)
{
    const fs::path log = o_.work / "unflushed-renames.log";
    if (fs::exists(log) && fs::file_size(log) > 0) {
        const Bytes said = ReadAll(log);
        Broken("a desk renamed a file into place before it was flushed " + now.when,
               "      " + std::string(said.begin(), said.end()));
    }
}

// Settings.
void Office::CheckSettings(FolderNow& now)
{
    if (maybePrefix_ || prefix_ || !toldPrefixes_.empty()) {
        const Bytes dial = ReadAll(folder_ / "dial.cfg");
        const auto configs = Records<DialConfig>(dial);
        const std::string stored = configs.empty() ? std::string() : configs.front().DialPrefix();
        if ((maybePrefix_ && stored == *maybePrefix_) || toldPrefixes_.count(stored) != 0) {
            prefix_ = stored;
        } else if (!toldPrefixes_.empty()) {
            prefix_ = *toldPrefixes_.begin();
        }
        if (prefix_ && stored != *prefix_) {
            Broken("dial.cfg holds the dial prefix " + stored + ", the last one saved was " + *prefix_ + " " + now.when,
                   "      " + Hex(dial.data(), dial.size()));
        }
        toldPrefixes_.clear();
    }

}

// Draws the next command for a desk, or an empty one when all listed users are taken. The rare
// commands are tried first and what remains is split between taking and reading. A user chosen
// here goes into busyUsers, because Check can predict the unread messages only if one desk at a
// time works on a user.
std::string Office::PlanCommand(Desk& desk, std::set<std::string>& busyUsers)
{
    (void)desk;
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < users_.size(); ++i) {
        if (!users_[i].removed && busyUsers.count(users_[i].name) == 0) {
            free.push_back(i);
        }
    }
    // Holds the number of users near where it began: starting from 12, an addition is planned only
    // while fewer than 16 are listed and a removal only while more than 8 are.
    const int listed = static_cast<int>(std::count_if(users_.begin(), users_.end(), [](const User& u) { return !u.removed; }));
    if (Chance(0.004) && listed < o_.users + 4) {
        const std::string name = "u" + std::to_string(++nextUser_);
        busyUsers.insert(name);
        return "adduser " + name;
    }
    if (Chance(0.004) && listed > o_.users - 4 && !free.empty()) {
        const User& u = users_[free[static_cast<std::size_t>(Pick(static_cast<int>(free.size())))]];
        busyUsers.insert(u.name);
        return "removeuser " + u.name;
    }
    if (Chance(0.004)) {
        return "prefix ATDT" + std::to_string(Pick(1000));
    }
    if (Chance(0.01)) {
        const char letter = static_cast<char>('A' + Pick(26));
        // The letter and a running number, such as Gp7, keep each name apart from all others, as
        // Check needs to match entries by name.
        const std::string name = std::string(1, letter) + "p" + std::to_string(++nextPhone_);
        return "phoneadd " + std::string(1, letter) + " " + name + " 555-" + std::to_string(1000 + Pick(9000)) +
               " Co" + std::to_string(Pick(50));
    }
    if (Chance(0.006)) {
        std::vector<const Phone*> live;
        for (const Phone& p : phones_) {
            if (!p.deleted) {
                live.push_back(&p);
            }
        }
        // With no live entry the draw is not wasted: the desk goes on to take or read for a user.
        if (!live.empty()) {
            const Phone& p = *live[static_cast<std::size_t>(Pick(static_cast<int>(live.size())))];
            return "phonedel " + std::string(1, p.letter) + " " + p.name;
        }
    }
    // Happens when more desks than listed users are at work. Round leaves a desk with an empty
    // command out.
    if (free.empty()) {
        return "";
    }
    const User& u = users_[free[static_cast<std::size_t>(Pick(static_cast<int>(free.size())))]];
    busyUsers.insert(u.name);
    if (Chance(0.6)) {
        // The running number makes every caller of the run unique, which the maps of the model
        // depend on.
        return "take " + u.name + " k" + std::to_string(++callers_);
    }
    // A user reads the new messages and deletes most of them; now and then one finds an
    // old message by its caller and deletes that too.
    std::string steps;
    // One to six steps, mostly deletions, so that the message file does not just grow from day to
    // day.
    const int length = 1 + Pick(6);
    for (int i = 0; i < length; ++i) {
        steps += Chance(0.85) ? 'D' : 'N';
    }
    if (Chance(0.3)) {
        std::vector<std::string> old;
        for (const auto& [caller, m] : stored_) {
            // Old messages are those the model counts as read. Finding one and deleting it is
            // written as two more steps and the caller, as in "read u3 DNFD k17".
            if (m.user == u.name && m.arrival <= u.readUpTo) {
                old.push_back(caller);
            }
        }
        if (!old.empty()) {
            return "read " + u.name + " " + steps + "FD " + old[static_cast<std::size_t>(Pick(static_cast<int>(old.size())))];
        }
    }
    return "read " + u.name + " " + steps;
}

// A digest of every file of the folder: an export must change none.
std::string Office::FolderDigest()
{
    std::string digest;
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        names.push_back(entry.path());
    }
    // The order in which a directory is listed is not specified, so without sorting two digests of
    // the same folder could differ.
    std::sort(names.begin(), names.end());
    for (const auto& path : names) {
        const Bytes bytes = ReadAll(path);
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint8_t byte : bytes) {
            h = (h ^ byte) * 1099511628211ull;
        }
        struct stat st {};
        // The mode and the inode join the contents, so a file rewritten under a new inode with the
        // same bytes counts as a change. lstat describes a link itself and not its target.
        lstat(path.c_str(), &st);
        digest += path.filename().string() + ":" + std::to_string(bytes.size()) + ":" + std::to_string(h) + ":" +
                  std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino) + "\n";
    }
    return digest;
}

// Runs a program to its end in the given folder, with both output streams appended to the log.
// args[0] must be the full path, as execv does not search PATH. The result follows the rule of
// Desk::status: the exit status, or 128 plus the signal.
int RunProgram(const std::vector<std::string>& args, const fs::path& in, const fs::path& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(err, 1);
        dup2(err, 2);
        if (chdir(in.c_str()) != 0) {
            _exit(126);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Office::Export()
{
    const std::string before = FolderDigest();
    const fs::path out = o_.work / "export.csv";
    const int status = RunProgram({o_.telvara, "--export-csv", out.string()}, folder_, o_.work / "export.log");
    ++summary_.exports;
    if (status != 0) {
        Broken("--export-csv ended with status " + std::to_string(status) + " (see export.log)", "");
    }
    if (FolderDigest() != before) {
        Broken("--export-csv changed the folder", "      before:\n" + before + "      after:\n" + FolderDigest());
    }
    const Bytes csv = ReadAll(out);
    const std::string text(csv.begin(), csv.end());
    long rows = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
        ++rows;
    }
    if (rows != static_cast<long>(stored_.size()) + 1) {
        Broken("the CSV export holds " + std::to_string(rows - 1) + " messages, the folder " +
                   std::to_string(stored_.size()),
               text.substr(0, 2000));
    }
    for (const auto& [caller, m] : stored_) {
        const std::string cell = "," + caller + ",";
        if (text.find(cell) == std::string::npos) {
            Broken("the CSV export does not hold message " + caller, text.substr(0, 2000));
        }
    }
    summary_.exported += rows - 1;
    Note("exported " + std::to_string(rows - 1) + " messages");
    ExportOntoFolderName();
}

void Office::PrintPdf()
{
    const std::string before = FolderDigest();
    const fs::path out = o_.work / "slips.pdf";
    const int status = RunProgram({o_.telvara, "--print-pdf", out.string()}, folder_, o_.work / "export.log");
    ++summary_.pdfs;
    if (status != 0) {
        Broken("--print-pdf ended with status " + std::to_string(status) + " (see export.log)", "");
    }
    if (FolderDigest() != before) {
        Broken("--print-pdf changed the folder", "      before:\n" + before + "      after:\n" + FolderDigest());
    }
    const Bytes pdf = ReadAll(out);
    // The size is tested first, since the string below reads five bytes.
    if (pdf.size() < 5 || std::string(pdf.begin(), pdf.begin() + 5) != "%PDF-") {
        Broken("--print-pdf wrote no PDF", "      " + Hex(pdf.data(), std::min<std::size_t>(pdf.size(), 64)));
    }
    Note("printed the slips to a PDF");
}

// The words of a journal put at a byte offset, low byte first.
void PutWords(Bytes& bytes, std::size_t at, std::uint64_t value, int words)
{
    for (int i = 0; i < 2 * words; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A journal whose header says it renumbered `claimed` messages while it holds the ids of
// more, its checksum made to match again: only its counts give it away.
Bytes WithClaimedCount(Bytes journal, std::uint32_t claimed)
{
    PutWords(journal, 2 * 3, claimed, 2);
    journal.resize(journal.size() - 8);
    const std::uint64_t checksum = test::Fnv1a64(journal);
    journal.resize(journal.size() + 8);
    PutWords(journal, journal.size() - 8, checksum, 4);
    return journal;
}

// A renumbering journal that is not this folder's: garbage, zeros, a cut copy of the last
// renumbering's record, a handmade one of the earlier format that marks every message read,
// a whole and well-formed journal of another folder's messages, or one of this folder's
// messages whose header lies about how many it renumbered. Each must be set aside as it is.
void Office::PlantJournal()
{
    Bytes journal;
    // The first six run through every kind, so that a short run meets each.
    int kind = summary_.journals < 6 ? static_cast<int>(summary_.journals) : Pick(6);
    auto word = [&](int v) {
        journal.push_back(static_cast<std::uint8_t>(v & 0xff));
        journal.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    };
    const Bytes messageBytes = ReadAll(folder_ / "message.dat");
    const auto messages = Records<MessageRecord>(messageBytes);
    const auto users = Records<UserRecord>(ReadAll(folder_ / "user.dat"));
    std::vector<std::int16_t> lastReads;
    for (const UserRecord& u : users) {
        lastReads.push_back(u.LastReadId());
    }
    if (kind == 5 && messages.size() < 2) {
        kind = 4;
    }
    if (kind == 0) {
        journal.resize(static_cast<std::size_t>(1 + Pick(3000)));
        for (auto& byte : journal) {
            byte = static_cast<std::uint8_t>(Pick(256));
        }
    } else if (kind == 1) {
        journal.assign(static_cast<std::size_t>(2 * (1 + Pick(40000))), 0);
    } else if (kind == 2 && fs::exists(folder_ / "renumber.dat")) {
        journal = ReadAll(folder_ / "renumber.dat");
        journal.resize(journal.size() / 2);
    } else if (kind == 4) {
        // Another office's folder: messages of its own, renumbered from ids far up, with as
        // many user records as this one holds.
        Bytes before, after;
        std::vector<std::int16_t> ids;
        const int count = 1 + Pick(200);
        for (int i = 0; i < count; ++i) {
            MessageRecord m;
            m.SetForUser("u" + std::to_string(1 + Pick(12)));
            m.SetCallerName("elsewhere" + std::to_string(i));
            m.SetMessageId(static_cast<std::int16_t>(30000 + i));
            ids.push_back(m.MessageId());
            before.insert(before.end(), m.Bytes().begin(), m.Bytes().end());
            m.SetMessageId(static_cast<std::int16_t>(2 + i));
            after.insert(after.end(), m.Bytes().begin(), m.Bytes().end());
        }
        std::vector<std::int16_t> elsewhereReads(users.size(), static_cast<std::int16_t>(30000 + count / 2));
        journal = test::JournalBytes(static_cast<std::uint16_t>(renumberCount_ + 1), before, after, ids,
                                     elsewhereReads);
    } else if (kind == 5) {
        // This folder's messages as they are, and its users' marks, but a header that claims
        // one message fewer than the journal holds ids for.
        std::vector<std::int16_t> ids;
        for (const auto& m : messages) {
            ids.push_back(m.MessageId());
        }
        const std::size_t claimed = messages.size() - 1;
        const Bytes before(messageBytes.begin(),
                           messageBytes.begin() + static_cast<std::ptrdiff_t>(claimed * MessageRecord::kSize));
        Bytes after = before;
        for (std::size_t i = 0; i < claimed; ++i) {
            const auto id = static_cast<std::uint16_t>(2 + i);
            after[i * MessageRecord::kSize + MessageRecord::kSize - 2] = static_cast<std::uint8_t>(id & 0xff);
            after[i * MessageRecord::kSize + MessageRecord::kSize - 1] = static_cast<std::uint8_t>(id >> 8);
        }
        journal = WithClaimedCount(
            test::JournalBytes(static_cast<std::uint16_t>(renumberCount_ + 1), before, after, ids, lastReads),
            static_cast<std::uint32_t>(claimed));
    } else {
        kind = 3;
        word(renumberCount_ + 1);
        word(static_cast<int>(stored_.size()));
        for (std::size_t i = 0; i < stored_.size(); ++i) {
            word(30000 + static_cast<int>(i));
        }
        for (std::size_t i = 0; i < users_.size(); ++i) {
            word(32000);
        }
    }
    WriteAll(folder_ / "renumber.jnl", journal);
    plantedAside_.emplace_back("renumber.jnl.set-aside", journal);
    ++summary_.journals;
    RunAfterPlanting("a renumber.jnl of " + std::to_string(journal.size()) + " bytes (kind " + std::to_string(kind) +
                     ")");
}

// A journal of this very folder that is no longer true: renumber.dat copied back under the
// journal's name, or the record of an earlier renumbering put back after the next one. It
// must be set aside as a foreign one is; the folder stays as it was.
void Office::PlantStaleJournal()
{
    Bytes journal;
    std::string kind;
    if (renumberDats_.size() >= 2 && Chance(0.5)) {
        journal = renumberDats_[renumberDats_.size() - 2];
        kind = "an earlier renumbering's renumber.dat";
    } else if (fs::exists(folder_ / "renumber.dat")) {
        journal = ReadAll(folder_ / "renumber.dat");
        kind = "renumber.dat";
    } else {
        return;
    }
    WriteAll(folder_ / "renumber.jnl", journal);
    plantedAside_.emplace_back("renumber.jnl.set-aside", journal);
    ++summary_.staleJournals;
    RunAfterPlanting(kind + " as renumber.jnl");
}

// A command at one desk right after something was planted, checked as soon as it ends: a
// check is never asked of what no desk could have done.
void Office::RunAfterPlanting(const std::string& what)
{
    Note("planted " + what);
    Desk& desk = desks_[static_cast<std::size_t>(Pick(static_cast<int>(desks_.size())))];
    std::set<std::string> busyUsers;
    std::string command = PlanCommand(desk, busyUsers);
    if (command.empty()) {
        command = "prefix ATDT" + std::to_string(Pick(1000));
    }
    RunAlone(desk, command, false, false, 0);
}

// The end of a data file as a write that did not finish leaves it, or as a power cut does: a
// partial record of any bytes, or a whole record of zeros. A desk then starts: it keeps a
// partial record in NAME.tail* and never reads either as data.
void Office::PlantRecordEnd(bool zeros)
{
    const std::tuple<const char*, int> files[] = {{"message.dat", MessageRecord::kSize},
                                                  {"user.dat", UserRecord::kSize},
                                                  {"phone.dat", PhoneRecord::kSize}};
    const auto [name, size] = files[Pick(3)];
    Bytes end(static_cast<std::size_t>(zeros ? size : 1 + Pick(size - 1)), 0);
    if (!zeros) {
        for (auto& byte : end) {
            byte = static_cast<std::uint8_t>(Pick(256));
        }
        plantedAside_.emplace_back(std::string(name) + ".tail", end);
    }
    Bytes bytes = ReadAll(folder_ / name);
    bytes.insert(bytes.end(), end.begin(), end.end());
    WriteAll(folder_ / name, bytes);
    ++summary_.recordEnds;
    Note(std::string("planted ") + (zeros ? "a record of zeros" : std::to_string(end.size()) + " bytes of a record") +
         " at the end of " + name);
    Desk& desk = desks_[static_cast<std::size_t>(Pick(static_cast<int>(desks_.size())))];
    Quit(desk);
    Restart(desk);
    Check(std::string("after a desk started on the planted end of ") + name);
}

// Readers that come one after another without pause, each holding the folder shared for a
// few milliseconds, so that their holds overlap all the time: a take at a desk meanwhile
// must get the folder once the readers before it are done, never wait out its wait.
void Office::StreamOfReaders()
{
    // Not while the lock is held from outside, which rightly keeps the desk waiting.
    std::this_thread::sleep_until(outsideHoldEnds_);
    std::vector<pid_t> readers;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder_.c_str()) != 0) {
                _exit(126);
            }
            execl(self_.c_str(), self_.c_str(), "--read-stream", "3000", static_cast<char*>(nullptr));
            _exit(127);
        }
        readers.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Desk& desk = desks_[static_cast<std::size_t>(Pick(static_cast<int>(desks_.size())))];
    std::set<std::string> busyUsers;
    const std::string take = PlanTake(busyUsers);
    ++summary_.readerStreams;
    Note("a stream of readers");
    if (!take.empty()) {
        RunAlone(desk, take, false, false, 0);
    }
    for (const pid_t pid : readers) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (const std::string& line : desk.lines) {
        if (line.rfind("busy", 0) == 0) {
            Broken("desk " + std::to_string(desk.number) + " waited out its wait behind a stream of readers (" +
                       take + ")",
                   "");
        }
    }
}

// An export aimed at a name the program gives the files of a data folder, in this folder or
// in any other, is refused with status 2 and changes nothing in either.
void Office::ExportOntoFolderName()
{
    static const char* const kNames[] = {"message.dat", "user.dat", "msgid.dat", "phone.dat", "dial.cfg",
                                         "telvara.lock", "renumber.jnl", "renumber.dat", "renumber.tmp",
                                         "tempmess.dat", "tempuser.dat", "dial.tmp", "message.dat.tail",
                                         "user.dat.tail.1", "phone.dat.tail.7", "renumber.jnl.set-aside",
                                         "renumber.jnl.set-aside.2", "MESSAGE.DAT", "Renumber.Jnl"};
    const fs::path elsewhere = o_.work / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string name = kNames[Pick(static_cast<int>(std::size(kNames)))];
    const fs::path out = (Chance(0.5) ? folder_ : elsewhere) / name;
    const bool there = fs::exists(out);
    const std::string before = FolderDigest();
    const int status = RunProgram({o_.telvara, "--export-csv", out.string()}, folder_, o_.work / "export.log");
    Note("an export aimed at " + out.string() + " ended with status " + std::to_string(status));
    if (status != 2) {
        Broken("an export aimed at " + out.string() + " ended with status " + std::to_string(status) +
                   ", not 2 (see export.log)",
               "");
    }
    if (FolderDigest() != before) {
        Broken("an export aimed at " + out.string() + " changed the folder",
               "      before:\n" + before + "      after:\n" + FolderDigest());
    }
    if (!there && fs::exists(out)) {
        Broken("an export aimed at " + out.string() + " left a file there", "");
    }
}

void WriteText(const fs::path& path, const std::string& text)
{
    WriteAll(path, Bytes(text.begin(), text.end()));
}

// The file that tells a desk to pause inside its next exclusive hold (office_shim.cpp).
fs::path Office::PauseFile(const Desk& desk) const
{
    return o_.work / ("pause" + std::to_string(desk.number));
}

// Someone cleans up the lock file: removes it, replaces it, or renames it away.
void Office::ChangeLockFile()
{
    const fs::path lock = folder_ / "telvara.lock";
    const int kind = Pick(3);
    std::error_code ignored;
    if (kind == 0) {
        fs::remove(lock, ignored);
    } else if (kind == 1) {
        WriteAll(folder_ / "lock.new", {});
        fs::rename(folder_ / "lock.new", lock, ignored);
    } else {
        fs::rename(lock, folder_ / "telvara.lock.old", ignored);
    }
    ++summary_.locksReplaced;
    Note(std::string("telvara.lock ") + (kind == 0 ? "removed" : kind == 1 ? "replaced" : "renamed"));
}

// The lock file changed between commands; two desks are then started again, so that desks
// opened before and after it work together.
void Office::ReplaceLock()
{
    ChangeLockFile();
    for (int i = 0; i < 2; ++i) {
        Desk& desk = desks_[static_cast<std::size_t>(Pick(static_cast<int>(desks_.size())))];
        Quit(desk);
        Restart(desk);
    }
}

// Ends a desk's process: it quits, or is killed when it does not.
void Office::Quit(Desk& desk)
{
    Send(desk, "quit");
    WaitForRound({&desk}, nullptr, 0);
    if (!desk.dead) {
        Kill(desk);
        WaitForRound({&desk}, nullptr, 0);
    }
}

// Reads what a desk says until its process has ended.
void Office::AwaitEnd(Desk& desk)
{
    while (!desk.dead) {
        ReadLines(desk);
    }
}

// A take for a user no desk has now.
std::string Office::PlanTake(std::set<std::string>& busyUsers)
{
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < users_.size(); ++i) {
        if (!users_[i].removed && busyUsers.count(users_[i].name) == 0) {
            free.push_back(i);
        }
    }
    if (free.empty()) {
        return "";
    }
    const User& u = users_[free[static_cast<std::size_t>(Pick(static_cast<int>(free.size())))]];
    busyUsers.insert(u.name);
    return "take " + u.name + " k" + std::to_string(++callers_);
}

// The lock file changes while a desk is inside its hold, and a desk starts then and takes a
// message: the desk inside its hold is paused (SIGSTOP) at a random moment of its command,
// the lock file removed, replaced or renamed, the newcomer started, and the paused desk goes
// on after a while. The newcomer may find the folder busy at its start (a desk that did not
// get the folder in time ends with status 3); nothing may be lost, stored twice or taken away.
void Office::ChangeLockInHold()
{
    const int n = static_cast<int>(desks_.size());
    if (n < 2) {
        return;
    }
    const int a = Pick(n);
    Desk& held = desks_[static_cast<std::size_t>(a)];
    Desk& newcomer = desks_[static_cast<std::size_t>((a + 1 + Pick(n - 1)) % n)];
    std::set<std::string> busyUsers;
    const std::string command = PlanCommand(held, busyUsers);
    if (command.empty()) {
        return;
    }
    std::this_thread::sleep_until(outsideHoldEnds_);
    Quit(newcomer);
    Send(held, command);
    // The desk stops itself inside its next exclusive hold, before one of its file changes
    // (office_shim.cpp).
    const fs::path pause = PauseFile(held);
    const int changes = 1 + Pick(12);
    WriteText(pause, std::to_string(changes));
    Send(held, command);
    bool paused = false;
    while (held.working && !held.dead && !paused) {
        WaitFor({&held}, nullptr, 0, std::chrono::milliseconds(1));
        int status = 0;
        paused = waitpid(held.pid, &status, WUNTRACED | WNOHANG) == held.pid && WIFSTOPPED(status);
    }
    std::error_code ignored;
    fs::remove(pause, ignored);
    Note("desk " + std::to_string(held.number) + (paused ? " paused in " : " was done before its pause in ") +
         command + " (before file change " + std::to_string(changes) + " of its hold)");
    ChangeLockFile();
    ++summary_.locksChangedInHolds;
    Launch(newcomer);
    WaitFor({&newcomer}, nullptr, 0, std::chrono::milliseconds(o_.waitMs / 2));
    bool took = false;
    if (!newcomer.working && !newcomer.dead && !newcomer.lines.empty() && newcomer.lines.front() == "ready") {
        const std::string take = PlanTake(busyUsers);
        if (!take.empty()) {
            Send(newcomer, take);
            took = true;
            WaitFor({&newcomer}, nullptr, 0, std::chrono::milliseconds(o_.waitMs / 2));
        }
    }
    if (paused) {
        kill(held.pid, SIGCONT);
    }
    WaitForRound({&held, &newcomer}, nullptr, 0);
    Learn(held, held.dead);
    CheckEnd(held, false);
    if (took) {
        Learn(newcomer, newcomer.dead);
        CheckEnd(newcomer, false);
    } else if (!newcomer.lines.empty() && newcomer.lines.front() == "startfail") {
        // The folder was held at its start for longer than a desk waits.
        AwaitEnd(newcomer);
        Note("desk " + std::to_string(newcomer.number) + " found the folder busy at its start");
        Restart(newcomer);
    } else if (newcomer.dead) {
        AwaitReady(newcomer);  // says what it stopped on
    }
    Check("right after the lock file changed while desk " + std::to_string(held.number) + " was in its " +
          command.substr(0, command.find(' ')));
}

// Writes until the disk takes no more. This must not run without the small disk, or it would fill
// the one that holds the work folder; Run drops the kind "diskfull" when the mount is refused.
void Office::FillDisk()
{
    struct statvfs fsInfo {};
    statvfs(diskRoot_.c_str(), &fsInfo);
    const int fd = open((diskRoot_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> chunk(65536, 0);
    // Large pieces fill most of the space quickly, and single bytes then use up what is left of
    // the last stretch.
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    while (write(fd, chunk.data(), 1) > 0) {
    }
    close(fd);
    diskFull_ = true;
    ++summary_.diskFulls;
    Note("the disk is full");
}

// Comes before the dead desks are restarted and before the next Check, since starting a desk may
// itself need room to write.
void Office::FreeDisk()
{
    fs::remove(diskRoot_ / "filler");
    diskFull_ = false;
    Note("the disk has room again");
}

// Another process takes the folder's lock for longer than a desk waits, during a round.
void Office::HoldLockFromOutside()
{
    const int fd = open((folder_ / "telvara.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        close(fd);
        return;
    }
    ++summary_.locksHeld;
    outsideHoldEnds_ = Clock::now() + std::chrono::milliseconds(o_.waitMs * 5 / 2 + 50);
    Note("the lock is held from outside for " + std::to_string(o_.waitMs * 5 / 2) + " ms");
    std::thread([fd, ms = o_.waitMs * 5 / 2] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        close(fd);
    }).detach();
}

// A desk that ended while carrying out a command had to be told to: killed, a failure aimed
// at its file operations, or a full disk. Any other end is a fault of its own.
void Office::CheckEnd(const Desk& desk, bool aimedAt)
{
    if (desk.dead && !aimedAt && !desk.killSent && !diskFull_) {
        Broken("desk " + std::to_string(desk.number) + " ended with status " + std::to_string(desk.status) +
                   " during \"" + desk.command + "\", though nothing was aimed at it (see desk" +
                   std::to_string(desk.number) + ".log)",
               "");
    }
}

// One desk's command alone, checked as soon as it ends, so that no other desk's command can
// mend or hide what it left.
void Office::RunAlone(Desk& desk, const std::string& command, bool aimedAt, bool kill, int killAfterUs)
{
    Send(desk, command);
    WaitForRound({&desk}, kill ? &desk : nullptr, killAfterUs);
    if (desk.killSent) {
        AwaitEnd(desk);  // the kill may have come just after the command was done
    }
    Learn(desk, desk.dead);
    CheckEnd(desk, aimedAt);
    if (desk.dead) {
        ++summary_.faultyStops;
    }
    if (diskFull_) {
        return;
    }
    if (desk.dead) {
        Restart(desk);
    }
    Check("right after desk " + std::to_string(desk.number) + "'s " + command.substr(0, command.find(' ')) +
          " in round " + std::to_string(summary_.rounds));
}

// Arms a failure at one of the file operations of the desk's next command: any of them, as
// the last command of its kind counted them; half the time one of its last few, where a
// change of several files ends.
void Office::ArmFault(Desk& desk, const std::string& command)
{
    const std::string kind = std::to_string(desk.number) + command.substr(0, command.find(' '));
    const long ops = opsOf_.count(kind) != 0 ? opsOf_[kind] : 40;
    const long n = Chance(0.5) ? std::max(1L, ops - Pick(6)) : 1 + Pick(static_cast<int>(std::max(1L, ops)));
    const int codes[] = {EIO, ENOSPC, EACCES};
    const std::string arm = "fault " + std::to_string(n) + " " + std::to_string(codes[Pick(3)]);
    Send(desk, arm);
    WaitForRound({&desk}, nullptr, 0);
    Note("desk " + std::to_string(desk.number) + ": " + arm);
    ++summary_.seamFaults;
}

void Office::Round()
{
    ++summary_.rounds;
    // The rounds while the disk is full are checked together once it has room: a user is
    // given to one desk only over all of them.
    std::set<std::string> busyUsers;
    busyUsers.swap(busyUntilChecked_);
    std::vector<Desk*> working;
    const bool kills = o_.faults.count("kill") != 0 && Chance(0.025);
    const bool seam = o_.faults.count("seam") != 0 && Chance(0.025);
    // Now and then every command of a round is checked as soon as it ends.
    const bool oneByOne = Chance(0.05);
    std::vector<std::string> commands;
    for (Desk& desk : desks_) {
        if (desk.dead) {
            continue;  // stopped while the disk is full, started again once it has room
        }
        std::string command = PlanCommand(desk, busyUsers);
        if (!command.empty()) {
            working.push_back(&desk);
            commands.push_back(std::move(command));
        }
    }
    auto takeOut = [&](std::size_t which) {
        std::pair<Desk*, std::string> taken{working[which], commands[which]};
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(which));
        commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(which));
        return taken;
    };
    // The desk a failure is aimed at runs its command alone, before the others.
    if (seam && !working.empty()) {
        const auto [faulty, command] = takeOut(static_cast<std::size_t>(Pick(static_cast<int>(working.size()))));
        ArmFault(*faulty, command);
        RunAlone(*faulty, command, true, false, 0);
    }
    Desk* victim = nullptr;
    int killAfterUs = 0;
    if (kills && !working.empty()) {
        const std::size_t which = static_cast<std::size_t>(Pick(static_cast<int>(working.size())));
        // Most commands take a few milliseconds: a kill within the first 5 ms stops most.
        killAfterUs = Pick(5000);
        if (Chance(0.5)) {
            const auto [alone, command] = takeOut(which);
            RunAlone(*alone, command, true, true, killAfterUs);
        } else {
            victim = working[which];
        }
    }
    if (oneByOne) {
        for (std::size_t i = 0; i < working.size(); ++i) {
            RunAlone(*working[i], commands[i], false, false, 0);
        }
        working.clear();
    }
    for (std::size_t i = 0; i < working.size(); ++i) {
        Send(*working[i], commands[i]);
    }
    WaitForRound(working, victim, killAfterUs);
    if (victim != nullptr && victim->killSent) {
        AwaitEnd(*victim);  // the kill may have come just after the command was done
    }
    for (Desk* desk : working) {
        Learn(*desk, desk->dead);
        CheckEnd(*desk, desk == victim);
        if (desk->dead && desk != victim) {
            ++summary_.faultyStops;
        }
    }
    if (diskFull_) {
        busyUntilChecked_ = std::move(busyUsers);
        return;
    }
    for (Desk* desk : working) {
        if (desk->dead) {
            Restart(*desk);
        }
    }
    Check("after round " + std::to_string(summary_.rounds));
}

std::vector<double> Sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Takes a list in rising order and gives the value at the index p times its size, cut to a whole
// number: of 5 values the median is index 2 and the 99th percentile index 4. The bound keeps p = 1
// within the list.
double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty()) {
        return 0;
    }
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

void Office::PrintSummary(double seconds)
{
    const auto ok = Sorted(summary_.okMs);
    const auto next = Sorted(summary_.nextMs);
    std::printf("office: %d days of %d desks in %.1f s, seed %" PRIu64 "\n", o_.days, o_.desks, seconds, o_.seed);
    std::printf("office: messages taken %ld, deleted %ld, exported %ld in %ld CSV exports (and %ld PDFs)\n",
                summary_.taken, summary_.deleted, summary_.exported, summary_.exports, summary_.pdfs);
    std::printf("office: renumberings %ld, rounds %ld, stored at the end %zu\n", summary_.renumberings, summary_.rounds,
                stored_.size());
    std::printf("office: users added %ld, removed %ld; phone entries added %ld, deleted %ld; settings saved %ld\n",
                summary_.usersAdded, summary_.usersRemoved, summary_.phoneAdded, summary_.phoneDeleted,
                summary_.settingsSaved);
    std::printf("office: kills %ld, failed file operations armed %ld, desks stopped by a fault %ld, restarts %ld\n",
                summary_.kills, summary_.seamFaults, summary_.faultyStops, summary_.restarts);
    std::printf("office: disk full %ld times, lock held from outside %ld, lock file replaced %ld, journals planted %ld\n",
                summary_.diskFulls, summary_.locksHeld, summary_.locksReplaced, summary_.journals);
    std::printf("office: stale journals planted %ld, record ends planted %ld, streams of readers %ld, lock files "
                "changed inside a hold %ld\n",
                summary_.staleJournals, summary_.recordEnds, summary_.readerStreams, summary_.locksChangedInHolds);
    std::printf("office: busy boxes %ld, other boxes %ld, messages a stopped desk had stored %ld\n", summary_.busyBoxes,
                summary_.boxes, summary_.partialTakes);
    std::printf("office: OK   median %.2f ms, 99th percentile %.2f ms (%zu)\n", Percentile(ok, 0.5),
                Percentile(ok, 0.99), ok.size());
    std::printf("office: Next median %.2f ms, 99th percentile %.2f ms (%zu)\n", Percentile(next, 0.5),
                Percentile(next, 0.99), next.size());
}

int Office::Run()
{
    const auto begun = Clock::now();
    self_ = fs::read_symlink("/proc/self/exe").string();
    fs::create_directories(o_.work);
    diskRoot_ = o_.work / "disk";
    fs::create_directories(diskRoot_);
    if (o_.faults.count("diskfull") != 0) {
        // In a mount namespace of the run's own, the small disk goes when the run ends,
        // however it ends.
        if (unshare(CLONE_NEWNS) == 0) {
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        }
        if (mount("tmpfs", diskRoot_.c_str(), "tmpfs", 0, "size=24m,mode=0755") == 0) {
            mounted_ = true;
        } else {
            std::printf("office: the disk-full fault is left out: mounting a small tmpfs was refused (%s)\n",
                        std::strerror(errno));
            o_.faults.erase("diskfull");
        }
    }
    folder_ = diskRoot_ / "office";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string faults;
    for (const auto& f : o_.faults) {
        faults += (faults.empty() ? "" : ",") + f;
    }
    std::printf("office: seed %" PRIu64 ", %d days of about %d calls, %d desks, faults: %s\n", o_.seed, o_.days,
                o_.callsPerDay, o_.desks, faults.empty() ? "none" : faults.c_str());
    std::fflush(stdout);

    // The folder as the office left it last night: the users, and the counter where it stood.
    Bytes userBytes;
    for (int i = 0; i < o_.users; ++i) {
        UserRecord user;
        user.SetName("u" + std::to_string(++nextUser_));
        user.SetLastReadId(1);
        userBytes.insert(userBytes.end(), user.Bytes().begin(), user.Bytes().end());
        users_.push_back({user.Name()});
    }
    WriteAll(folder_ / "user.dat", userBytes);
    MessageIdCounter counter;
    counter.SetValue(static_cast<std::int16_t>(o_.startId));
    WriteAll(folder_ / "msgid.dat", Bytes(counter.Bytes().begin(), counter.Bytes().end()));

    desks_.resize(static_cast<std::size_t>(o_.desks));
    for (int i = 0; i < o_.desks; ++i) {
        desks_[static_cast<std::size_t>(i)].number = i + 1;
        Start(desks_[static_cast<std::size_t>(i)]);
    }
    Check("at the start");

    for (day_ = 0; day_ < o_.days; ++day_) {
        const long takenAtDawn = summary_.taken + static_cast<long>(maybeTaken_.size());
        // Each kind of outside trouble comes on a day of its own early in the run, so that a
        // short run meets every kind, and then on some days at random.
        auto today = [&](const char* kind, int first, double chance) {
            return o_.faults.count(kind) != 0 && (day_ == first || (day_ > first && Chance(chance)));
        };
        bool diskFullToday = today("diskfull", 1, 0.15);
        bool lockHeldToday = today("lockheld", 2, 0.3);
        bool lockReplacedToday = today("lockreplaced", 3, 0.15);
        int journalsToday = today("journal", 4, 0.15) ? 2 : 0;
        bool staleToday = today("stalejournal", 5, 0.15);
        int lockInHoldToday = today("lockinhold", 6, 0.3) ? 5 : 0;
        bool readersToday = today("readers", 7, 0.15);
        int recordEndsToday = today("tails", 8, 0.15) ? 3 : 0;
        bool zerosToday = today("zerorecords", 9, 0.1);
        while (summary_.taken - takenAtDawn < o_.callsPerDay) {
            if (diskFullToday && Chance(0.05)) {
                diskFullToday = false;
                FillDisk();
                for (int i = 0; i < 2; ++i) {
                    Round();
                }
                FreeDisk();
                for (Desk& desk : desks_) {
                    if (desk.dead) {
                        Restart(desk);
                    }
                }
                Check("after the disk had room again");
                busyUntilChecked_.clear();
            }
            if (lockHeldToday && Chance(0.05)) {
                lockHeldToday = false;
                HoldLockFromOutside();
            }
            if (lockReplacedToday && Chance(0.05)) {
                lockReplacedToday = false;
                ReplaceLock();
            }
            if (journalsToday > 0 && Chance(0.05)) {
                --journalsToday;
                PlantJournal();
            }
            if (o_.faults.count("stalejournal") != 0 && (staleDue_ || (staleToday && Chance(0.05)))) {
                (staleDue_ ? staleDue_ : staleToday) = false;
                PlantStaleJournal();
            }
            if (lockInHoldToday > 0 && Chance(0.05)) {
                --lockInHoldToday;
                ChangeLockInHold();
            }
            if (readersToday && Chance(0.05)) {
                readersToday = false;
                StreamOfReaders();
            }
            if (recordEndsToday > 0 && Chance(0.05)) {
                --recordEndsToday;
                PlantRecordEnd(false);
            }
            if (zerosToday && Chance(0.05)) {
                zerosToday = false;
                PlantRecordEnd(true);
            }
            Round();
        }
        Export();
        if (day_ % 10 == 9) {
            PrintPdf();
        }
        if ((day_ + 1) % 10 == 0 || day_ + 1 == o_.days) {
            std::printf("office: day %d done, %ld messages taken, %ld renumberings, %.0f s\n", day_ + 1, summary_.taken,
                        summary_.renumberings, std::chrono::duration<double>(Clock::now() - begun).count());
            std::fflush(stdout);
        }
    }

    // The end of the year: every desk quits, and one more start must find the folder whole.
    for (Desk& desk : desks_) {
        Send(desk, "quit");
    }
    for (Desk& desk : desks_) {
        WaitForRound({&desk}, nullptr, 0);
        if (desk.status != 0) {
            Broken("desk " + std::to_string(desk.number) + " quit with status " + std::to_string(desk.status), "");
        }
    }
    Start(desks_.front());
    Check("after the last start");
    Send(desks_.front(), "quit");
    WaitForRound({&desks_.front()}, nullptr, 0);
    PrintSummary(std::chrono::duration<double>(Clock::now() - begun).count());
    if (mounted_) {
        umount2(diskRoot_.c_str(), MNT_DETACH);
    }
    if (!o_.keepWork) {
        std::error_code ignored;
        fs::remove_all(o_.work, ignored);
    }
    return 0;
}

}  // namespace
}  // namespace telvara::office

namespace telvara::office {
namespace {

// One reader of a stream (--read-stream MS, in the data folder): the folder held shared for
// 2 to 6 ms, again and again without pause, for MS milliseconds.
int ReadStream(int ms)
{
    FolderLock lock;
    std::mt19937 random(static_cast<std::uint32_t>(getpid()));
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (lock.Lock(FolderLock::Level::Shared)) {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 4000));
            lock.Unlock();
        }
    }
    return 0;
}

}  // namespace
}  // namespace telvara::office

int main(int argc, char* argv[])
{
    using namespace telvara::office;
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && std::string(argv[1]) == "--read-stream") {
        return ReadStream(std::atoi(argv[2]));
    }
    std::set<std::string> except;
    Options o;
    o.seed = std::random_device{}();
    bool faultsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto value = [&]() -> std::string {
            if (v == nullptr) {
                std::fprintf(stderr, "office_year: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            ++i;
            return v;
        };
        if (a == "--seed") {
            const std::string s = value();
            o.seed = s == "random" ? std::random_device{}() : std::stoull(s);
        } else if (a == "--days") {
            o.days = std::stoi(value());
        } else if (a == "--calls") {
            o.callsPerDay = std::stoi(value());
        } else if (a == "--desks") {
            o.desks = std::stoi(value());
        } else if (a == "--users") {
            o.users = std::stoi(value());
        } else if (a == "--start-id") {
            o.startId = std::stoi(value());
        } else if (a == "--wait-ms") {
            o.waitMs = std::stoi(value());
        } else if (a == "--desk") {
            o.deskProgram = value();
        } else if (a == "--program") {
            o.telvara = value();
        } else if (a == "--shim") {
            o.shim = value();
        } else if (a == "--work") {
            o.work = value();
        } else if (a == "--except") {
            std::stringstream list(value());
            for (std::string f; std::getline(list, f, ',');) {
                if (!f.empty() && std::find(kAllFaults.begin(), kAllFaults.end(), f) == kAllFaults.end()) {
                    std::fprintf(stderr, "office_year: not a fault kind: %s\n", f.c_str());
                    return 2;
                }
                except.insert(f);
            }
        } else if (a == "--keep") {
            o.keepWork = true;
        } else if (a == "--faults") {
            faultsGiven = true;
            std::stringstream list(value());
            for (std::string f; std::getline(list, f, ',');) {
                if (f == "all") {
                    o.faults.insert(kAllFaults.begin(), kAllFaults.end());
                } else if (f != "none" && !f.empty()) {
                    if (std::find(kAllFaults.begin(), kAllFaults.end(), f) == kAllFaults.end()) {
                        std::fprintf(stderr, "office_year: not a fault kind: %s\n", f.c_str());
                        return 2;
                    }
                    o.faults.insert(f);
                }
            }
        } else {
            std::fprintf(stderr,
                         "usage: office_year --desk PATH --program PATH [--shim PATH] [--seed N|random] [--days N] [--calls N]\n"
                         "                   [--desks N] [--users N] [--start-id N] [--wait-ms N] [--work DIR] [--keep]\n"
                         "                   [--faults all|none|KIND,...] [--except KIND,...]\n"
                         "                   kinds: kill seam diskfull lockheld lockreplaced lockinhold journal stalejournal\n"
                         "                          readers tails zerorecords\n");
            return 2;
        }
    }
    // The environment's list wins, so that a run in the suite can be given other kinds.
    if (const char* list = std::getenv("TELVARA_OFFICE_FAULTS"); list != nullptr) {
        o.faults.clear();
        faultsGiven = true;
        std::stringstream kinds(list);
        for (std::string f; std::getline(kinds, f, ',');) {
            if (f == "all") {
                o.faults.insert(kAllFaults.begin(), kAllFaults.end());
            } else if (std::find(kAllFaults.begin(), kAllFaults.end(), f) != kAllFaults.end()) {
                o.faults.insert(f);
            } else if (f != "none" && !f.empty()) {
                std::fprintf(stderr, "office_year: not a fault kind in TELVARA_OFFICE_FAULTS: %s\n", f.c_str());
                return 2;
            }
        }
    }
    if (!faultsGiven) {
        o.faults.insert(kAllFaults.begin(), kAllFaults.end());
    }
    for (const std::string& f : except) {
        o.faults.erase(f);
    }
    if (o.deskProgram.empty() || o.telvara.empty()) {
        std::fprintf(stderr, "office_year: --desk and --program are needed\n");
        return 2;
    }
    if (o.work.empty()) {
        // Under TMPDIR when set (the suite's folder of the run), else /tmp.
        std::string name = (fs::temp_directory_path() / "telvara-office-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("office_year: mkdtemp");
            return 2;
        }
        o.work = name;
    }
    o.deskProgram = fs::absolute(o.deskProgram).string();
    o.telvara = fs::absolute(o.telvara).string();
    if (!o.shim.empty()) {
        o.shim = fs::absolute(o.shim).string();
    } else if (o.faults.erase("lockinhold") != 0) {
        std::printf("office: the lock file changed inside a hold is left out: it needs --shim\n");
    }
    o.work = fs::absolute(o.work);
    return Office(std::move(o)).Run();
}
