#include "box_answer.h"

#include "dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace telvara::bench {
namespace {

constexpr const char* kAnswered = "telvaraBenchAnswered";
// The prompt's edit, as its template names it.
constexpr int kPromptEdit = 101;

}  // namespace

BoxAnswer::BoxAnswer()
{
    // Polling on every pass of the event loop: a box is answered as soon as it shows, so
    // waiting for the answer adds nothing to a step's time.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

QStringList BoxAnswer::TakeSeen()
{
    return std::exchange(seen_, {});
}

void BoxAnswer::Poll()
{
    QWidget* window = QApplication::activeModalWidget();
    // A box is marked once answered: the next one may be built at the same address.
    if (window == nullptr || !window->isVisible() || window->property(kAnswered).toBool()) {
        return;
    }
    window->setProperty(kAnswered, true);
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        seen_ << box->text();
        QAbstractButton* button = box->defaultButton();
        if (button == nullptr && !box->buttons().isEmpty()) {
            button = box->buttons().first();
        }
        button->click();
        return;
    }
    auto* prompt = qobject_cast<ui::Dialog*>(window);
    auto* edit = prompt != nullptr ? qobject_cast<QLineEdit*>(prompt->ControlWidget(kPromptEdit)) : nullptr;
    if (edit == nullptr || prompts_.empty()) {
        std::fprintf(stderr, "telvara_bench: a modal window came up that the step does not expect\n");
        std::exit(2);
    }
    seen_ << QStringLiteral("prompt");
    edit->selectAll();
    edit->insert(prompts_.front());
    prompts_.pop_front();
    qobject_cast<QPushButton*>(prompt->ControlWidget(ui::kIdOk))->click();
}

}  // namespace telvara::bench
