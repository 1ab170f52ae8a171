// Another desk on the same folder, for the desk tests: runs the real commands of another
// copy of the program in its working directory, offscreen, and ends.
//   arrival_driver store RECIPIENT CALLER PHONE TEXT URGENT(0|1) [COUNT]
//       Message Entry's OK, COUNT times (default 1), for the recipient.
//   arrival_driver delete ID USER
//       A reader's Delete of message ID: message.dat rewritten without it.
//   arrival_driver watch DESKUSER COUNT
//       The program started as DESKUSER's desk: says "ready" once its desk counts, then
//       "count N" each time the user's waiting count changes, until COUNT messages wait
//       (up to 30 s); ends with 0 when they do.

#include "cp1252.h"
#include "data_store.h"
#include "message_delete.h"
#include "desk.h"
#include "message_app.h"
#include "message_entry_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace telvara;

void Type(MessageEntryDialog& entry, int id, const QString& text)
{
    QWidget* widget = entry.ControlWidget(id);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(text);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
        lines->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setPlainText(text);
    } else {
        std::fprintf(stderr, "arrival_driver: control %d takes no text\n", id);
        std::exit(3);
    }
}

int StoreMessages(DataStore& store, char* argv[], int count)
{
    const QString recipient = QString::fromUtf8(argv[2]);
    for (int i = 0; i < count; ++i) {
        auto* entry = new MessageEntryDialog(store);
        entry->Open();
        auto* users = qobject_cast<QListWidget*>(entry->ControlWidget(MessageEntryDialog::kIdRecipients));
        const auto found = users->findItems(recipient, Qt::MatchExactly);
        if (found.isEmpty()) {
            std::fprintf(stderr, "arrival_driver: no user %s\n", argv[2]);
            return 3;
        }
        users->setCurrentItem(found.front());
        Type(*entry, MessageEntryDialog::kIdCallerName, QString::fromUtf8(argv[3]));
        Type(*entry, MessageEntryDialog::kIdPhone, QString::fromUtf8(argv[4]));
        Type(*entry, MessageEntryDialog::kIdText, QString::fromUtf8(argv[5]));
        qobject_cast<QCheckBox*>(entry->ControlWidget(MessageEntryDialog::kIdUrgent))
            ->setChecked(std::string(argv[6]) == "1");
        entry->Command(ui::kIdOk);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

int WatchAsDesk(const std::string& deskUser, int count)
{
    MessageApp app(QStringLiteral("Telvara"));
    app.SetDeskForThisRun(deskUser);
    if (!app.Start()) {
        return 4;
    }
    while (app.DeskWatch() == nullptr) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int told = app.DeskWatch()->Counts().For(deskUser);
    QElapsedTimer waited;
    waited.start();
    while (told != count && waited.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (const int now = app.DeskWatch()->Counts().For(deskUser); now != told) {
            told = now;
            std::printf("count %d\n", told);
            std::fflush(stdout);
        }
    }
    // Ends as the program's Quit does, without closing the windows one by one.
    std::_Exit(told == count ? 0 : 5);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "watch" && argc == 4) {
        return WatchAsDesk(argv[2], std::atoi(argv[3]));
    }
    DataStore store;
    if (!store.OpenAll()) {
        std::fprintf(stderr, "arrival_driver: the folder is busy\n");
        return 4;
    }
    if (mode == "store" && (argc == 7 || argc == 8)) {
        return StoreMessages(store, argv, argc == 8 ? std::atoi(argv[7]) : 1);
    }
    if (mode == "delete" && argc == 4) {
        const auto hold = store.Exclusive();
        // The first message of the id, as a reader that shows it would hold it.
        const auto id = static_cast<std::int16_t>(std::atoi(argv[2]));
        store.messageFile.Open();
        IoCheck();
        for (std::int32_t place = 0; !CheckedAtEnd(store.messageFile); ++place) {
            store.messageFile.Read(store.message);
            IoCheck();
            if (store.message.MessageId() == id) {
                DeleteShown(store, ShownMessage{place, store.message}, ui::ToCp1252(QString::fromUtf8(argv[3])));
                return 0;
            }
        }
        std::fprintf(stderr, "arrival_driver: no message has the id %d\n", id);
        return 3;
    }
    std::fprintf(stderr, "arrival_driver: store RECIPIENT CALLER PHONE TEXT URGENT [COUNT] | delete ID USER | "
               "watch DESKUSER COUNT\n");
    return 2;
}
