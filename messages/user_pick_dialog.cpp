#include "user_pick_dialog.h"

#include "input_dialog.h"
#include "message_box.h"
#include "message_reader_dialog.h"
#include "message_reading.h"
#include "renumbering.h"

namespace telvara {
namespace {

// A user's name: at most 35 characters.
constexpr int kNameMax = 35;
constexpr int kCallerSize = 36;

// The LastReadId of the last user.dat record holding the name; none when no record does.
std::optional<std::int16_t> LastReadIdOf(DataStore& store, const std::string& name)
{
    std::optional<std::int16_t> lastRead;
    ForEachUser(store, [&](const UserRecord& user) {
        // A repeated name: the last record's LastReadId wins.
        if (user.NameIs(name)) {
            lastRead = user.LastReadId();
        }
    });
    return lastRead;
}

}  // namespace

void ReadMessagesOf(DataStore& store, const std::string& name, QWidget* boxOwner)
{
    std::optional<std::int16_t> lastRead;
    std::uint16_t numbering = 0;
    {
        const auto hold = store.Shared();
        if (!hold) {
            ui::TellFolderBusy(boxOwner);
            return;
        }
        lastRead = LastReadIdOf(store, name);
        numbering = RenumberingWatch().Count(store);
    }
    ReaderState state;
    state.CurrentUser = lastRead ? name : std::string(kRemovedName);
    state.CurrentId = lastRead.value_or(1);
    OpenMessageReader(store, state, boxOwner, numbering);
}

UserPickDialog::UserPickDialog(DataStore& store) : ui::Dialog(kTemplate), store_(store), users_(*this, kIdUsers)
{
    OnCommand(kIdOk, [this] { ReadByName(); });
    OnCommand(kIdFind, [this] { ReadByCaller(); });
}

// Lists the users in file order, the first one selected. When the folder stays busy, the
// window does not open.
void UserPickDialog::SetUp()
{
    std::vector<std::string> names;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            CloseWindow(ui::kIdCancel);
            ui::TellFolderBusy(nullptr);
            return;
        }
        names = ListedUserNames(store_);
    }
    users_.AddTexts(names);
    users_.SetSelected(0);
}

// OK (102): the chosen user's messages above that user's LastReadId, the filter off.
void UserPickDialog::ReadByName()
{
    ReadMessagesOf(store_, ChosenName(), this);
}

// Find (240): every message of the chosen user from the typed caller, from the first on.
void UserPickDialog::ReadByCaller()
{
    std::string caller;
    if (ui::InputDialog(this, "Search", "Enter Name to Search for", caller, kCallerSize) != ui::kIdOk) {
        return;
    }
    const std::string chosen = ChosenName();
    bool listed = false;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        listed = LastReadIdOf(store_, chosen).has_value();
    }
    ReaderState state;
    state.CurrentUser = listed ? chosen : std::string(kRemovedName);
    state.CurrentId = 1;
    state.SearchName = caller;
    state.SearchActive = true;
    OpenMessageReader(store_, state, this);
}

// The selected name, or an empty one when nothing is selected.
std::string UserPickDialog::ChosenName() const
{
    std::string name;
    users_.SelectedText(name, kNameMax);
    return name;
}

}  // namespace telvara
