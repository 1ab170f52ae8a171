#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>

#include <array>
#include <cstdint>
#include <vector>

// The Qt widgets that stand in for the template controls Qt has no exact match for.
namespace telvara::ui {

// Judges what a change brings into a single-line field: only characters Windows-1252 can
// hold, capitals in an upper-case field, and no more than the typing limit. The text the
// field held before the change stays as it is, whatever it holds.
class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1252Validator(bool upperCase, QObject* parent = nullptr);
    // In characters; 0: no limit.
    void SetLimit(int characters) { limit_ = characters; }
    // The field's text as it stands before the next change.
    void SetAccepted(const QString& text) { accepted_ = text; }
    State validate(QString& input, int& pos) const override;

private:
    bool upperCase_;
    int limit_ = 0;
    QString accepted_;
};

// A single-line field whose typing limit is counted in 8-bit characters. Text the program
// puts into it through ShowStored and InsertStored is shown as it is, neither cut nor
// filtered.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(bool upperCase, QWidget* parent = nullptr);
    // In characters; 0: no limit.
    void SetLimit(int characters);
    // Shows text the program holds, in place of what the field held.
    void ShowStored(const QString& text);
    // Replaces the selection, or inserts at the cursor, without the typing rules.
    void InsertStored(const QString& text);

private:
    Cp1252Validator* validator_;
};

// A multi-line field that wraps words and keeps Enter for new lines. Its limit counts a
// line break as the two bytes CR LF it takes on disk. The limit and the character filter
// apply to what is typed, pasted or dropped; text the program shows is kept as it is.
class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineEdit(QWidget* parent = nullptr);
    // In bytes; 0: no limit.
    void SetLimit(int bytes) { limit_ = bytes; }
    int Limit() const { return limit_; }

    // Shows text the program holds; its lines break at CR LF, or at a lone CR or LF.
    void ShowStored(const QString& text);
    // Replaces the selection without the typing rules; into an empty field, as ShowStored.
    void InsertStored(const QString& text);
    // Every character as it stands, each line break as CR LF. Text shown by ShowStored and
    // not changed since comes back exactly as it was given, whatever its line breaks.
    QString StoredText() const;

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The text as shown, with '\n' between lines.
    QString Shown() const;
    void KeepWithinRules();

    int limit_ = 0;  // 0: no limit
    QString lastGood_;
    int lastGoodCursor_ = 0;
    bool programChange_ = false;
    QString stored_;       // what ShowStored was given
    QString storedShown_;  // how that shows
};

// A list box whose lines each carry a tag, a number stored beside the line rather than in
// its item, so that a long list fills with one insertion into the model. The tags follow
// their lines through every insertion, removal and clearing of the rows, whoever makes it;
// a line put in without a tag has kNoTag.
class ListWidget : public QListWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kNoTag = -1;

    explicit ListWidget(QWidget* parent = nullptr);
    ~ListWidget() override;
    // kNoTag for a row without a line.
    std::int32_t Tag(int row) const;
    // The tags of the lines from row on, one for each tag given.
    void SetTags(int row, const std::vector<std::int32_t>& tags);

protected:
    // A list that takes the focus with nothing selected selects its first line, so that a
    // command on "the selected line" is never silently a command on none.
    void focusInEvent(QFocusEvent* event) override;

private:
    std::vector<std::int32_t> tags_;
};

// A bordered static that shows a record's text as a read-only field: Tab reaches it, its
// text can be selected and copied but not changed, and a screen reader names it by its
// caption and reads its text.
class DisplayLabel : public QLabel {
    Q_OBJECT
public:
    explicit DisplayLabel(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A check box that shows a state the program sets; a click or Space leaves it as it is.
class ReadOnlyCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit ReadOnlyCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void nextCheckState() override {}
};

// A focused display draws its frame in the highlight colour: it has no cursor to show it.
void ShowFocusByFrame(QFrame* display, bool focused);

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
