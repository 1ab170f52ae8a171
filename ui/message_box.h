#pragma once

#include <string_view>

class QWidget;

namespace telvara::ui {

// The message box styles the dialogs use, with their numbers.
enum class MessageBoxStyle {
    Ok = 0,
    OkCancel = 1,
    YesNo = 4,
    YesNoDefaultNo = 4 | 256,  // Yes and No with No as the default, for a question that may lose work
    OkExclamation = 48,
    OkInformation = 64,
};

// What the user pressed.
inline constexpr int kBoxOk = 1;
inline constexpr int kBoxCancel = 2;
inline constexpr int kBoxYes = 6;
inline constexpr int kBoxNo = 7;

// Shows a message box modal over its owner only (every other window keeps working) and
// returns the button pressed. Enter presses the first button unless the style names another.
// Text and caption are Windows-1252 bytes.
// A description, where given, is what a screen reader adds to the box and to the button
// that has the focus: what the text leaves to the window behind the box (whom a number
// dials).
int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, MessageBoxStyle style,
                   std::string_view description = {});

// The texts of the box that says a command could not have the data folder's lock.
inline constexpr std::string_view kFolderBusyText =
    "The data folder is in use at another desk.\n\nPlease try again in a moment.";
inline constexpr std::string_view kFolderBusyCaption = "Folder Busy";
// What the box adds on a network folder, where a computer that stopped in the middle of a
// command keeps the lock until the file server lets go of it.
inline constexpr std::string_view kFolderBusyOnNfs =
    "\n\nThe folder is on an NFS share. A computer that stopped while it worked on the folder "
    "holds it until the server releases its lock: about 90 seconds on NFS version 4, and on "
    "NFS version 3 only when that computer has started again.";
inline constexpr std::string_view kFolderBusyOnSmb =
    "\n\nThe folder is on an SMB share. A computer that stopped while it worked on the folder "
    "holds it until the file server drops that computer's session.";

// Tells the user that the data folder stayed locked by another desk and the command was
// not carried out: a box with an exclamation mark and OK, modal over the owner only. The
// dialog is left as it was, so pressing the command again works.
void TellFolderBusy(QWidget* owner);

}  // namespace telvara::ui
