#pragma once

#include "data_store.h"
#include "desk_tray.h"
#include "folder_watch.h"
#include "notifier.h"
#include "waiting_counts.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace telvara {

namespace ui {
class Dialog;
}

// Tells the people at this desk when messages arrive: keeps the waiting counts of the
// data folder up to date as the files change, shows them in the tray, and notifies the
// desk's user of each new message stored for them at another desk.
class Desk : public QObject {
    Q_OBJECT
public:
    // The main menu's commands that the tray offers, by their control ids.
    struct MainMenu {
        ui::Dialog& window;
        std::vector<int> commandIds;
        int readMessagesId;
        int quitId;
    };

    // deskForThisRun, when given, is whose desk this is for this run instead of the saved
    // choice. The counts are taken once here.
    Desk(DataStore& store, const MainMenu& menu, std::optional<std::string> deskForThisRun,
         FolderWatch::Noticing noticing = FolderWatch::Noticing::WatchAndCheck, QObject* parent = nullptr);

    const std::string& DeskUser() const { return scanner_.DeskUser(); }
    // Makes the desk the user's (nobody's with an empty name) and saves the choice.
    void ChooseDeskUser(const std::string& name);

    const WaitingCounts& Counts() const { return counts_; }
    // Every user of the last count, each name once, in file order.
    std::vector<std::string> UserNames() const { return scanner_.UserNames(); }
    DeskTray& Tray() { return tray_; }
    FolderWatch& Watch() { return watch_; }

signals:
    // The counts were taken again.
    void Recounted();

private:
    void Recount();
    void OpenReader(const std::string& name);

    DataStore& store_;
    WaitingScanner scanner_;
    WaitingCounts counts_;
    DeskTray tray_;
    Notifier notifier_;
    FolderWatch watch_;
};

}  // namespace telvara
