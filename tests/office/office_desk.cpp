// One desk of the simulated office: a process that starts the program's DataStore in the
// working folder, as the program does, and then carries out one command per line of
// standard input on the real dialogs, offscreen, pressing their buttons and answering their
// boxes. It says what it did on standard output, one line per step, flushed at once, and
// "end" after each command, so that whoever drives it knows what the desk was told:
//
//   take USER CALLER             a message for USER from CALLER: "took CALLER MS"
//   read USER STEPS [CALLER]     a reader for USER; STEPS is a word of N (Next), D (Delete)
//                                and F (Find CALLER): "read CALLER MS" for each message the
//                                opening or a Next showed and marked read, "shown CALLER MS"
//                                for one a Next showed after a Find (a reading by caller
//                                marks nothing), "found CALLER" when Find showed it, "last MS"
//                                when Next found nothing, "deleting CALLER" before and
//                                "deleted CALLER" after a Delete, "nomessages" when the
//                                reader opened on nothing
//   adduser NAME, removeuser NAME  in Setup: "added NAME", "removed NAME"
//   prefix TEXT                  the modem dial prefix saved in Setup: "saved TEXT"
//   phoneadd LETTER NAME PHONE COMPANY   a phone book entry saved: "phoneadded NAME"
//   phonedel LETTER NAME         the entry deleted in the phone book: "phonedeleted NAME"
//   fault N CODE                 the N-th file operation of the next command fails
//
// After each command the desk says "ops N": how many file operations it ran, so that a fault
// can be aimed at any of them in the next command of the kind.
//   quit                         closes the files and ends
//
// A folder busy box is answered and the command pressed again, with a "busy" line. Every
// other box is answered with its first button and reported as "box TEXT". At start-up the
// desk says "ready", or "startfail" and ends with status 3.
#include "data_store.h"
#include "desk_answerer.h"
#include "dialog.h"
#include "folder_lock.h"
#include "io_error.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "phone_book_dialog.h"
#include "phone_entry_dialog.h"
#include "setup_dialog.h"
#include "user_pick_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::MillisecondsSince;
using test::Open;
using test::Say;
using test::Settle;

class Desk {
public:
    explicit Desk(DataStore& store) : store_(store) {}

    int Run(const std::string& line);

private:
    // Presses the command until it is carried out, a "busy" line for each busy box.
    template <class Press>
    void UntilNotBusy(Press press)
    {
        for (;;) {
            const int before = answers_.busyBoxes;
            press();
            Settle();
            if (answers_.busyBoxes == before) {
                return;
            }
            Say("busy");
        }
    }

    // Opens a dialog, again while its opening is refused by a busy folder.
    template <class D>
    QPointer<D> OpenDialog()
    {
        QPointer<D> dialog;
        UntilNotBusy([&] { dialog = ui::OpenDialog<D>(store_); });
        return dialog;
    }

    void ReportBoxes()
    {
        for (const QString& text : answers_.TakeBoxes()) {
            Say("box " + text.simplified().toStdString());
        }
    }

    int Take(const QString& user, const QString& caller);
    int Read(const QString& user, const std::string& steps, const QString& sought);
    int ChangeUser(bool add, const QString& name);
    int SavePrefix(const QString& prefix);
    int AddPhone(char letter, const QString& name, const QString& phone, const QString& company);
    int DeletePhone(char letter, const QString& name);

    DataStore& store_;
    test::DeskAnswerer answers_;
};

