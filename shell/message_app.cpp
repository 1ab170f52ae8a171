#include "message_app.h"

#include "desk.h"
#include "main_menu_dialog.h"
#include "message_box.h"
#include "mount_check.h"
#include "renumbering.h"
#include "stop_box.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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

std::string TornRecordsText(const std::vector<TornRecords>& torn)
{
    std::string text = "Some data files held records that no copy of Telvara writes: records left empty, as a "
                       "power cut or a crash can leave the last writes to a file.\n\n"
                       "Telvara has moved them out of the files and kept their bytes beside each file:\n";
    for (const TornRecords& found : torn) {
        text += "\n    " + found.fileName + ": " + std::to_string(found.records) +
                (found.records == 1 ? " record" : " records") + ", now in " + found.keptIn;
    }
    text += "\n\nEvery other record is as it was.";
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

// Settings of a login that used the program under its old name, mess.conf beside the new
// file, are taken over once, while the new file does not exist yet; the old file stays
// for copies of the old version.
void CarryOverSettings()
{
    const QString current = QSettings().fileName();
    const QString old = QFileInfo(current).dir().filePath(QStringLiteral("mess.conf"));
    if (current != old && !QFileInfo::exists(current) && QFileInfo(old).isFile()) {
        QDir().mkpath(QFileInfo(current).path());
        QFile::copy(old, current);
    }
}

}  // namespace

MessageApp::MessageApp(const QString& name)
{
    // Per-login settings (where each kind of window was last moved, whose desk it is) live
    // under these names, which are also the window class and what a screen reader says.
    QCoreApplication::setOrganizationName(QStringLiteral("Telvara"));
    QCoreApplication::setApplicationName(name);
    CarryOverSettings();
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
    firstPaint_ = std::make_unique<FirstPaint>(*mainWindow_, [this] { StartDesk(); });
    mainWindow_->show();
    if (!opened.cuts.empty()) {
        ui::ShowMessageBox(mainWindow_.get(), TailCutText(opened.cuts), "Telvara", ui::MessageBoxStyle::OkInformation);
    }
    if (!opened.torn.empty()) {
        ui::ShowMessageBox(mainWindow_.get(), TornRecordsText(opened.torn), "Telvara",
                           ui::MessageBoxStyle::OkInformation);
    }
    return true;
}

// The tray, the counts and the notifications cost time in proportion to the users and
// messages: they come once the main menu can be seen.
void MessageApp::StartDesk()
{
    if (desk_ || !mainWindow_) {
        return;
    }
    if (firstPaint_) {
        // Its own call may be what runs here.
        firstPaint_.release()->deleteLater();
    }
    const Desk::MainMenu commands{*mainWindow_,
                                  {MainMenuDialog::kIdEnterMessage, MainMenuDialog::kIdReadMessages,
                                   MainMenuDialog::kIdPhoneBook, MainMenuDialog::kIdSetup},
                                  MainMenuDialog::kIdReadMessages,
                                  MainMenuDialog::kIdQuit};
    desk_ = std::make_unique<Desk>(store_, commands, deskForThisRun_);
}

FirstPaint::FirstPaint(QWidget& window, std::function<void()> painted)
    : window_(window), painted_(std::move(painted))
{
    window_.installEventFilter(this);
    // A window that is never painted (started minimised, on a hidden workspace) still
    // gets its desk.
    QTimer::singleShot(kAtTheLatestMs, this, [this] { Done(); });
}

// The paint runs first; the call comes from the event loop after it.
bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Paint && !seen_) {
        seen_ = true;
        QTimer::singleShot(0, this, [this] { Done(); });
    }
    return false;
}

void FirstPaint::Done()
{
    window_.removeEventFilter(this);
    if (const std::function<void()> painted = std::exchange(painted_, nullptr)) {
        painted();
    }
}

int MessageApp::Run()
{
    if (!Start()) {
        return 1;
    }
    return QApplication::exec();
}

}  // namespace telvara
