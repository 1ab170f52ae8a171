#include "desk.h"

#include "desk_user.h"
#include "dialog.h"
#include "taken_here.h"
#include "user_pick_dialog.h"

#include <QAbstractButton>

namespace telvara {
namespace {

// A main menu command as the tray's menu offers it: the button's own text and its command.
DeskTray::Command MenuCommand(ui::Dialog& menu, int id)
{
    QString text;
    if (const auto* button = qobject_cast<QAbstractButton*>(menu.ControlWidget(id)); button != nullptr) {
        text = button->text().trimmed();
    }
    return {text, [&menu, id] { menu.Command(id); }};
}

DeskTray::Actions TrayActions(Desk& desk, ui::Dialog& menu, const Desk::MainMenu& commands,
                              std::function<void(const std::string&)> openReader)
{
    DeskTray::Actions actions;
    actions.openReader = std::move(openReader);
    actions.openSelection = [&menu, id = commands.readMessagesId] { menu.Command(id); };
    actions.chooseDeskUser = [&desk](const std::string& name) { desk.ChooseDeskUser(name); };
    actions.userNames = [&desk] { return desk.UserNames(); };
    for (const int id : commands.commandIds) {
        actions.commands.push_back(MenuCommand(menu, id));
    }
    // The main menu's own Quit, with whatever it does before the program ends.
    actions.quit = MenuCommand(menu, commands.quitId);
    return actions;
}

}  // namespace

Desk::Desk(DataStore& store, const MainMenu& menu, std::optional<std::string> deskForThisRun,
           FolderWatch::Noticing noticing, QObject* parent)
    : QObject(parent), store_(store),
      tray_(TrayActions(*this, menu.window, menu, [this](const std::string& name) { OpenReader(name); })),
      notifier_([this](const std::string& name) { OpenReader(name); }), watch_(noticing)
{
    scanner_.SetDeskUser(deskForThisRun.value_or(SavedDeskUser()));
    connect(&watch_, &FolderWatch::Changed, this, &Desk::Recount);
    Recount();
}

void Desk::ChooseDeskUser(const std::string& name)
{
    SaveDeskUser(name);
    scanner_.SetDeskUser(name);
    Recount();
}

// The counts again from one scan of each file, under the folder's shared lock; the desk
// user's new messages are told, but for those this process stored itself. While another
// desk keeps the folder, the old counts stay and the next check tries again.
void Desk::Recount()
{
    WaitingScanner::Scan scan;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            watch_.TryAgain();
            return;
        }
        scan = scanner_.Rescan(std::move(counts_));
    }
    std::erase_if(scan.arrived, [](const MessageRecord& message) { return WasTakenHere(message); });
    counts_ = std::move(scan.counts);
    tray_.Show(counts_, DeskUser());
    notifier_.Tell(DeskUser(), scan.arrived);
    emit Recounted();
}

// Opens a reader for the user exactly as the reader selection's OK does for the name.
void Desk::OpenReader(const std::string& name)
{
    ReadMessagesOf(store_, name, nullptr);
}

}  // namespace telvara
