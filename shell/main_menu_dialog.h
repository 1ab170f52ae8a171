#pragma once

#include "data_store.h"
#include "dialog.h"

#include <vector>

namespace telvara {

// The main window: five buttons, four opening the working dialogs and one quitting.
class MainMenuDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "dialog_1";
    static constexpr int kIdEnterMessage = 101;
    static constexpr int kIdReadMessages = 175;
    static constexpr int kIdPhoneBook = 330;
    static constexpr int kIdSetup = 103;
    static constexpr int kIdQuit = 104;

    // Opens the data files first; a file that can be neither opened nor created stops
    // the program before any window shows.
    explicit MainMenuDialog(DataStore& store);

    // The partial last records that opening the files cut off, for start-up to tell of.
    const std::vector<TailCut>& TailCuts() const { return tailCuts_; }

private:
    DataStore& store_;
    std::vector<TailCut> tailCuts_;
};

}  // namespace telvara
