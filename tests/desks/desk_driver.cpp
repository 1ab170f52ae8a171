// One desk of an office, for the tests of several desks on one folder: a process that
// starts the program's DataStore in the working folder and runs the real dialogs'
// commands offscreen, pressing their buttons and answering their boxes, and writes what it
// did to standard output, one line per command carried out, flushed at once:
//
//   desk_driver take N PREFIX    N messages for the first listed user, callers PREFIX-1..N
//   desk_driver slowtake N PREFIX as take, a quarter of a second between messages
//   desk_driver delete USER N    deletes up to N of USER's messages in readers
//   desk_driver users N PREFIX   adds users PREFIX-1..N in Setup, removing the even ones
//   desk_driver read USER ROUNDS reads all of USER's messages with Next, ROUNDS times
//   desk_driver phone N PREFIX   saves phone book entries PREFIX-1..N under PREFIX's first letter
//   desk_driver hold SECONDS X   holds the folder exclusively for SECONDS inside one command
//   desk_driver startup - -      starts as the program does, telling every box it shows
//   desk_driver speed N USER     times N OKs, N of USER's Nexts and N phone book letters
//
// Lines: "took CALLER", "waited MS" (before a "took" whose OK took a second or more),
// "deleted CALLER", "added NAME", "removed NAME", "read COUNT", "saved NAME", "holding",
// "released", "box TEXT" (the first line of a box), "started" or "refused", "speed WHAT
// ...", "busy MS" (a folder busy box MS after the command was pressed: the command was not
// carried out and is pressed again; the first one's text follows as "busytext TEXT"),
// "done" at the end.
#include "data_store.h"
#include "desk_answerer.h"
#include "message_app.h"
#include "phone_book_dialog.h"
#include "phone_entry_dialog.h"
#include "entry_fields.h"
#include "dialog.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "setup_dialog.h"
#include "user_pick_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace telvara {
namespace {

using test::MillisecondsSince;
using test::Open;
using test::Say;
using test::Settle;

using Answerer = test::DeskAnswerer;

using Clock = std::chrono::steady_clock;

// Presses the command until it is carried out, a "busy MS" line for each busy box, MS the
// time from the press to the box's answer.
template <class Press>
void UntilNotBusy(Answerer& answers, Press press)
{
    for (;;) {
        const int before = answers.busyBoxes;
        const Clock::time_point start = Clock::now();
        press();
        if (answers.busyBoxes == before) {
            return;
        }
        Say("busy " + std::to_string(static_cast<long>(MillisecondsSince(start))));
        if (answers.busyBoxes == 1) {
            Say("busytext " + answers.lastBox.simplified().toStdString());
        }
    }
}

// As UntilNotBusy, for a command of a dialog that a refused command may have closed and
// so deleted: false when the dialog is gone, and it is never pressed again then.
template <class D>
bool PressUntilNotBusy(Answerer& answers, const QPointer<D>& dialog, int id)
{
    bool alive = true;
    UntilNotBusy(answers, [&] {
        Settle();
        if (dialog.isNull()) {
            alive = false;
            return;
        }
        dialog->Command(id);
    });
    Settle();
    return alive && !dialog.isNull();
}

// Opens a dialog until its opening is not refused by a busy folder. A refused opening
// closes the dialog, which deletes it: only the guarded pointer is looked at afterwards.
template <class D>
QPointer<D> OpenUntilNotBusy(Answerer& answers, DataStore& store)
{
    QPointer<D> dialog;
    UntilNotBusy(answers, [&] {
        dialog = new D(store);
        dialog->Open();
        Settle();
    });
    return dialog;
}

int TakeMessages(DataStore& store, Answerer& answers, int count, const std::string& prefix, int pauseMs = 0)
{
    for (int k = 1; k <= count; ++k) {
        if (pauseMs > 0 && k > 1) {
            QThread::msleep(static_cast<unsigned long>(pauseMs));
        }
        const std::string caller = prefix + "-" + std::to_string(k);
        const QPointer<MessageEntryDialog> entry = OpenUntilNotBusy<MessageEntryDialog>(answers, store);
        if (!Open(entry)) {
            return 5;
        }
        qobject_cast<QLineEdit*>(entry->ControlWidget(MessageEntryDialog::kIdCallerName))
            ->setText(QString::fromStdString(caller));
        const Clock::time_point pressed = Clock::now();
        PressUntilNotBusy(answers, entry, ui::kIdOk);
        if (Open(entry)) {
            std::fprintf(stderr, "the entry stayed open: %s\n", qPrintable(answers.lastBox));
            return 6;
        }
        if (const double took = MillisecondsSince(pressed); took >= 1000) {
            Say("waited " + std::to_string(static_cast<long>(took)));
        }
        Say("took " + caller);
    }
    return 0;
}

QPointer<MessageReaderDialog> OpenReader(DataStore& store, Answerer& answers, const QString& user)
{
    const QPointer<UserPickDialog> pick = OpenUntilNotBusy<UserPickDialog>(answers, store);
    QPointer<MessageReaderDialog> reader;
    if (!Open(pick)) {
        return reader;
    }
    auto* list = qobject_cast<QListWidget*>(pick->ControlWidget(UserPickDialog::kIdUsers));
    const auto lines = list->findItems(user, Qt::MatchExactly);
    if (!lines.isEmpty()) {
        list->setCurrentItem(lines.front());
        PressUntilNotBusy(answers, pick, UserPickDialog::kIdOk);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<MessageReaderDialog*>(top); found != nullptr && found->isVisible()) {
                reader = found;
            }
        }
    }
    if (!pick.isNull()) {
        pick->CloseWindow(ui::kIdCancel);
    }
    Settle();
    return reader;
}

