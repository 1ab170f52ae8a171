#include "setup_dialog.h"

#include "input_dialog.h"
#include "message_box.h"
#include "user_list.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace telvara {
namespace {

// The third way to dial is the desktop's phone app. dial.cfg's Port keeps the first four
// characters of an item's text, "Phon" for it, which select the item again by prefix.
constexpr const char* kPhoneApp = "Phone app";
constexpr std::array<const char*, 3> kPorts = {"COM1", "COM2", kPhoneApp};
constexpr std::array<const char*, 4> kBaudRates = {"2400", "9600", "14400", "19200"};

// Text sizes, terminator included: what a field of the record can hold.
constexpr int kNameSize = 36;
constexpr int kListTextMax = 5;
// The dial string is typed up to 14 characters and read back up to the 15 its field holds,
// so that a longer one from dial.cfg is written back whole.
constexpr int kDialPrefixSize = 15;
constexpr int kDialPrefixStored = static_cast<int>(DialConfig::kDialPrefixWidth);

}  // namespace

SetupDialog::SetupDialog(DataStore& store)
    : ui::Dialog(kTemplate), store_(store), users_(*this, kIdUsers), port_(*this, kIdPort),
      baudRate_(*this, kIdBaudRate), dialPrefix_(*this, kIdDialPrefix, kDialPrefixSize)
{
    OnCommand(kIdAdd, [this] { AddUser(); });
    OnCommand(kIdDelete, [this] { DeleteUser(); });
    OnCommand(kIdOk, [this] { SaveModemSettings(); });
    port_.OnSelectionChange([this] { ShowWhetherSpeedCounts(); });
}

// Lists the users in file order and shows the modem settings, writing the defaults first
// when dial.cfg holds none. When the folder stays busy, the dialog does not open.
void SetupDialog::SetUp()
{
    const std::optional<std::vector<std::string>> names = UserList(store_).Names();
    const std::optional<DialConfig> settings = names ? DialSettingsFile(store_).Read() : std::nullopt;
    if (!settings) {
        CloseWindow(ui::kIdCancel);
        ui::TellFolderBusy(nullptr);
        return;
    }
    users_.AddTexts(*names);

    for (const char* port : kPorts) {
        port_.Add(port);
    }
    for (const char* rate : kBaudRates) {
        baudRate_.Add(rate);
    }
    dialPrefix_.Insert(settings->DialPrefix());
    port_.SelectByPrefix(settings->Port(), 0);
    baudRate_.SelectByPrefix(settings->BaudRate(), 0);
    ShowWhetherSpeedCounts();
}

// The phone app takes no line speed: the list is greyed while it is chosen, and keeps its
// selection, which OK stores as before, for a return to a modem.
void SetupDialog::ShowWhetherSpeedCounts()
{
    const int chosen = port_.SelectedIndex();
    baudRate_.SetEnabled(chosen < 0 || port_.ItemText(chosen) != kPhoneApp);
}

// Add: asks for a name and appends the new user with nothing read yet. While another desk
// keeps the folder, the prompt comes back with the name typed, to try again or cancel.
void SetupDialog::AddUser()
{
    std::string name;
    while (true) {
        if (ui::InputDialog(this, "Add User", "Input a New User", name, kNameSize) != ui::kIdOk) {
            return;
        }
        if (AppendUser(name)) {
            break;
        }
        ui::TellFolderBusy(this);
    }
    // A name of one blank is stored as typed, but reads as a removed user.
    if (name != kRemovedName) {
        users_.Add(name);
    }
}

// The new user at the end of user.dat; false, with nothing written, while the folder is busy.
bool SetupDialog::AppendUser(const std::string& name)
{
    return UserList(store_).Add(name) == UserList::Outcome::Done;
}

// Delete: every record that still holds the selected name is marked removed, and the
// selected line goes; records that another desk renamed or removed meanwhile are left alone.
void SetupDialog::DeleteUser()
{
    std::string name;
    if (users_.SelectedText(name, kNameSize - 1) < 0) {
        return;
    }
    if (UserList(store_).Remove(name) == UserList::Outcome::FolderBusy) {
        ui::TellFolderBusy(this);
        return;
    }
    // The line goes even when another desk removed the user first: the name is gone.
    users_.Delete(users_.SelectedIndex());
}

// OK: dial.cfg is replaced by the settings shown, in one step, and the dialog closes.
void SetupDialog::SaveModemSettings()
{
    std::string port;
    std::string baudRate;
    port_.SelectedText(port, kListTextMax);
    baudRate_.SelectedText(baudRate, kListTextMax);
    const std::string dialPrefix = dialPrefix_.GetText(kDialPrefixStored);
    DialConfig settings;
    settings.SetPort(port);
    settings.SetBaudRate(baudRate);
    settings.SetDialPrefix(dialPrefix);
    if (!DialSettingsFile(store_).Save(settings)) {
        ui::TellFolderBusy(this);
        return;
    }
    CloseWindow(kIdOk);
}

}  // namespace telvara
