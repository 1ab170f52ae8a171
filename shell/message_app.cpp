#include "message_app.h"

#include "desk.h"
#include "main_menu_dialog.h"
#include "message_box.h"
#include "stop_box.h"

#include <QApplication>

namespace telvara {

MessageApp::MessageApp(const QString& name)
{
    // Per-login settings (where each kind of window was last moved) live under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Telvara"));
    QCoreApplication::setApplicationName(name);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/bitmaps/100.png")));
    SetStopReporter(ShowStopBox);
}

MessageApp::~MessageApp() = default;

bool MessageApp::Start()
{
    if (!lock_.Acquire()) {
        ui::ShowMessageBox(nullptr, "Telvara is already running in this folder.\n\n"
                                    "Use the window that is open, or start Telvara in another folder.",
                           "Telvara", ui::MessageBoxStyle::OkExclamation);
        return false;
    }
    mainWindow_ = std::make_unique<MainMenuDialog>(store_);
    mainWindow_->show();
    const Desk::MainMenu commands{*mainWindow_,
                                  {MainMenuDialog::kIdEnterMessage, MainMenuDialog::kIdReadMessages,
                                   MainMenuDialog::kIdPhoneBook, MainMenuDialog::kIdSetup},
                                  MainMenuDialog::kIdReadMessages,
                                  MainMenuDialog::kIdQuit};
    desk_ = std::make_unique<Desk>(store_, commands, deskForThisRun_);
    return true;
}

int MessageApp::Run()
{
    if (!Start()) {
        return 1;
    }
    return QApplication::exec();
}

}  // namespace telvara
