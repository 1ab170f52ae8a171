#include "main_menu_dialog.h"

#include "message_entry_dialog.h"
#include "phone_book_dialog.h"
#include "program_end.h"
#include "setup_dialog.h"
#include "user_pick_dialog.h"

#include "message_box.h"

#include <QApplication>
#include <QIcon>

#include <string>

namespace telvara {
namespace {

// "1 message has not been stored. Quit and discard it?", and so on for the windows counted.
std::string DiscardQuestion(int messages, int phoneEntries)
{
    const int windows = messages + phoneEntries;
    std::string what;
    if (messages > 0) {
        what = std::to_string(messages) + (messages == 1 ? " message" : " messages");
    }
    if (phoneEntries > 0) {
        what += (what.empty() ? "" : " and ") + std::to_string(phoneEntries) +
                (phoneEntries == 1 ? " phone book entry" : " phone book entries");
    }
    const std::string verb = windows == 1 ? " has not been " : " have not been ";
    const std::string done = messages > 0 ? "stored" : "saved";
    return what + verb + done + ". Quit and discard " + (windows == 1 ? "it?" : "them?");
}

}  // namespace

MainMenuDialog::MainMenuDialog(DataStore& store)
    : ui::Dialog(kTemplate), store_(store)
{
    setObjectName(QStringLiteral("bordlg_mess"));
    setWindowIcon(QIcon(QStringLiteral(":/bitmaps/100.png")));

    OnCommand(kIdEnterMessage, [this] { ui::OpenDialog<MessageEntryDialog>(store_); });
    OnCommand(kIdReadMessages, [this] { ui::OpenDialog<UserPickDialog>(store_); });
    OnCommand(kIdPhoneBook, [this] { ui::OpenDialog<PhoneBookDialog>(store_); });
    OnCommand(kIdSetup, [this] { ui::OpenDialog<SetupDialog>(store_); });
    // Quit: once the user agrees to lose what is typed and not stored, the data files are
    // closed one by one, each close checked, and the program ends.
    OnCommand(kIdQuit, [this] {
        if (!MayEnd()) {
            return;
        }
        {
            const auto hold = store_.Shared();
            if (!hold) {
                ui::TellFolderBusy(this);
                return;
            }
            store_.CloseAll();
        }
        End();
    });
    // Esc, the window's Close and Alt+F4 end the program the same way, without closing the
    // files one by one: every record is already in its file.
    OnCommand(ui::kIdCancel, [this] {
        if (MayEnd()) {
            End();
        }
    });
    // The system asks whether the program may end: always. The windows it closes next then
    // close without a question.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { sessionEnding_ = true; });
}

// The program ends at once, past every destructor: the windows are hidden first, which
// keeps the place of each as its close does.
void MainMenuDialog::End()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && qobject_cast<ui::Dialog*>(window) != nullptr) {
            window->hide();
        }
    }
    hide();
    EndProgram(0);
}

bool MainMenuDialog::MayEnd()
{
    if (sessionEnding_) {
        return true;
    }
    int messages = 0;
    int phoneEntries = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<ui::Dialog*>(window);
        if (dialog == nullptr || !dialog->isVisible() || !dialog->HoldsUnstoredText()) {
            continue;
        }
        ++(qobject_cast<MessageEntryDialog*>(dialog) != nullptr ? messages : phoneEntries);
    }
    if (messages + phoneEntries == 0) {
        return true;
    }
    return ui::ShowMessageBox(this, DiscardQuestion(messages, phoneEntries), "Quit",
                              ui::MessageBoxStyle::YesNoDefaultNo) == ui::kBoxYes;
}

}  // namespace telvara