int Desk::Take(const QString& user, const QString& caller)
{
    const QPointer<MessageEntryDialog> entry = OpenDialog<MessageEntryDialog>();
    if (!Open(entry)) {
        return 5;
    }
    auto* list = qobject_cast<QListWidget*>(entry->ControlWidget(MessageEntryDialog::kIdRecipients));
    const auto lines = list->findItems(user, Qt::MatchExactly);
    if (lines.size() != 1) {
        Say("nouser " + user.toStdString());
        entry->CloseWindow(ui::kIdCancel);
        Settle();
        return 0;
    }
    list->setCurrentItem(lines.front());
    qobject_cast<QLineEdit*>(entry->ControlWidget(MessageEntryDialog::kIdCallerName))->setText(caller);
    qobject_cast<QLineEdit*>(entry->ControlWidget(MessageEntryDialog::kIdPhone))->setText("555-0100");
    const auto start = std::chrono::steady_clock::now();
    double took = 0;
    // Pressed again only while the entry is open: once it has closed, the message is stored.
    UntilNotBusy([&] {
        if (!Open(entry)) {
            return;
        }
        took = MillisecondsSince(start);
        entry->Command(ui::kIdOk);
        took = MillisecondsSince(start) - took;
    });
    ReportBoxes();
    if (Open(entry)) {
        Say("notstored " + caller.toStdString());
        entry->CloseWindow(ui::kIdCancel);
        Settle();
        return 0;
    }
    Say("took " + caller.toStdString() + " " + std::to_string(took));
    return 0;
}

int Desk::Read(const QString& user, const std::string& steps, const QString& sought)
{
    const QPointer<UserPickDialog> pick = OpenDialog<UserPickDialog>();
    if (!Open(pick)) {
        return 5;
    }
    auto* list = qobject_cast<QListWidget*>(pick->ControlWidget(UserPickDialog::kIdUsers));
    const auto lines = list->findItems(user, Qt::MatchExactly);
    if (lines.size() != 1) {
        Say("nouser " + user.toStdString());
        pick->CloseWindow(ui::kIdCancel);
        Settle();
        return 0;
    }
    list->setCurrentItem(lines.front());
    QPointer<MessageReaderDialog> reader;
    auto start = std::chrono::steady_clock::now();
    double opened = 0;
    UntilNotBusy([&] {
        start = std::chrono::steady_clock::now();
        pick->Command(UserPickDialog::kIdOk);
        opened = MillisecondsSince(start);
    });
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<MessageReaderDialog*>(top); found != nullptr && found->isVisible()) {
            reader = found;
        }
    }
    if (Open(pick)) {
        pick->CloseWindow(ui::kIdCancel);
    }
    Settle();
    const QStringList opening = answers_.TakeBoxes();
    if (!Open(reader) || !reader->OnShow()) {
        for (const QString& text : opening) {
            Say(text == QLatin1String("No Messages found") ? "nomessages" : "box " + text.simplified().toStdString());
        }
        if (Open(reader)) {
            reader->CloseWindow(ui::kIdCancel);
            Settle();
        }
        return 0;
    }
    Say("read " + reader->OnShow()->record.CallerName() + " " + std::to_string(opened));
    // After a Find the reader reads by caller, and a reading by caller marks nothing read.
    bool byCaller = false;
    for (const char step : steps) {
        if (!Open(reader)) {
            break;
        }
        if (step == 'N') {
            double next = 0;
            UntilNotBusy([&] {
                start = std::chrono::steady_clock::now();
                reader->Command(MessageReaderDialog::kIdNext);
                next = MillisecondsSince(start);
            });
            const QStringList seen = answers_.TakeBoxes();
            if (seen.contains(QLatin1String("Last Message in File"))) {
                Say("last " + std::to_string(next));
            } else if (reader->OnShow()) {
                Say((byCaller ? "shown " : "read ") + reader->OnShow()->record.CallerName() + " " + std::to_string(next));
            }
            for (const QString& text : seen) {
                if (text != QLatin1String("Last Message in File")) {
                    Say("box " + text.simplified().toStdString());
                }
            }
        } else if (step == 'F') {
            answers_.promptText = sought;
            UntilNotBusy([&] { reader->Command(MessageReaderDialog::kIdFind); });
            if (reader->OnShow() && reader->OnShow()->record.CallerNameIs(sought.toStdString())) {
                byCaller = true;
                Say("found " + sought.toStdString());
            }
            ReportBoxes();
        } else if (step == 'D' && reader->OnShow()) {
            const std::string caller = reader->OnShow()->record.CallerName();
            Say("deleting " + caller);
            UntilNotBusy([&] { reader->Command(MessageReaderDialog::kIdDelete); });
            const QStringList seen = answers_.TakeBoxes();
            // Either box means nothing was taken out of message.dat.
            if (!seen.contains(QLatin1String("This message was already deleted at another window.")) &&
                !seen.contains(QLatin1String("Cannot delete from empty file!"))) {
                Say("deleted " + caller);
            }
            for (const QString& text : seen) {
                Say("box " + text.simplified().toStdString());
            }
        }
    }
    if (Open(reader)) {
        reader->CloseWindow(ui::kIdCancel);
    }
    Settle();
    return 0;
}

