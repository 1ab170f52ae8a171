#include "message_app.h"

#include "desk.h"
#include "main_menu_dialog.h"
#include "message_box.h"
#include "mount_check.h"
#include "renumbering.h"
#include "stop_box.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <string>

namespace telvara {
namespace {

// The folder lock of the application object alive, released before a stop box waits.
FolderLock* runningLock = nullptr;
// Its main window, which the boxes that no dialog asked for are shown over.
QPointer<QWidget> runningMainWindow;

}  // namespace

// The wait runs no event loop, so the cursor's change is pushed to the display server here.
void ShowLockWait(bool waiting)
{
    if (waiting) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        x11 != nullptr && x11->connection() != nullptr) {
        xcb_flush(x11->connection());
    }
}

std::string LocalLocksText(const LocalOnlyLocks& mount)
{
    return "The data folder is on the network share mounted at \"" + mount.mountPoint + "\" (" +
           mount.fileSystem + ") with the option " + mount.option +
           ", which keeps Telvara's locks on this computer: copies of Telvara on other computers "
           "cannot see them, and their work could mix with this one's.\n\n"
           "Ask for the share to be mounted without " + mount.option +
           ". Until then, use the folder from this computer only.";
}

namespace {

std::string TailCutText(const std::vector<TailCut>& cuts)
{
    const bool one = cuts.size() == 1;
    std::string text = one ? "The end of a data file held part of a record, which could not be read"
                           : "The ends of some data files held parts of records, which could not be read";
    text += ": a write that did not finish, or another program, left ";
    text += one ? "it there.\n\nTelvara has cut it off and kept the bytes beside the file:\n"
                : "them there.\n\nTelvara has cut them off and kept the bytes beside each file:\n";
    for (const TailCut& cut : cuts) {
        text += "\n    " + cut.fileName + ": " + std::to_string(cut.bytes) + (cut.bytes == 1 ? " byte" : " bytes") +
                ", now in " + cut.keptIn;
    }
    text += "\n\nEvery whole record is as it was.";
    return text;
}

}  // namespace

std::string SetAsideJournalText(const SetAsideJournal& report)
{
    return "The data folder held a renumbering journal, renumber.jnl, that " + report.reason +
           ". It does not belong to this folder as it stands, so Telvara has not applied it: nothing was "
           "changed, and every message and every user's read and unread messages are as they were.\n\n"
           "The file was moved aside and kept in the data folder as " + report.keptAs +
           ". Nobody needs to do anything; it may be deleted once no one wants to look at it.";
}

namespace {

// Said at the desk that found the journal, once its command has ended its hold.
void ReportSetAsideJournal(const SetAsideJournal& report)
{
    QTimer::singleShot(0, qApp, [report] {
        ui::ShowMessageBox(runningMainWindow.data(), SetAsideJournalText(report), "Telvara",
                           ui::MessageBoxStyle::OkExclamation);
    });
}

}  // namespace

MessageApp::MessageApp(const QString& name)
{
    // Per-login settings (where each kind of window was last moved) live under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Telvara"));
    QCoreApplication::setApplicationName(name);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/bitmaps/100.png")));
    runningLock = &store_.folderLock;
    SetStopReporter([](const StopReport& report) {
        if (runningLock != nullptr) {
            runningLock->ReleaseForStop();
        }
        ShowStopBox(report);
    });
    SetLockWaitReporter(ShowLockWait);
    SetSetAsideJournalReporter(ReportSetAsideJournal);
}

MessageApp::~MessageApp()
{
    if (runningLock == &store_.folderLock) {
        runningLock = nullptr;
        SetSetAsideJournalReporter(nullptr);
    }
}

bool MessageApp::Start()
{
    if (store_.folderLock.TakeRunGuard() == FolderLock::Guard::OlderCopyRunning) {
        ui::ShowMessageBox(nullptr, kOlderCopyText, "Telvara", ui::MessageBoxStyle::OkExclamation);
        return false;
    }
    if (const auto mount = WorkingFolderLocalOnlyLocks()) {
        ui::ShowMessageBox(nullptr, LocalLocksText(*mount), "Telvara", ui::MessageBoxStyle::OkExclamation);
    }
    const OpenedFolder opened = store_.OpenAll();
    if (!opened) {
        ui::TellFolderBusy(nullptr);
        return false;
    }
    mainWindow_ = std::make_unique<MainMenuDialog>(store_);
    runningMainWindow = mainWindow_.get();
    mainWindow_->show();
    const Desk::MainMenu commands{*mainWindow_,
                                  {MainMenuDialog::kIdEnterMessage, MainMenuDialog::kIdReadMessages,
                                   MainMenuDialog::kIdPhoneBook, MainMenuDialog::kIdSetup},
                                  MainMenuDialog::kIdReadMessages,
                                  MainMenuDialog::kIdQuit};
    desk_ = std::make_unique<Desk>(store_, commands, deskForThisRun_);
    if (!opened.cuts.empty()) {
        ui::ShowMessageBox(mainWindow_.get(), TailCutText(opened.cuts), "Telvara", ui::MessageBoxStyle::OkInformation);
    }
    return true;
}

int MessageApp::Run()
{
    if (!Start()) {
        return 1;
    }
    return QApplication::exec();
}

}  // namespace telvara
