#pragma once

#include "dialog.h"
#include "dialog_driver.h"

#include <QString>

#include <vector>

namespace telvara::test {

// A dialog on any template whose handlers only record which command ran, so that a test
// sees what a key press or a click reached.
class ProbeDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit ProbeDialog(const QString& templateName, QWidget* owner = nullptr);

    // Records every later command of the id in commands, in place of the default.
    void Record(int id);
    void RecordRange(int firstId, int lastId);
    // Records the commands of every button of the template.
    void RecordEveryButton();
    void Handle(int id, std::function<void()> handler) { OnCommand(id, std::move(handler)); }
    void HandleRange(int firstId, int lastId, const std::function<void(int)>& handler)
    {
        OnCommands(firstId, lastId, handler);
    }

    std::vector<int> commands;
};

// Types the text character by character as key presses carrying that text, so that
// characters outside Latin-1 (which QTest::keyClicks drops) reach the widget too.
void TypeText(QWidget* widget, const QString& text);

// The id a control widget was built for; -1 for a widget that is not a template control.
int ControlIdOf(const QWidget* widget);

}  // namespace telvara::test