int Desk::ChangeUser(bool add, const QString& name)
{
    const QPointer<SetupDialog> setup = OpenDialog<SetupDialog>();
    if (!Open(setup)) {
        return 5;
    }
    auto* list = qobject_cast<QListWidget*>(setup->ControlWidget(SetupDialog::kIdUsers));
    if (add) {
        // Add asks for the name again itself while the folder is busy (the answerer gives it
        // again): pressed a second time, it would add the user twice.
        answers_.promptText = name;
        const int busyBefore = answers_.busyBoxes;
        setup->Command(SetupDialog::kIdAdd);
        Settle();
        for (int i = busyBefore; i < answers_.busyBoxes; ++i) {
            Say("busy");
        }
        Say("added " + name.toStdString());
    } else {
        const auto lines = list->findItems(name, Qt::MatchExactly);
        if (lines.size() == 1) {
            list->setCurrentItem(lines.front());
            UntilNotBusy([&] { setup->Command(SetupDialog::kIdDelete); });
            Say("removed " + name.toStdString());
        } else {
            Say("nouser " + name.toStdString());
        }
    }
    ReportBoxes();
    if (Open(setup)) {
        setup->CloseWindow(ui::kIdCancel);
    }
    Settle();
    return 0;
}

int Desk::SavePrefix(const QString& prefix)
{
    const QPointer<SetupDialog> setup = OpenDialog<SetupDialog>();
    if (!Open(setup)) {
        return 5;
    }
    qobject_cast<QLineEdit*>(setup->ControlWidget(SetupDialog::kIdDialPrefix))->setText(prefix);
    UntilNotBusy([&] { setup->Command(SetupDialog::kIdOk); });
    ReportBoxes();
    Say("saved " + prefix.toStdString());
    if (Open(setup)) {
        setup->CloseWindow(ui::kIdCancel);
    }
    Settle();
    return 0;
}

int Desk::AddPhone(char letter, const QString& name, const QString& phone, const QString& company)
{
    const QPointer<PhoneEntryDialog> entry = OpenDialog<PhoneEntryDialog>();
    if (!Open(entry)) {
        return 5;
    }
    qobject_cast<QLineEdit*>(entry->ControlWidget(EntryFields::kIdName))->setText(name);
    qobject_cast<QLineEdit*>(entry->ControlWidget(EntryFields::kIdPhone))->setText(phone);
    qobject_cast<QLineEdit*>(entry->ControlWidget(EntryFields::kIdCompany))->setText(company);
    qobject_cast<QLineEdit*>(entry->ControlWidget(PhoneEntryDialog::kIdStoreUnder))->setText(QString(QChar(letter)));
    UntilNotBusy([&] { entry->Command(PhoneEntryDialog::kIdSave); });
    const QStringList seen = answers_.TakeBoxes();
    if (seen.contains(QLatin1String("Name and Number has been saved"))) {
        Say("phoneadded " + name.toStdString());
    }
    for (const QString& text : seen) {
        if (text != QLatin1String("Name and Number has been saved")) {
            Say("box " + text.simplified().toStdString());
        }
    }
    if (Open(entry)) {
        entry->CloseWindow(PhoneEntryDialog::kIdCancel);
    }
    Settle();
    return 0;
}

