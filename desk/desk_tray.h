#pragma once

#include "waiting_counts.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace telvara {

// The desk in the system tray: a face that shows whether messages wait, a tooltip with
// how many, a click that opens the desk user's reader, and a menu of the users, of whose
// desk this is, and of the main menu's commands. The menu and the tooltip exist whether
// or not the desktop has a tray; the icon is shown only where it has one.
class DeskTray : public QObject {
    Q_OBJECT
public:
    struct Command {
        QString text;
        std::function<void()> run;
    };
    struct Actions {
        // Opens a reader of a user's messages, as the reader selection's OK does.
        std::function<void(const std::string&)> openReader;
        // Opens the reader selection (a click while the desk is nobody's).
        std::function<void()> openSelection;
        // Makes the desk a user's, or nobody's with an empty name.
        std::function<void(const std::string&)> chooseDeskUser;
        // The main menu's commands, and its Quit.
        std::vector<Command> commands;
        Command quit;
    };

    explicit DeskTray(Actions actions, QObject* parent = nullptr);
    ~DeskTray() override;

    // Shows the counts of a scan for the desk's user (an empty name: nobody's desk).
    void Show(const WaitingCounts& counts, const std::string& deskUser);
    // The click on the icon.
    void Activate();

    QMenu* Menu() { return &menu_; }
    const QString& ToolTip() const { return toolTip_; }
    bool ShowsWaiting() const { return showsWaiting_; }
    const QIcon& Face() const { return showsWaiting_ ? waitingFace_ : idleFace_; }
    // The icon in the tray; none where the desktop has no tray.
    QSystemTrayIcon* TrayIcon() const { return icon_.get(); }

private:
    // The menu anew for the counts' users; the texts and the desk's choice of a menu that
    // lists the same users, in place (a menu of thousands of users takes seconds to build).
    void BuildMenu(const WaitingCounts& counts);
    bool ListsTheUsersOf(const WaitingCounts& counts) const;
    void UpdateMenu(const WaitingCounts& counts);
    void OnMenuClosed();

    Actions actions_;
    std::string deskUser_;
    QMenu menu_;
    // The users the menu lists, with the counts their entries show, and the entries; the
    // desk's choices, Nobody first.
    bool built_ = false;
    WaitingCounts listed_;
    std::vector<QAction*> userEntries_;
    std::vector<QAction*> deskChoices_;
    // Counts of other users that came while the menu was open: built when it closes, so
    // that no entry goes from under the user's pointer.
    std::optional<WaitingCounts> builtWhenClosed_;
    QString toolTip_;
    bool showsWaiting_ = false;
    QIcon idleFace_;
    QIcon waitingFace_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

// "Ann: 3 messages waiting", "Ann: no messages waiting"; for nobody's desk, everybody's.
QString WaitingToolTip(const WaitingCounts& counts, const std::string& deskUser);

}  // namespace telvara
