// One desk of an office, for the tests of several desks on one folder: a process that
// starts the program's DataStore in the working folder and runs the real dialogs'
// commands offscreen, pressing their buttons and answering their boxes, and writes what it
// did to standard output, one line per command carried out, flushed at once:
//
//   desk_driver take N PREFIX    N messages for the first listed user, callers PREFIX-1..N
//   desk_driver delete USER N    deletes up to N of USER's messages in readers
//   desk_driver users N PREFIX   adds users PREFIX-1..N in Setup, removing the even ones
//
// Lines: "took CALLER", "deleted CALLER", "added NAME", "removed NAME", "busy" (a folder
// busy box: the command was not carried out and is pressed again), "done" at the end.
#include "data_store.h"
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

#include <cstdio>
#include <cstdlib>
#include <string>

namespace telvara {
namespace {

constexpr const char* kAnswered = "deskAnswered";

// Answers every modal window as it comes up: OK in a message box, the prepared text and
// OK in a prompt. Counts the folder busy boxes.
class Answerer {
public:
    Answerer()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    QString promptText;
    int busyBoxes = 0;
    QString lastBox;

private:
    void Poll()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible() || window->property(kAnswered).toBool()) {
            return;
        }
        window->setProperty(kAnswered, true);
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            lastBox = box->text();
            if (box->windowTitle() == QLatin1String("Folder Busy")) {
                ++busyBoxes;
            }
            box->button(QMessageBox::Ok)->click();
        } else if (auto* prompt = qobject_cast<ui::Dialog*>(window)) {
            auto* edit = qobject_cast<QLineEdit*>(prompt->ControlWidget(101));
            edit->selectAll();
            edit->insert(promptText);
            qobject_cast<QPushButton*>(prompt->ControlWidget(ui::kIdOk))->click();
        }
    }
    QTimer timer_;
};

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

template <class D>
bool Open(const QPointer<D>& dialog)
{
    return !dialog.isNull() && dialog->isVisible();
}

// Presses the command until it is carried out, a "busy" line for each busy box.
template <class Press>
void UntilNotBusy(Answerer& answers, Press press)
{
    for (;;) {
        const int before = answers.busyBoxes;
        press();
        if (answers.busyBoxes == before) {
            return;
        }
        Say("busy");
    }
}

// Opens a dialog until its opening is not refused by a busy folder.
template <class D>
QPointer<D> OpenUntilNotBusy(Answerer& answers, DataStore& store)
{
    QPointer<D> dialog;
    UntilNotBusy(answers, [&] {
        dialog = ui::OpenDialog<D>(store);
        Settle();
    });
    return dialog;
}

int TakeMessages(DataStore& store, Answerer& answers, int count, const std::string& prefix)
{
    for (int k = 1; k <= count; ++k) {
        const std::string caller = prefix + "-" + std::to_string(k);
        const QPointer<MessageEntryDialog> entry = OpenUntilNotBusy<MessageEntryDialog>(answers, store);
        if (!Open(entry)) {
            return 5;
        }
        qobject_cast<QLineEdit*>(entry->ControlWidget(MessageEntryDialog::kIdCallerName))
            ->setText(QString::fromStdString(caller));
        UntilNotBusy(answers, [&] { entry->Command(ui::kIdOk); });
        Settle();
        if (Open(entry)) {
            std::fprintf(stderr, "the entry stayed open: %s\n", qPrintable(answers.lastBox));
            return 6;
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
        UntilNotBusy(answers, [&] { pick->Command(UserPickDialog::kIdOk); });
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<MessageReaderDialog*>(top); found != nullptr && found->isVisible()) {
                reader = found;
            }
        }
    }
    pick->CloseWindow(ui::kIdCancel);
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
            UntilNotBusy(answers, [&] { reader->Command(MessageReaderDialog::kIdDelete); });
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
        answers.promptText = name;
        UntilNotBusy(answers, [&] { setup->Command(SetupDialog::kIdAdd); });
        Say("added " + name.toStdString());
        if (k % 2 == 0) {
            const auto lines = list->findItems(name, Qt::MatchExactly);
            if (lines.size() != 1) {
                return 7;
            }
            list->setCurrentItem(lines.front());
            UntilNotBusy(answers, [&] { setup->Command(SetupDialog::kIdDelete); });
            Say("removed " + name.toStdString());
        }
    }
    setup->CloseWindow(ui::kIdCancel);
    Settle();
    return 0;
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
        std::fprintf(stderr, "usage: desk_driver take N PREFIX | delete USER N | users N PREFIX\n");
        return 2;
    }
    DataStore store;
    if (store.folderLock.TakeRunGuard() != FolderLock::Guard::Taken || !store.OpenAll()) {
        return 3;
    }
    Answerer answers;
    int status = 2;
    if (args[1] == "take") {
        status = TakeMessages(store, answers, args[2].toInt(), args[3].toStdString());
    } else if (args[1] == "delete") {
        status = DeleteMessages(store, answers, args[2], args[3].toInt());
    } else if (args[1] == "users") {
        status = AddAndRemoveUsers(store, answers, args[2].toInt(), args[3].toStdString());
    }
    if (status == 0) {
        Say("done");
    }
    return status;
}
