#pragma once

#include "data_store.h"
#include "folder_lock.h"

#include <QString>

#include <memory>

namespace telvara {

class MainMenuDialog;

// The application object: takes the folder's lock, opens the data files through the
// main window and shows it. Needs a QApplication.
class MessageApp {
public:
    explicit MessageApp(const QString& name);
    ~MessageApp();

    // Everything up to the message loop. False when another copy works on this folder:
    // the user has been told, and no data file was touched. A partial last record cut off
    // while the files were opened is told of in a box over the main window.
    bool Start();
    // Start, then the message loop; returns the exit status.
    int Run();

    MainMenuDialog* MainWindow() const { return mainWindow_.get(); }
    DataStore& Store() { return store_; }

private:
    FolderLock lock_;
    DataStore store_;
    std::unique_ptr<MainMenuDialog> mainWindow_;
};

}  // namespace telvara
