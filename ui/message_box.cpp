#include "message_box.h"

#include "cp1252.h"
#include "folder_lock.h"

#include <QMessageBox>

#include <cassert>

namespace telvara::ui {

int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, MessageBoxStyle style)
{
    // A box waits in an event loop, where another window's command could run.
    assert(!FolderHoldActive() && "a message box inside a hold on the data folder");
    QMessageBox box(owner);
    box.setWindowTitle(FromCp1252(caption));
    box.setText(FromCp1252(text));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    switch (style) {
    case MessageBoxStyle::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageBoxStyle::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageBoxStyle::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageBoxStyle::OkExclamation:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageBoxStyle::OkInformation:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return kBoxCancel;
    case QMessageBox::Yes: return kBoxYes;
    case QMessageBox::No: return kBoxNo;
    default: return kBoxOk;
    }
}

void TellFolderBusy(QWidget* owner)
{
    ShowMessageBox(owner, kFolderBusyText, kFolderBusyCaption, MessageBoxStyle::OkExclamation);
}

}  // namespace telvara::ui
