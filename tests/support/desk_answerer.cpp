/*
 * A repeating one-millisecond timer looks for the active modal window, marks it and presses a
 * button in it, so answers come only while an event loop runs, a modal dialog's own included. Each
 * poll leaves its results in the public fields and in boxes_, which TakeBoxes empties. The free
 * functions print, drain events and measure time for the same desk processes.
 */
#include "desk_answerer.h"

#include "dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace telvara::test {
namespace {

// Marks a window once answered: it may stay up for a moment after its button is pressed.
constexpr const char* kAnswered = "deskAnswered";
// The id of a prompt's edit field in its template.
constexpr int kIdPromptEdit = 101;

}  // namespace

DeskAnswerer::DeskAnswerer()
{
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

QStringList DeskAnswerer::TakeBoxes()
{
    QStringList seen;
    // The swap leaves boxes_ empty, so each text is handed out once.
    seen.swap(boxes_);
    return seen;
}

void DeskAnswerer::Poll()
{
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr || !window->isVisible() || window->property(kAnswered).toBool()) {
        return;
    }
    // Marked before onBox or a click can run events: a nested poll would otherwise count and press
    // the same box again.
    window->setProperty(kAnswered, true);
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        lastBox = box->text();
        if (box->windowTitle() == QLatin1String("Folder Busy")) {
            ++busyBoxes;
        } else {
            boxes_.append(lastBox);
        }
        if (onBox) {
            onBox(box->windowTitle(), lastBox);
        }
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr) {
            button = box->button(QMessageBox::Yes);
        }
        if (button == nullptr && !box->buttons().isEmpty()) {
            button = box->buttons().front();
        }
        if (button != nullptr) {
            button->click();
        }
    } else if (auto* prompt = qobject_cast<ui::Dialog*>(window)) {
        if (auto* edit = qobject_cast<QLineEdit*>(prompt->ControlWidget(kIdPromptEdit))) {
            // With everything selected, insert replaces the old text, and an empty promptText
            // clears the field.
            edit->selectAll();
            edit->insert(promptText);
        }
        if (auto* ok = qobject_cast<QPushButton*>(prompt->ControlWidget(ui::kIdOk))) {
            ok->click();
        }
    }
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Settle()
{
    // processEvents leaves deferred deletions queued, so they are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    // Keeps fractions: 1500 microseconds give 1.5.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace telvara::test
