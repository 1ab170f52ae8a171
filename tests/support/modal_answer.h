#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <deque>
#include <vector>

namespace telvara::test {

// What a modal window looked like when it was answered.
struct ModalSeen {
    bool seen = false;
    QString caption;
    QString text;                        // a message box's text, or a prompt's prompt
    QStringList buttons;                 // a message box's button texts
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString spoken;                      // what a screen reader adds: the box's description
    QString focusedSpoken;               // and that of the button with the focus
    bool ownerModalOnly = false;         // modal over its owner, not over every window
};

// Answers the modal windows that the code under test opens, in the order they come:
// queue the answers first, then press the control that brings the window up. Each answer
// records what it saw. Unused answers fail the test when the object goes.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    // The next message box: press the button with this role.
    std::shared_ptr<ModalSeen> PressInBox(QMessageBox::StandardButton button);
    // The next one-line prompt: type the text over what it holds and press OK, or Cancel.
    std::shared_ptr<ModalSeen> TypeInPrompt(const QString& text);
    std::shared_ptr<ModalSeen> CancelPrompt();
    // The next modal window, whatever it is: run the action on it (it must close it).
    std::shared_ptr<ModalSeen> Then(std::function<void(QWidget*)> action);

    bool AllUsed() const { return pending_.empty(); }

private:
    struct Answer {
        std::function<void(QWidget*)> action;
        std::shared_ptr<ModalSeen> seen;
    };
    void Poll();

    std::deque<Answer> pending_;
    QTimer timer_;
};

// Presses OK in every message box that comes up and notes its text, for a test that does
// not know whether a box comes (or wants none): the test goes on instead of waiting for ever.
class EveryBoxAnswered {
public:
    EveryBoxAnswered();
    EveryBoxAnswered(const EveryBoxAnswered&) = delete;
    EveryBoxAnswered& operator=(const EveryBoxAnswered&) = delete;

    std::vector<std::string> seen;

private:
    QTimer timer_;
};

}  // namespace telvara::test
