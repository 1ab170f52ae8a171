#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"

namespace telvara {

// The settings: the list of users (changed in user.dat at once) and the modem settings
// (written to dial.cfg by OK only).
class SetupDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "dialog_4";
    static constexpr int kIdAdd = 119;
    static constexpr int kIdDelete = 120;
    static constexpr int kIdOk = 121;
    static constexpr int kIdUsers = 122;
    static constexpr int kIdPort = 126;
    static constexpr int kIdBaudRate = 128;
    static constexpr int kIdDialPrefix = 130;

    explicit SetupDialog(DataStore& store);

protected:
    void SetUp() override;

private:
    void AddUser();
    bool AppendUser(const std::string& name);
    void DeleteUser();
    void SaveModemSettings();
    void ShowWhetherSpeedCounts();

    DataStore& store_;
    ui::ListBox users_;
    ui::ComboBox port_;
    ui::ComboBox baudRate_;
    ui::Edit dialPrefix_;
};

}  // namespace telvara