int DeleteMessages(DataStore& store, Answerer& answers, const QString& user, int count)
{
    int deleted = 0;
    // A reader that finds nothing is tried again a while later: the other desks go on taking.
    for (int emptyTries = 0; deleted < count && emptyTries < 200;) {
        const QPointer<MessageReaderDialog> reader = OpenReader(store, answers, user);
        if (!Open(reader) || !reader->OnShow()) {
            if (Open(reader)) {
                reader->CloseWindow(ui::kIdCancel);
            }
            Settle();
            ++emptyTries;
            QThread::msleep(20);
            continue;
        }
        while (deleted < count && Open(reader) && reader->OnShow()) {
            const std::string caller = reader->OnShow()->record.CallerName();
            // A reader whose last message went closes itself: the Delete was carried out.
            PressUntilNotBusy(answers, reader, MessageReaderDialog::kIdDelete);
            Say("deleted " + caller);
            ++deleted;
        }
        if (Open(reader)) {
            reader->CloseWindow(ui::kIdCancel);
        }
        Settle();
    }
    return 0;
}

int AddAndRemoveUsers(DataStore& store, Answerer& answers, int count, const std::string& prefix)
{
    const QPointer<SetupDialog> setup = OpenUntilNotBusy<SetupDialog>(answers, store);
    if (!Open(setup)) {
        return 5;
    }
    auto* list = qobject_cast<QListWidget*>(setup->ControlWidget(SetupDialog::kIdUsers));
    for (int k = 1; k <= count; ++k) {
        const QString name = QString::fromStdString(prefix + "-" + std::to_string(k));
        // Add asks for the name again itself while the folder is busy (the answerer gives it
        // again): pressed a second time, it would add the user twice.
        answers.promptText = name;
        Settle();
        if (setup.isNull()) {
            return 8;
        }
        setup->Command(SetupDialog::kIdAdd);
        Settle();
        Say("added " + name.toStdString());
        if (k % 2 == 0) {
            const auto lines = list->findItems(name, Qt::MatchExactly);
            if (lines.size() != 1) {
                return 7;
            }
            list->setCurrentItem(lines.front());
            if (!PressUntilNotBusy(answers, setup, SetupDialog::kIdDelete)) {
                return 8;
            }
            Say("removed " + name.toStdString());
        }
    }
    setup->CloseWindow(ui::kIdCancel);
    Settle();
    return 0;
}

// Reads all of the user's messages with Next, from the first one on show to the last one
// in the file, and tells how many it saw.
int ReadAll(DataStore& store, Answerer& answers, const QString& user, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        const QPointer<MessageReaderDialog> reader = OpenReader(store, answers, user);
        int seen = 0;
        if (Open(reader) && reader->OnShow()) {
            seen = 1;
            for (int guard = 0; guard < 40000 && Open(reader); ++guard) {
                const auto before = reader->MessageOnShow();
                answers.lastBox.clear();
                if (!PressUntilNotBusy(answers, reader, MessageReaderDialog::kIdNext)) {
                    break;
                }
                if (answers.lastBox == QLatin1String("Last Message in File")) {
                    break;
                }
                if (reader->MessageOnShow() != before) {
                    ++seen;
                }
            }
        }
        if (Open(reader)) {
            reader->CloseWindow(ui::kIdCancel);
        }
        Settle();
        Say("read " + std::to_string(seen));
    }
    return 0;
}

