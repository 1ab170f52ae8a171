#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace telvara::ui {

// A bordered static text that always shows its whole text: when the text is taller than
// the control, it scrolls (read-only, with the keyboard and the wheel) instead of cutting
// off the end. While the text fits it looks and behaves like a plain bordered static: no
// scroll bar, no cursor, and it takes no focus unless it is a tab stop.
class ScrollingStatic : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScrollingStatic(QWidget* parent = nullptr);

    // The text as the caller holds it; a CR LF pair shows as a line break.
    void SetShownText(const QString& text);
    // Exactly what SetShownText was given.
    const QString& ShownText() const { return text_; }

    // True when the text is taller than the control and can be scrolled.
    bool Scrolls() const;
    // A tab stop is reached by Tab whether it scrolls or not, as a read-only field.
    void SetTabStop(bool tabStop);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The keyboard reaches the text only when there is something to scroll.
    void FollowScrollRange();

    QString text_;
    bool tabStop_ = false;
};

}  // namespace telvara::ui
