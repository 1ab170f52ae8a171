#pragma once

#include "controls.h"
#include "dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace telvara {

// Asks whose desk this is: Nobody and every user in a list that finds a name as its first
// letters are typed. OK makes the desk the selected one's and closes.
class DeskChooserDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "desk_chooser";
    static constexpr int kIdCaption = 100;
    static constexpr int kIdChoices = 101;
    // The tag of the Nobody line; a user's line carries the user's place in the names.
    static constexpr std::int32_t kNobody = -2;

    // names: the users as the desk's counts list them; choose gets the chosen name, an
    // empty one for Nobody.
    DeskChooserDialog(std::vector<std::string> names, const std::string& deskUser,
                      std::function<void(const std::string&)> choose);

protected:
    // Lists Nobody and the users and selects whose desk it is now.
    void SetUp() override;

private:
    void Choose();

    std::vector<std::string> names_;
    std::string deskUser_;
    std::function<void(const std::string&)> choose_;
    ui::ListBox choices_;
};

}  // namespace telvara
