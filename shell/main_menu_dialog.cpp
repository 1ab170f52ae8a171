#include "main_menu_dialog.h"

#include "message_box.h"
#include "message_entry_dialog.h"
#include "phone_book_dialog.h"
#include "program_end.h"
#include "setup_dialog.h"
#include "user_pick_dialog.h"

#include <QIcon>

namespace telvara {
MainMenuDialog::MainMenuDialog(DataStore& store)
    : ui::Dialog(kTemplate), store_(store)
{
    setObjectName(QStringLiteral("bordlg_mess"));
    setWindowIcon(QIcon(QStringLiteral(":/bitmaps/100.png")));

    OnCommand(kIdEnterMessage, [this] { ui::OpenDialog<MessageEntryDialog>(store_); });
    OnCommand(kIdReadMessages, [this] { ui::OpenDialog<UserPickDialog>(store_); });
    OnCommand(kIdPhoneBook, [this] { ui::OpenDialog<PhoneBookDialog>(store_); });
    OnCommand(kIdSetup, [this] { ui::OpenDialog<SetupDialog>(store_); });
    // Quit: the data files are closed one by one, each close checked, and the program ends.
    OnCommand(kIdQuit, [this] {
        {
            const auto hold = store_.Shared();
            if (!hold) {
                ui::TellFolderBusy(this);
                return;
            }
            store_.CloseAll();
        }
        EndProgram(0);
    });
    // Esc, the window's Close and Alt+F4 end the program without closing the files one by
    // one: every record is already in its file.
    OnCommand(ui::kIdCancel, [] { EndProgram(0); });
}

}  // namespace telvara
