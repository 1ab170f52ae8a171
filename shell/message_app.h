#pragma once

#include "data_store.h"
#include "folder_lock.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace telvara {

class Desk;
class MainMenuDialog;

// The application object: takes the folder's lock, opens the data files through the
// main window and shows it. Needs a QApplication.
class MessageApp {
public:
    explicit MessageApp(const QString& name);
    ~MessageApp();

    // Everything up to the message loop. False when another copy works on this folder:
    // the user has been told, and no data file was touched.
    bool Start();
    // Start, then the message loop; returns the exit status.
    int Run();

    MainMenuDialog* MainWindow() const { return mainWindow_.get(); }
    DataStore& Store() { return store_; }
    // The tray, the waiting counts and the notifications; made by Start.
    Desk* DeskWatch() const { return desk_.get(); }

    // Whose desk this is for this run, instead of the saved choice; before Start.
    void SetDeskForThisRun(std::string name) { deskForThisRun_ = std::move(name); }

private:
    FolderLock lock_;
    DataStore store_;
    std::unique_ptr<MainMenuDialog> mainWindow_;
    std::optional<std::string> deskForThisRun_;
    std::unique_ptr<Desk> desk_;
};

}  // namespace telvara
