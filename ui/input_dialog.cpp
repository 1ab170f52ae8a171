#include "input_dialog.h"

#include "cp1252.h"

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
    text_.SetText(buffer_);
}

int InputDialog(Dialog* owner, std::string_view caption, std::string_view prompt, std::string& buffer, int size)
{
    InputPromptDialog dialog(owner, caption, prompt, buffer, size);
    return dialog.Execute();
}

}  // namespace telvara::ui
