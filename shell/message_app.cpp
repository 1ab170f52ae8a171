#include "message_app.h"

#include "main_menu_dialog.h"
#include "message_box.h"
#include "stop_box.h"

#include <QApplication>

#include <string>

namespace telvara {
namespace {

std::string TailCutText(const std::vector<TailCut>& cuts)
{
    const bool one = cuts.size() == 1;
    std::string text = one ? "The end of a data file held part of a record, which could not be read"
                           : "The ends of some data files held parts of records, which could not be read";
    text += ": a write that did not finish, or another program, left ";
    text += one ? "it there.\n\nTelvara has cut it off and kept the bytes beside the file:\n"
                : "them there.\n\nTelvara has cut them off and kept the bytes beside each file:\n";
    for (const TailCut& cut : cuts) {
        text += "\n    " + cut.fileName + ": " + std::to_string(cut.bytes) + (cut.bytes == 1 ? " byte" : " bytes") +
                ", now in " + cut.keptIn;
    }
    text += "\n\nEvery whole record is as it was.";
    return text;
}

}  // namespace

MessageApp::MessageApp(const QString& name)
{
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
    if (const std::vector<TailCut>& cuts = mainWindow_->TailCuts(); !cuts.empty()) {
        ui::ShowMessageBox(mainWindow_.get(), TailCutText(cuts), "Telvara", ui::MessageBoxStyle::OkInformation);
    }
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