int SavePhoneEntries(DataStore& store, Answerer& answers, int count, const std::string& prefix)
{
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(prefix.empty() ? 'X' : prefix[0])));
    for (int k = 1; k <= count; ++k) {
        // Save closes the entry: each entry has one of its own.
        const QPointer<PhoneEntryDialog> entry = OpenUntilNotBusy<PhoneEntryDialog>(answers, store);
        if (!Open(entry)) {
            return 5;
        }
        const std::string name = prefix + "-" + std::to_string(k);
        const auto set = [&](int id, const std::string& text) {
            qobject_cast<QLineEdit*>(entry->ControlWidget(id))->setText(QString::fromStdString(text));
        };
        set(EntryFields::kIdName, name);
        set(EntryFields::kIdPhone, "555-" + std::to_string(1000 + k));
        set(EntryFields::kIdCompany, prefix + " Ltd");
        set(PhoneEntryDialog::kIdStoreUnder, std::string(1, letter));
        PressUntilNotBusy(answers, entry, PhoneEntryDialog::kIdSave);
        if (Open(entry)) {
            std::fprintf(stderr, "the entry stayed open: %s\n", qPrintable(answers.lastBox));
            return 6;
        }
        Say("saved " + name);
    }
    return 0;
}

// Holds the folder exclusively, as one long command, for the seconds given.
int HoldFolder(DataStore& store, int seconds)
{
    while (!store.folderLock.Lock(FolderLock::Level::Exclusive)) {
        Say("busy");
    }
    Say("holding");
    QThread::sleep(static_cast<unsigned long>(seconds));
    store.folderLock.Unlock();
    Say("released");
    return 0;
}

// The round trips to the file server so far, by operation: the per-operation counts of the
// working folder's NFS mount in /proc/self/mountstats, or the SMB client's request counts
// in /proc/fs/cifs/Stats (all of the machine's SMB mounts: the lab's desks have one).
std::map<std::string, long> RoundTrips()
{
    std::map<std::string, long> trips;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        return trips;
    }
    const std::string folder = cwd;
    std::ifstream stats("/proc/self/mountstats");
    std::string best;
    std::map<std::string, long> current;
    bool inMount = false;
    std::string mountPoint;
    const auto keep = [&] {
        if (inMount && mountPoint.size() >= best.size()) {
            best = mountPoint;
            trips = current;
        }
    };
    for (std::string line; std::getline(stats, line);) {
        if (line.starts_with("device ")) {
            keep();
            current.clear();
            const auto on = line.find(" mounted on ");
            const auto with = line.find(" with fstype ");
            mountPoint = on != std::string::npos && with != std::string::npos ? line.substr(on + 12, with - on - 12) : "";
            inMount = !mountPoint.empty() && folder.starts_with(mountPoint) &&
                      (folder.size() == mountPoint.size() || folder[mountPoint.size()] == '/' || mountPoint == "/");
            continue;
        }
        std::istringstream in(line);
        std::string name;
        long ops = 0;
        if (inMount && (in >> name >> ops) && name.size() > 1 && name.back() == ':' &&
            std::all_of(name.begin(), name.end() - 1, [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; })) {
            current[name.substr(0, name.size() - 1)] = ops;
        }
    }
    keep();
    if (!trips.empty()) {
        return trips;
    }
    std::ifstream cifs("/proc/fs/cifs/Stats");
    for (std::string line; std::getline(cifs, line);) {
        std::istringstream in(line);
        std::string name, sent;
        long count = 0;
        while (in >> name >> count >> sent) {
            // "Creates: 309 total 0 failed", "OplockBreaks: 586 sent 1 failed"
            if ((sent != "total" && sent != "sent") || name.back() != ':') {
                break;
            }
            trips[name.substr(0, name.size() - 1)] += count;
            std::string failed;
            long failures = 0;
            in >> failures >> failed;
        }
    }
    return trips;
}

// Times one press each of `times` presses, with the round trips they took on average.
class SpeedRecord {
public:
    template <class Press>
    void Measure(Press press)
    {
        const std::map<std::string, long> before = RoundTrips();
        const Clock::time_point start = Clock::now();
        press();
        times_.push_back(MillisecondsSince(start));
        for (const auto& [name, count] : RoundTrips()) {
            const auto was = before.find(name);
            totals_[name] += count - (was == before.end() ? 0 : was->second);
        }
    }
    void Tell(const std::string& what) const
    {
        if (times_.empty()) {
            Say("speed " + what + " none");
            return;
        }
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double share) { return sorted[static_cast<std::size_t>(share * (sorted.size() - 1))]; };
        std::ostringstream line;
        line.setf(std::ios::fixed);
        line.precision(1);
        line << "speed " << what << " n=" << sorted.size() << " median_ms=" << at(0.5) << " p90_ms=" << at(0.9)
             << " trips=";
        long all = 0;
        std::string each;
        for (const auto& [name, count] : totals_) {
            if (count > 0) {
                std::ostringstream one;
                one.setf(std::ios::fixed);
                one.precision(1);
                one << (each.empty() ? "" : ",") << name << ":" << static_cast<double>(count) / sorted.size();
                each += one.str();
                all += count;
            }
        }
        line << static_cast<double>(all) / sorted.size() << " " << (each.empty() ? "-" : each);
        Say(line.str());
    }

