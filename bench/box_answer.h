#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace telvara::bench {

// Answers the modal windows a step raises, as a user would who knows what comes: a
// message box by its default button, a one-line prompt by typing the next queued text
// and OK. Polls while it lives; what each box said is kept.
class BoxAnswer {
public:
    BoxAnswer();

    void TypeInNextPrompt(const QString& text) { prompts_.push_back(text); }
    // The texts of the boxes answered so far, and forgets them.
    QStringList TakeSeen();

private:
    void Poll();

    QTimer timer_;
    std::deque<QString> prompts_;
    QStringList seen_;
};

}  // namespace telvara::bench
