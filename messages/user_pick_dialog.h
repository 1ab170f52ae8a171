#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace telvara {

// Asks whose messages are to be read. OK opens a reader of the chosen user's unread
// messages, Find one of that user's messages from one caller; the window stays open for
// more.
class UserPickDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "dialog_6";
    static constexpr int kIdUsers = 176;
    static constexpr int kIdOk = 102;
    static constexpr int kIdFind = 240;

    explicit UserPickDialog(DataStore& store);

protected:
    // Lists the users in file order, without the removed ones; the first is selected.
    void SetUp() override;

private:
    void ReadByName();
    void ReadByCaller();
    std::string ChosenName() const;

    DataStore& store_;
    ui::ListBox users_;
};

// What OK does for a name: opens a reader of that user's messages above the LastReadId of
// the user's last user.dat record, the caller filter off. A name user.dat does not hold
// reads as " ", so the reader finds nothing and says so over boxOwner.
void ReadMessagesOf(DataStore& store, const std::string& name, QWidget* boxOwner);

}  // namespace telvara