private:
    std::vector<double> times_;
    std::map<std::string, long> totals_;
};

int MeasureSpeed(DataStore& store, Answerer& answers, int count, const QString& user)
{
    SpeedRecord ok;
    for (int k = 1; k <= count; ++k) {
        const QPointer<MessageEntryDialog> entry = OpenUntilNotBusy<MessageEntryDialog>(answers, store);
        if (!Open(entry)) {
            return 5;
        }
        qobject_cast<QLineEdit*>(entry->ControlWidget(MessageEntryDialog::kIdCallerName))
            ->setText(QStringLiteral("speed-%1").arg(k));
        ok.Measure([&] { PressUntilNotBusy(answers, entry, ui::kIdOk); });
        if (Open(entry)) {
            return 6;
        }
    }
    ok.Tell("ok");

    SpeedRecord next;
    const QPointer<MessageReaderDialog> reader = OpenReader(store, answers, user);
    for (int k = 0; k < count && Open(reader); ++k) {
        next.Measure([&] { PressUntilNotBusy(answers, reader, MessageReaderDialog::kIdNext); });
    }
    if (Open(reader)) {
        reader->CloseWindow(ui::kIdCancel);
    }
    Settle();
    next.Tell("next");

    SpeedRecord letter;
    const QPointer<PhoneBookDialog> book = OpenUntilNotBusy<PhoneBookDialog>(answers, store);
    for (int k = 0; k < count && Open(book); ++k) {
        letter.Measure([&] { PressUntilNotBusy(answers, book, PhoneBookDialog::kIdLetterA + k % 26); });
    }
    if (Open(book)) {
        book->CloseWindow(PhoneBookDialog::kIdQuit);
    }
    Settle();
    letter.Tell("letter");
    return 0;
}

// Starts as the program does, a "box" line for each box it shows (the mount warning among
// them), then "started" or "refused".
int StartUp(Answerer& answers)
{
    answers.onBox = [](const QString&, const QString& text) {
        std::printf("box %s\n", qPrintable(text.section('\n', 0, 0)));
        std::fflush(stdout);
    };
    MessageApp app(QStringLiteral("Telvara"));
    const bool started = app.Start();
    Settle();
    Say(started ? "started" : "refused");
    return 0;
}

// The desk's command, from inside the application's event loop as every command of the
// program runs: a window closed while a box's own loop runs is deleted only once control
// is back here (Settle), never under the code that opened the box.
int RunCommand(const QStringList& args)
{
    if (args[1] == "startup") {
        Answerer answers;
        const int status = StartUp(answers);
        Say("done");
        return status;
    }
    DataStore store;
    if (store.folderLock.TakeRunGuard() != FolderLock::Guard::Taken || !store.OpenAll()) {
        return 3;
    }
    Answerer answers;
    int status = 2;
    if (args[1] == "take") {
        status = TakeMessages(store, answers, args[2].toInt(), args[3].toStdString());
    } else if (args[1] == "slowtake") {
        status = TakeMessages(store, answers, args[2].toInt(), args[3].toStdString(), 250);
    } else if (args[1] == "delete") {
        status = DeleteMessages(store, answers, args[2], args[3].toInt());
    } else if (args[1] == "users") {
        status = AddAndRemoveUsers(store, answers, args[2].toInt(), args[3].toStdString());
    } else if (args[1] == "read") {
        status = ReadAll(store, answers, args[2], args[3].toInt());
    } else if (args[1] == "phone") {
        status = SavePhoneEntries(store, answers, args[2].toInt(), args[3].toStdString());
    } else if (args[1] == "hold") {
        status = HoldFolder(store, args[2].toInt());
    } else if (args[1] == "speed") {
        status = MeasureSpeed(store, answers, args[2].toInt(), args[3]);
    }
    if (status == 0) {
        Say("done");
    }
    return status;
}

}  // namespace
}  // namespace telvara

int main(int argc, char* argv[])
{
    using namespace telvara;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: desk_driver take N PREFIX | slowtake N PREFIX | delete USER N | users N PREFIX | read USER ROUNDS"
                             " | phone N PREFIX | hold SECONDS - | startup - - | speed N USER\n");
        return 2;
    }
    // The desk has no main window: closing its last dialog must not end the event loop
    // (which would end every box's loop at once too).
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 2;
    QTimer::singleShot(0, &application, [&] {
        status = RunCommand(args);
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    return status;
}
