#include "message_box.h"

#include "cp1252.h"
#include "folder_lock.h"
#include "record_file.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <cassert>
#include <string>

namespace telvara::ui {
namespace {

// How wide a box must be for its title bar to show the whole caption: the caption in bold
// beside the window's icon and its buttons, each about as wide as the bar is high, with a
// bar's height of space around them.
int CaptionRoom(const QMessageBox& box)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 5 * bar;
}

// Qt sizes a box to its text alone, which cuts off a caption longer than the text, and
// keeps an indent for an icon in a box that has none. The box's grid gets a row as wide as
// the caption needs, and without an icon the text starts at the margin.
void FitToCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    if (box.icon() == QMessageBox::NoIcon) {
        for (int i = 0; i < grid->count(); ++i) {
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (QSpacerItem* indent = grid->itemAt(i)->spacerItem(); indent != nullptr && column == 0) {
                // No width, but still the height that keeps the text off the buttons.
                indent->changeSize(0, indent->sizeHint().height(), QSizePolicy::Fixed, QSizePolicy::Fixed);
            }
        }
        // Nor any spacing beside that empty column.
        grid->setHorizontalSpacing(0);
    }
    // The text's column takes the width the caption adds, so that the text stays at the left.
    if (const int text = grid->indexOf(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))); text >= 0) {
        grid->getItemPosition(text, &row, &column, &rows, &columns);
        grid->setColumnStretch(column, 1);
    }
    const QMargins margins = grid->contentsMargins();
    const int width = CaptionRoom(box) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
    grid->invalidate();
}

}  // namespace

int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, MessageBoxStyle style,
                   std::string_view description)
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
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MessageBoxStyle::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MessageBoxStyle::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MessageBoxStyle::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    case MessageBoxStyle::OkExclamation:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MessageBoxStyle::OkInformation:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    }
    FitToCaption(box);
    if (!description.empty()) {
        box.setAccessibleDescription(FromCp1252(description));
        box.defaultButton()->setAccessibleDescription(FromCp1252(description));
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
    std::string text(kFolderBusyText);
    switch (RecordFile::CurrentFolder()) {
    case RecordFile::Folder::Local: break;
    case RecordFile::Folder::Nfs: text += kFolderBusyOnNfs; break;
    case RecordFile::Folder::Smb: text += kFolderBusyOnSmb; break;
    }
    ShowMessageBox(owner, text, kFolderBusyCaption, MessageBoxStyle::OkExclamation);
}

}  // namespace telvara::ui
