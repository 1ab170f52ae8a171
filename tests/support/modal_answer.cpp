/*
 * Stands in for the user while the code under test blocks in a modal window: a 5 ms timer runs
 * inside that window's event loop and looks for the active modal widget. Queued answers are used
 * from the front, one for each window, and the window's looks go into a ModalSeen shared with the
 * test before the action closes it. The answers must be queued before the window opens, and the
 * object must outlive it.
 */
#include "modal_answer.h"

#include "dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace telvara::test {
namespace {

constexpr const char* kAnswered = "telvaraTestAnswered";

void Record(QWidget* window, ModalSeen& seen)
{
    seen.seen = true;
    seen.caption = window->windowTitle();
    seen.ownerModalOnly = window->windowModality() == Qt::WindowModal;
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.spoken = box->accessibleDescription();
        if (QWidget* focused = box->focusWidget()) {
            seen.focusedSpoken = focused->accessibleDescription();
        }
        for (QAbstractButton* button : box->buttons()) {
            // The mnemonic mark is dropped, so "&Yes" is noted as "Yes".
            seen.buttons << button->text().remove('&');
        }
    } else if (auto* dialog = qobject_cast<ui::Dialog*>(window)) {
        if (auto* prompt = qobject_cast<QLabel*>(dialog->ControlWidget(100))) {
            seen.text = prompt->text();
        }
    }
}

// A null text leaves the field untouched, as for Cancel. A failed ASSERT only returns from here
// and leaves the prompt open.
void PressPromptButton(QWidget* window, int id, const QString* text)
{
    auto* dialog = qobject_cast<ui::Dialog*>(window);
    ASSERT_NE(dialog, nullptr) << "the modal window is not a prompt";
    if (text != nullptr) {
        auto* edit = qobject_cast<QLineEdit*>(dialog->ControlWidget(101));
        ASSERT_NE(edit, nullptr);
        // With everything selected, insert replaces the old text and, unlike setText, runs the
        // field's validator.
        edit->selectAll();
        edit->insert(*text);
    }
    auto* button = qobject_cast<QPushButton*>(dialog->ControlWidget(id));
    ASSERT_NE(button, nullptr);
    button->click();
}

}  // namespace

ModalAnswers::ModalAnswers()
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

ModalAnswers::~ModalAnswers()
{
    EXPECT_TRUE(pending_.empty()) << pending_.size() << " expected modal window(s) never came up";
}

std::shared_ptr<ModalSeen> ModalAnswers::Then(std::function<void(QWidget*)> action)
{
    auto seen = std::make_shared<ModalSeen>();
    pending_.push_back(Answer{std::move(action), seen});
    return seen;
}

std::shared_ptr<ModalSeen> ModalAnswers::PressInBox(QMessageBox::StandardButton button)
{
    return Then([button](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr) << "the modal window is not a message box";
        QAbstractButton* pressed = box->button(button);
        ASSERT_NE(pressed, nullptr) << "the message box has no such button";
        pressed->click();
    });
}

std::shared_ptr<ModalSeen> ModalAnswers::TypeInPrompt(const QString& text)
{
    return Then([text](QWidget* window) { PressPromptButton(window, ui::kIdOk, &text); });
}

std::shared_ptr<ModalSeen> ModalAnswers::CancelPrompt()
{
    return Then([](QWidget* window) { PressPromptButton(window, ui::kIdCancel, nullptr); });
}

void ModalAnswers::Poll()
{
    QWidget* window = QApplication::activeModalWidget();
    // A window is marked once answered: the next box may well be built at the same address.
    if (pending_.empty() || window == nullptr || !window->isVisible() || window->property(kAnswered).toBool()) {
        return;
    }
    // The answer leaves the queue and the window is marked before the action runs, so a later tick
    // that still finds this window up does not spend the next answer on it.
    Answer answer = std::move(pending_.front());
    pending_.pop_front();
    window->setProperty(kAnswered, true);
    Record(window, *answer.seen);
    answer.action(window);
}

// Keeps no queue and reports no failure itself: the cast passes over prompts and other modal
// windows, and the test reads seen to learn which boxes came.
EveryBoxAnswered::EveryBoxAnswered()
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box != nullptr && box->isVisible() && !box->property(kAnswered).toBool()) {
            box->setProperty(kAnswered, true);
            seen.push_back(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer_.start();
}

}  // namespace telvara::test