int Desk::DeletePhone(char letter, const QString& name)
{
    const QPointer<PhoneBookDialog> book = OpenDialog<PhoneBookDialog>();
    if (!Open(book)) {
        return 5;
    }
    UntilNotBusy([&] { book->Command(PhoneBookDialog::kIdLetterA + (letter - 'A')); });
    auto* list = qobject_cast<QListWidget*>(book->ControlWidget(PhoneBookDialog::kIdEntries));
    QListWidgetItem* line = nullptr;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().startsWith(name + QLatin1Char(' ')) || list->item(row)->text() == name) {
            line = list->item(row);
        }
    }
    answers_.TakeBoxes();
    if (line == nullptr) {
        Say("nophone " + name.toStdString());
    } else {
        list->setCurrentItem(line);
        UntilNotBusy([&] { book->Command(PhoneBookDialog::kIdDelete); });
        Say("phonedeleted " + name.toStdString());
        for (const QString& text : answers_.TakeBoxes()) {
            if (!text.startsWith(QLatin1String("Are you sure"))) {
                Say("box " + text.simplified().toStdString());
            }
        }
    }
    if (Open(book)) {
        book->CloseWindow(PhoneBookDialog::kIdQuit);
    }
    Settle();
    return 0;
}

int Desk::Run(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    auto arg = [&](std::size_t i) { return i < args.size() ? QString::fromStdString(args[i]) : QString(); };
    if (command == "take" && args.size() == 2) {
        return Take(arg(0), arg(1));
    }
    if (command == "read" && (args.size() == 2 || args.size() == 3)) {
        return Read(arg(0), args[1], arg(2));
    }
    if (command == "adduser" && args.size() == 1) {
        return ChangeUser(true, arg(0));
    }
    if (command == "removeuser" && args.size() == 1) {
        return ChangeUser(false, arg(0));
    }
    if (command == "prefix" && args.size() == 1) {
        return SavePrefix(arg(0));
    }
    if (command == "phoneadd" && args.size() == 4 && args[0].size() == 1) {
        return AddPhone(args[0][0], arg(1), arg(2), arg(3));
    }
    if (command == "phonedel" && args.size() == 2 && args[0].size() == 1) {
        return DeletePhone(args[0][0], arg(1));
    }
    std::fprintf(stderr, "office_desk: not a command: %s\n", line.c_str());
    return 2;
}

}  // namespace
}  // namespace telvara

int main(int argc, char* argv[])
{
    using namespace telvara;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (const char* wait = std::getenv("TELVARA_OFFICE_WAIT_MS"); wait != nullptr && std::atoi(wait) > 0) {
        lock_wait::SetTimes(std::chrono::milliseconds(std::atoi(wait)), std::chrono::milliseconds(50));
    }
    DataStore store;
    if (store.folderLock.TakeRunGuard() != FolderLock::Guard::Taken || !store.OpenAll()) {
        Say("startfail");
        return 3;
    }
    Desk desk(store);
    Say("ready");
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit") {
            store.CloseAll();
            return 0;
        }
        if (line.rfind("fault ", 0) == 0) {
            long n = 0;
            int code = 0;
            std::istringstream(line.substr(6)) >> n >> code;
            fault::FailOperation(n, code);
            Say("armed");
            Say("end");
            continue;
        }
        // Each command runs inside an event loop, as a press does in the program: a window
        // that closes during it is deleted once the command is over, not in the event loop
        // of a box that the command shows.
        int status = 0;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            status = desk.Run(line);
            loop.quit();
        });
        loop.exec();
        // A failure that an unchecked call left pending stops the program at its next checked
        // call: here, so that it stops the command that met it.
        if (IoErrorPending()) {
            Say("pending");
            IoCheck();
        }
        Say("ops " + std::to_string(fault::OperationsRun()));
        fault::Clear();
        if (status != 0) {
            return status;
        }
        Say("end");
    }
    return 0;
}
