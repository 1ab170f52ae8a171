#pragma once

#include "waiting_counts.h"

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace telvara {

// The desk in the system tray: a face that shows whether messages wait, a tooltip with
// how many, a click that opens the desk user's reader, and a short menu: the desk user's
// count, the users with the most messages waiting, a chooser of whose desk this is, and
// the main menu's commands. The menu and the tooltip exist whether or not the desktop has
// a tray; the icon is shown only where it has one.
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
        // Opens the reader selection (a click while the desk is nobody's, and More...).
        std::function<void()> openSelection;
        // Makes the desk a user's, or nobody's with an empty name.
        std::function<void(const std::string&)> chooseDeskUser;
        // The users' names as the last counts list them, for the chooser of whose desk
        // this is: asked for when it opens, so that the tray holds no copy of them.
        std::function<std::vector<std::string>()> userNames;
        // The main menu's commands, and its Quit.
        std::vector<Command> commands;
        Command quit;
    };

    // The most users with messages waiting that the menu lists by name; the others are
    // reached through More..., which opens the reader selection.
    static constexpr std::size_t kMostListed = 15;

    explicit DeskTray(Actions actions, QObject* parent = nullptr);
    ~DeskTray() override;

    // Shows the counts of a scan for the desk's user (an empty name: nobody's desk).
    void Show(const WaitingCounts& counts, const std::string& deskUser);
    // The click on the icon.
    void Activate();
    // Opens the chooser of whose desk this is, or brings the open one forward.
    void ChooseDesk();

    QMenu* Menu() { return &menu_; }
    const QString& ToolTip() const { return toolTip_; }
    bool ShowsWaiting() const { return showsWaiting_; }
    const QIcon& Face() const { return showsWaiting_ ? waitingFace_ : idleFace_; }
    // The icon in the tray; none where the desktop has no tray.
    QSystemTrayIcon* TrayIcon() const { return icon_.get(); }

private:
    // What the menu shows above the chooser: the desk user's entry and the users listed by
    // name with their counts, the most waiting first.
    struct Shown {
        QString head;
        std::vector<std::pair<std::string, int>> waiting;
        bool more = false;
        bool noUsers = false;
        bool operator==(const Shown&) const = default;
        // The same entries, whatever their counts.
        bool SameEntries(const Shown& other) const;
    };
    Shown ShownFor(const WaitingCounts& counts) const;
    // The menu anew; built in one pass, a few dozen entries whatever the number of users.
    void BuildMenu(const Shown& shown);
    // The entries' texts of a menu that shows the same entries.
    void UpdateMenu(const Shown& shown);
    void OnMenuClosed();

    Actions actions_;
    std::string deskUser_;
    QMenu menu_;
    bool built_ = false;
    Shown shown_;
    QAction* headEntry_ = nullptr;
    std::vector<QAction*> userEntries_;
    // What came while the menu was open and needs other entries: built when it closes, so
    // that no entry goes from under the user's pointer.
    std::optional<Shown> builtWhenClosed_;
    QPointer<QDialog> chooser_;
    QString toolTip_;
    bool showsWaiting_ = false;
    QIcon idleFace_;
    QIcon waitingFace_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

// "Ann: 3 messages waiting", "Ann: no messages waiting"; for nobody's desk, everybody's.
QString WaitingToolTip(const WaitingCounts& counts, const std::string& deskUser);

}  // namespace telvara
