#pragma once

#include "data_store.h"
#include "renumbering.h"
#include "settings_file.h"

#include <QObject>
#include <QString>

#include <functional>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace telvara {

class Desk;
class MainMenuDialog;
struct LocalOnlyLocks;

// The box that refuses to start beside a copy of the program that holds the folder for its
// whole run.
inline constexpr std::string_view kOlderCopyText =
    "An older version of Telvara is running on this data folder.\n\n"
    "It cannot share the folder with this version. Quit it at every desk, or update it, "
    "and start Telvara again.";

// The box that says the folder's locks do not reach other computers.
std::string LocalLocksText(const LocalOnlyLocks& mount);

// What the box says when a renumbering journal that does not belong was set aside.
std::string SetAsideJournalText(const SetAsideJournal& report);

// The wait reporter the application installs: the busy cursor from true to false.
void ShowLockWait(bool waiting);

// Calls back once, from the event loop, after the window's first paint; at the latest
// after kAtTheLatestMs.
class FirstPaint : public QObject {
public:
    static constexpr int kAtTheLatestMs = 2000;

    FirstPaint(QWidget& window, std::function<void()> painted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Done();

    QWidget& window_;
    std::function<void()> painted_;
    bool seen_ = false;
};

// The application object: takes the folder's run guard, opens the data files under an
// exclusive hold and shows the main window. Needs a QApplication.
class MessageApp {
public:
    explicit MessageApp(const QString& name);
    ~MessageApp();

    // Everything up to the message loop. False when an older copy works on this folder,
    // or the folder stayed busy at another desk: the user has been told, and no data file
    // was touched. A partial last record cut off while the files were opened is told of in
    // a box over the main window.
    bool Start();
    // Start, then the message loop; returns the exit status.
    int Run();

    MainMenuDialog* MainWindow() const { return mainWindow_.get(); }
    DataStore& Store() { return store_; }
    // The tray, the waiting counts and the notifications; made once the main window has
    // been painted, from the event loop after Start (none until then).
    Desk* DeskWatch() const { return desk_.get(); }
    // Makes them now, if Start showed the main window and they are not made yet.
    void StartDesk();

    // Whose desk this is for this run, instead of the saved choice; before Start.
    void SetDeskForThisRun(std::string name) { deskForThisRun_ = std::move(name); }

private:
    DataStore store_;
    std::unique_ptr<MainMenuDialog> mainWindow_;
    std::optional<std::string> deskForThisRun_;
    std::unique_ptr<FirstPaint> firstPaint_;
    std::unique_ptr<Desk> desk_;
    // The settings files found unfit to read when the program began, told of over the main window.
    std::vector<SetAsideSettings> setAsideSettings_;
};

}  // namespace telvara
