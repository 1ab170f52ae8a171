#pragma once

#include "data_store.h"
#include "dialog.h"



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

    // Works on the store's files, opened by DataStore::OpenAll before.
    explicit MainMenuDialog(DataStore& store);

private:
    // Whether the program may end: yes at once while nothing typed would be lost, or when the
    // system itself is shutting down; otherwise the user says.
    bool MayEnd();
    // Keeps the window's place and ends the program with status 0.
    [[noreturn]] void End();

    DataStore& store_;
    bool sessionEnding_ = false;
};

}  // namespace telvara
