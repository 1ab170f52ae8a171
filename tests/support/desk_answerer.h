#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace telvara::test {

// For the desk processes that other tests drive through their standard input: answers
// every modal window as it comes up, without knowing beforehand which will come. A message
// box gets its OK (or Yes, or else its first button); a one-line prompt gets promptText and
// OK. Counts the folder busy boxes and keeps the texts of the others.
class DeskAnswerer {
public:
    DeskAnswerer();
    DeskAnswerer(const DeskAnswerer&) = delete;
    DeskAnswerer& operator=(const DeskAnswerer&) = delete;

    QString promptText;       // what the next prompt is given
    int busyBoxes = 0;        // "Folder Busy" boxes answered so far
    QString lastBox;          // the text of the last message box, busy or not
    // Told of each message box as it is answered, before its button is pressed.
    std::function<void(const QString& caption, const QString& text)> onBox;

    // The texts of the boxes other than busy ones since the last call.
    QStringList TakeBoxes();

private:
    void Poll();

    QStringList boxes_;
    QTimer timer_;
};

// One line on standard output, flushed at once: the desk's driver reads it as it comes.
void Say(const std::string& line);

// Runs what a command left to the event loop, the deletion of windows that closed included.
void Settle();

// Whether the dialog is still there and on show.
template <class D>
bool Open(const QPointer<D>& dialog)
{
    return !dialog.isNull() && dialog->isVisible();
}

double MillisecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace telvara::test
