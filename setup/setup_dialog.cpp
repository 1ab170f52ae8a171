#include "setup_dialog.h"

#include "input_dialog.h"
#include "io_error.h"

#include <array>

namespace telvara {
namespace {

constexpr std::array<const char*, 2> kPorts = {"COM1", "COM2"};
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
}

// Lists the users in file order and shows the modem settings, writing the defaults first
// when dial.cfg holds none.
void SetupDialog::SetUp()
{
    users_.AddTexts(ListedUserNames(store_));

    RecordFile& dial = store_.dialFile;
    dial.Open();
    IoCheck();
    const std::int32_t records = dial.Size();
    IoCheck();
    if (records == 0) {
        store_.dial.SetDefaults();
        dial.Write(store_.dial);
        IoCheck();
    }
    dial.Open();
    IoCheck();
    dial.Read(store_.dial);
    IoCheck();

    for (const char* port : kPorts) {
        port_.Add(port);
    }
    for (const char* rate : kBaudRates) {
        baudRate_.Add(rate);
    }
    dialPrefix_.Insert(store_.dial.DialPrefix());
    port_.SelectByPrefix(store_.dial.Port(), 0);
    baudRate_.SelectByPrefix(store_.dial.BaudRate(), 0);
}

// Add: asks for a name and appends the new user with nothing read yet.
void SetupDialog::AddUser()
{
    std::string name;
    if (ui::InputDialog(this, "Add User", "Input a New User", name, kNameSize) != ui::kIdOk) {
        return;
    }
    // Positioned only now: while the prompt was open, other windows may have moved
    // user.dat, and the new record must go at its end.
    RecordFile& users = store_.userFile;
    const std::int32_t end = users.Size();
    IoCheck();
    users.Seek(end);
    IoCheck();
    store_.user.SetName(name);
    store_.user.SetLastReadId(1);
    users.Write(store_.user);
    IoCheck();
    // A name of one blank is stored as typed, but reads as a removed user.
    if (name != kRemovedName) {
        users_.Add(name);
    }
}

// Delete: every record with the selected name is marked removed; the selected line goes.
void SetupDialog::DeleteUser()
{
    std::string name;
    if (users_.SelectedText(name, kNameSize - 1) < 0) {
        return;
    }
    RecordFile& users = store_.userFile;
    users.Open();
    IoCheck();
    const std::int32_t count = users.Size();
    IoCheck();
    for (std::int32_t i = 0; i < count; ++i) {
        users.Read(store_.user);
        IoCheck();
        if (store_.user.Name() == name) {
            store_.user.SetName(kRemovedName);
            users.Seek(i);
            IoCheck();
            users.Write(store_.user);
            IoCheck();
            users_.Delete(users_.SelectedIndex());
        }
    }
}

// OK: dial.cfg is replaced by the settings shown, in one step, and the dialog closes.
void SetupDialog::SaveModemSettings()
{
    std::string port;
    std::string baudRate;
    port_.SelectedText(port, kListTextMax);
    baudRate_.SelectedText(baudRate, kListTextMax);
    store_.dial.SetPort(port);
    store_.dial.SetBaudRate(baudRate);
    store_.dial.SetDialPrefix(dialPrefix_.GetText(kDialPrefixStored));
    ReplaceAtomically(store_.dialFile, store_.dialScratchFile, [this](RecordFile& scratch) {
        scratch.Write(store_.dial);
        IoCheck();
    });
    CloseWindow(kIdOk);
}

}  // namespace telvara
