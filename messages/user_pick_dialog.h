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
    // The LastReadId of the last user.dat record holding the name; none when no record does.
    std::optional<std::int16_t> LastReadIdOf(const std::string& name);

    DataStore& store_;
    ui::ListBox users_;
};

}  // namespace telvara
