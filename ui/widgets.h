#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>

#include <array>

// The Qt widgets that stand in for the template controls Qt has no exact match for.
namespace telvara::ui {

// Accepts only what Windows-1252 can hold; an upper-case field turns letters into capitals.
class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1252Validator(bool upperCase, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    bool upperCase_;
};

// A single-line field whose typing limit is counted in 8-bit characters.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(bool upperCase, QWidget* parent = nullptr);
};

// A multi-line field that wraps words and keeps Enter for new lines. Its limit counts a
// line break as the two bytes CR LF it takes on disk.
class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineEdit(QWidget* parent = nullptr);
    void SetLimit(int bytes);
    int Limit() const { return limit_; }

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    void KeepWithinRules();

    int limit_ = 0;  // 0: no limit
    QString lastGood_;
    int lastGoodCursor_ = 0;
};

// A push button drawn entirely by its three bitmaps: normal, pressed and focused.
class BitmapButton : public QPushButton {
    Q_OBJECT
public:
    explicit BitmapButton(int id, QWidget* parent = nullptr);

    enum Face { Normal, Pressed, Focused };
    const QPixmap& Bitmap(Face face) const { return faces_[face]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QPixmap, 3> faces_;
};

}  // namespace telvara::ui
