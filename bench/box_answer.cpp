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

// A control of a prompt by its id: ours or a bare one built in its shape.
template <class W>
W* PromptControl(QWidget& prompt, int id)
{
    for (W* widget : prompt.findChildren<W*>(Qt::FindDirectChildrenOnly)) {
        if (widget->property("controlId").toInt() == id) {
            return widget;
        }
    }
    return nullptr;
}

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
    auto* edit = PromptControl<QLineEdit>(*window, kPromptEdit);
    auto* ok = PromptControl<QPushButton>(*window, ui::kIdOk);
    if (edit == nullptr || ok == nullptr || prompts_.empty()) {
        std::fprintf(stderr, "telvara_bench: a modal window came up that the step does not expect\n");
        std::exit(2);
    }
    seen_ << QStringLiteral("prompt");
    edit->selectAll();
    edit->insert(prompts_.front());
    prompts_.pop_front();
    ok->click();
}

}  // namespace telvara::bench
