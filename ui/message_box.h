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
int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, MessageBoxStyle style);

}  // namespace telvara::ui
