#pragma once

#include <QObject>
#include <QRect>

class QLabel;

namespace telvara {
namespace ui {
class Dialog;
class MultiLineEdit;
}  // namespace ui

// A multi-line text field stops taking characters at its limit without a word: this note,
// right-aligned on the line of the field's label, says how many are left once the limit is
// near ("12 left", then "Full"), and a key that types nothing at the limit beeps, as a
// platform text field does. It only watches the field; the field's rules are its own.
class RoomLeftNote : public QObject {
public:
    // Shown from this many characters left down to none.
    static constexpr int kShownFrom = 40;

    // `place` in dialog units.
    RoomLeftNote(ui::Dialog& dialog, int fieldId, QRect place);

    // What the note says now; empty while it is hidden.
    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Left() const;
    void Update();

    ui::MultiLineEdit* field_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace telvara
