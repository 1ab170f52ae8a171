#pragma once

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvara::bench {

// The tight way to do what a step does, on the same data: what the step is held to. Files
// are read with read(2) in 64 KiB chunks through one buffer, records are taken at their
// offsets in it as they pass, and windows are stock Qt widgets.

// Reads the whole file in 64 KiB chunks; the number of bytes read.
std::size_t ReadInChunks(const char* name);

// The records of a file, read in 64 KiB chunks through one buffer: each whole record in
// turn, at its offsets, until the file ends.
class RecordStream {
public:
    // From the record `from` on (0: the whole file).
    RecordStream(const char* name, std::size_t recordSize, std::size_t from = 0);
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // The next record, or nullptr at the end of the file; valid until the next call.
    const char* Next();
    // The index in the file of the record Next gave last.
    std::size_t Index() const { return next_ - 1; }

private:
    const char* name_;
    int fd_;
    std::size_t size_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::size_t next_ = 0;
};

// One record of the file, read with pread(2).
std::vector<char> RecordAt(const char* name, std::size_t recordSize, std::size_t index);

// The controls of one of our windows as the stock Qt widgets they are built on, with their
// places, texts and ids: taken once from a window built but never shown.
struct WindowShape {
    enum class Kind { Frame, Label, PushButton, CheckBox, LineEdit, PlainText, List, Combo };
    struct Control {
        Kind kind;
        int id;
        QRect rect;
        QString text;
        QPixmap face;  // a bitmap button's picture
    };
    QString caption;
    QSize size;
    std::vector<Control> controls;
};
WindowShape ShapeOf(const QWidget& window);

// A bare QDialog of stock Qt widgets in that shape, built but not shown: as many widgets
// in the same places, without templates, dialog units or command tables. Its buttons of
// ids 1 and 2 accept and reject it. With an owner, it is a window of that owner.
std::unique_ptr<QDialog> BuildBareWindow(const WindowShape& shape, QWidget* owner = nullptr);
// The widget of the bare window that stands for the control of that id.
QWidget* BareControl(const QDialog& window, int id);

// The live names of user.dat, and the names of phone.dat's entries filed under the
// letter, as their Windows-1252 bytes in file order.
std::vector<std::string> UserNames();
std::vector<std::string> PhoneNames(char letter);
// The names decoded, in file order.
QStringList InFileOrder(const std::vector<std::string>& names);
// The names decoded, in the order a sorted list box gives them (case ignored unit by unit,
// equal ones in the order they came), sorted on keys made once per name: each byte's
// place under that comparison, the first sixteen places also as two numbers, so that most
// pairs are told apart without looking at the rest.
QStringList SortedByFoldedKeys(const std::vector<std::string>& names);
// Puts the names into the window's list of that id in one insertion, after what it held,
// and selects the first.
void FillList(const QDialog& window, int id, const QStringList& names);

// A message record's fields at their offsets.
std::int16_t MessageId(const char* record);
bool ForUserIs(const char* record, std::string_view user);
bool CallerIs(const char* record, std::string_view caller);

// Scans of message.dat: the first message for the user with an id above after; the one
// with the highest id below before; the first from the caller. A copy of the record.
using Record = std::vector<char>;
// From the record `from` on, as a reader that has found its message on show there goes on.
// With index, where it was found.
std::optional<Record> NextFor(std::string_view user, std::int16_t after, std::size_t from = 0,
                              std::size_t* index = nullptr);
std::optional<Record> LatestBelowFor(std::string_view user, std::int16_t before);
std::optional<Record> FirstFromCaller(std::string_view caller);

// The LastReadId of the user's first record in user.dat.
std::optional<std::int16_t> LastReadIdOf(std::string_view user);
// Gives every user.dat record of the user whose LastReadId is below id that id, one
// pwrite(2) of the record each, as the records pass.
void MarkReadInUserFile(std::string_view user, std::int16_t id);

// Shows the message record in a bare reader window, as the reader shows one.
void ShowMessageIn(const QDialog& reader, const char* record);

// Takes the message of that id out of message.dat in one streaming pass: the other records
// read in 64 KiB chunks and written on in 64 KiB stretches to the scratch file, one flush
// of it, the rename over message.dat and the folder's flush. The user's next message after
// it, else the last one before it.
std::optional<Record> StreamWithout(std::int16_t id, std::string_view user, const char* scratch);

}  // namespace telvara::bench
