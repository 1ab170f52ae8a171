/*
 * Asks for one line of text: SetUp fills the controls, and only the OK handler writes the edit
 * back to the caller's string. That string is held by reference, so it must outlive the dialog.
 */
#include "input_dialog.h"

#include "cp1252.h"

#include <algorithm>

namespace telvara::ui {

InputPromptDialog::InputPromptDialog(Dialog* owner, std::string_view caption, std::string_view prompt,
                                     std::string& buffer, int size)
    : Dialog(kTemplate, owner), prompt_(*this, kIdPrompt), text_(*this, kIdText, size),
      promptText_(prompt), buffer_(buffer), size_(size)
{
    setWindowTitle(FromCp1252(caption));
    OnCommand(kIdOk, [this] {
        buffer_ = text_.GetText(size_);
        CloseWindow(kIdOk);
    });
}

void InputPromptDialog::SetUp()
{
    prompt_.SetText(promptText_);
    // The buffer holds what a buffer of size bytes would: size - 1 characters at most.
    const auto kept = static_cast<std::size_t>(std::max(size_ - 1, 0));
    // The cut stops at the text's end: size 10 passes nine characters at most, size 0 none.
    text_.SetText(std::string_view(buffer_).substr(0, kept));
}

int InputDialog(Dialog* owner, std::string_view caption, std::string_view prompt, std::string& buffer, int size)
{
    InputPromptDialog dialog(owner, caption, prompt, buffer, size);
    return dialog.Execute();
}

}  // namespace telvara::ui
