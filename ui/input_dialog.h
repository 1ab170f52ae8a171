#pragma once

#include "controls.h"
#include "dialog.h"

#include <string>

namespace telvara::ui {

// The one-line prompt: modal over its owner, the prompt above an edit that starts with the
// buffer's text and takes at most size - 1 characters. Returns 1 on OK, the buffer then
// holding the edit's text, or 2 on Cancel with the buffer untouched.
int InputDialog(Dialog* owner, std::string_view caption, std::string_view prompt, std::string& buffer, int size);

// The prompt's dialog itself, from its template.
class InputPromptDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "32517";
    static constexpr int kIdPrompt = 100;
    static constexpr int kIdText = 101;

    InputPromptDialog(Dialog* owner, std::string_view caption, std::string_view prompt, std::string& buffer, int size);

protected:
    void SetUp() override;

private:
    Static prompt_;
    Edit text_;
    std::string promptText_;
    std::string& buffer_;
    int size_;
};

}  // namespace telvara::ui
