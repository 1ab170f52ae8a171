/*
 * Provides the plain counterparts that the benchmarks measure against: direct passes over the data
 * files, bare Qt windows copied from real ones, and name lists built and sorted without the
 * application. The file work goes through RecordStream, which hands out one fixed-size record at a
 * time, and Field and Int16At read the values out of it. For windows, ShapeOf records what a real
 * one contains, BuildBareWindow makes a plain copy, and FillList and ShowMessageIn fill it by
 * control id. Data files are opened by bare name, so the current folder must be the data folder. A
 * failed file operation ends the process with status 2.
 */
#include "references.h"

#include "cp1252.h"
#include "records.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace telvara::bench {
namespace {

// Serves as the size of one read and as the amount StreamWithout gathers before it writes.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kUserSize = UserRecord::kSize;
constexpr std::size_t kMessageSize = MessageRecord::kSize;
constexpr std::size_t kPhoneSize = PhoneRecord::kSize;

// Prints the reason held in errno, so it must be called before another call can change that. It
// never returns, which is why callers go on without an error path.
[[noreturn]] void Fail(const char* what, const char* name)
{
    std::fprintf(stderr, "telvara_bench: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(2);
}

// The mode counts only when flags include O_CREAT. O_CLOEXEC keeps the descriptor out of processes
// started later.
int OpenOrFail(const char* name, int flags)
{
    const int fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("cannot open", name);
    }
    return fd;
}

// Repeats until all bytes are taken, because one write may accept only part of them. A size of 0
// writes nothing.
void WriteAll(int fd, const char* bytes, std::size_t size, const char* name)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) {
            Fail("cannot write", name);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Ends at the first zero byte or at the full width. The view points into the record, so one taken
// from a RecordStream is lost at the next call of Next.
std::string_view Field(const char* record, std::size_t at, std::size_t width)
{
    return {record + at, strnlen(record + at, width)};
}

QString Text(const char* record, std::size_t at, std::size_t width)
{
    return ui::FromCp1252(Field(record, at, width));
}

// The casts to unsigned matter: where char is signed, a low byte of 0x90 would extend to -112 and
// its set bits would swallow the high byte. As written, 0x90 0x01 gives 400.
std::int16_t Int16At(const char* record, std::size_t at)
{
    const auto low = static_cast<std::uint8_t>(record[at]);
    const auto high = static_cast<std::uint8_t>(record[at + 1]);
    return static_cast<std::int16_t>(low | high << 8);
}

// Uses qobject_cast, so a subclass counts as its base kind. QLabel, QListWidget and QPlainTextEdit
// are themselves QFrames, so Frame can only be the answer left when nothing else fits; a widget of
// an unlisted type also ends there.
WindowShape::Kind KindOf(const QWidget& widget)
{
    using Kind = WindowShape::Kind;
    if (qobject_cast<const QListWidget*>(&widget)) {
        return Kind::List;
    }
    if (qobject_cast<const QComboBox*>(&widget)) {
        return Kind::Combo;
    }
    if (qobject_cast<const QPlainTextEdit*>(&widget)) {
        return Kind::PlainText;
    }
    if (qobject_cast<const QLineEdit*>(&widget)) {
        return Kind::LineEdit;
    }
    if (qobject_cast<const QCheckBox*>(&widget)) {
        return Kind::CheckBox;
    }
    if (qobject_cast<const QPushButton*>(&widget)) {
        return Kind::PushButton;
    }
    if (qobject_cast<const QLabel*>(&widget)) {
        return Kind::Label;
    }
    return Kind::Frame;
}

// QAbstractButton covers push buttons and check boxes together. Lists, combo boxes and frames give
// an empty text; their items are not copied.
QString TextOf(const QWidget& widget)
{
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        return line->text();
    }
    if (auto* lines = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return lines->toPlainText();
    }
    return {};
}

// The window becomes the parent and so the owner of the new control. Position and id are set by
// BuildBareWindow.
QWidget* BuildBareControl(const WindowShape::Control& control, QDialog& window)
{
    using Kind = WindowShape::Kind;
    switch (control.kind) {
    case Kind::Frame: {
        auto* frame = new QFrame(&window);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        return frame;
    }
    case Kind::Label:
        return new QLabel(control.text, &window);
    case Kind::PushButton: {
        auto* button = new QPushButton(control.text, &window);
        if (!control.face.isNull()) {
            button->setIcon(QIcon(control.face));
            // An icon is drawn no larger than its icon size, so it gets the whole button; the
            // style's smaller default would shrink the picture.
            button->setIconSize(control.rect.size());
        }
        // Ids 1 and 2 close the dialog as accepted and rejected, so the bare window can be ended
        // by its buttons.
        if (control.id == 1) {
            QObject::connect(button, &QPushButton::clicked, &window, &QDialog::accept);
        } else if (control.id == 2) {
            QObject::connect(button, &QPushButton::clicked, &window, &QDialog::reject);
        }
        return button;
    }
    case Kind::CheckBox:
        return new QCheckBox(control.text, &window);
    case Kind::LineEdit:
        return new QLineEdit(control.text, &window);
    case Kind::PlainText:
        return new QPlainTextEdit(control.text, &window);
    case Kind::List: {
        auto* list = new QListWidget(&window);
        // Lets the view measure one item and use that size for all, which saves work on long
        // lists; it holds as long as every row has the same height.
        list->setUniformItemSizes(true);
        return list;
    }
    case Kind::Combo:
        return new QComboBox(&window);
    }
    // Reached only by a value outside the cases above. BuildBareWindow uses the result at once, so
    // a new Kind needs its own case here.
    return nullptr;
}

}  // namespace

// Reads the file to its end and returns the number of bytes; the contents are overwritten chunk by
// chunk and not kept. The buffer is static, so two threads must not run this at the same time.
std::size_t ReadInChunks(const char* name)
{
    const int fd = OpenOrFail(name, O_RDONLY);
    static char chunk[kChunk];
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            Fail("cannot read", name);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// from counts records, not bytes, and next_ starts there too, so indexes count from the start of
// the file. The buffer has room for a full chunk behind a cut record. Only the pointer to the name
// is kept for messages, so the string must outlive the stream.
RecordStream::RecordStream(const char* name, std::size_t recordSize, std::size_t from)
    : name_(name), fd_(OpenOrFail(name, O_RDONLY)), size_(recordSize), buffer_(kChunk + recordSize), next_(from)
{
    if (from != 0 && ::lseek(fd_, static_cast<off_t>(from * recordSize), SEEK_SET) < 0) {
        Fail("cannot seek in", name_);
    }
}

RecordStream::~RecordStream()
{
    ::close(fd_);
}

// Returns the next whole record, or null at the end of the file, where an incomplete last record
// is dropped. The pointer is good only until the next call, which may move or overwrite the
// buffer; callers that keep a record copy it.
const char* RecordStream::Next()
{
    // Loops because a read may bring less than a record. With 100-byte records a full first chunk
    // gives 655 of them and leaves 36 bytes, which move to the front before the next read.
    while (end_ - at_ < size_) {
        // The start of a record cut by the chunk's end goes to the front, the next chunk after it.
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        const ssize_t n = ::read(fd_, buffer_.data() + end_, kChunk);
        if (n < 0) {
            Fail("cannot read", name_);
        }
        if (n == 0) {
            return nullptr;
        }
        end_ += static_cast<std::size_t>(n);
    }
    const char* record = buffer_.data() + at_;
    at_ += size_;
    // Keeps the position in step with the records handed out; MarkReadInUserFile relies on Index()
    // to write a record back to its own place.
    ++next_;
    return record;
}

// Reads one record straight from its offset, without passing over those before it. The file must
// hold the whole record at index; a short read counts as a failure.
std::vector<char> RecordAt(const char* name, std::size_t recordSize, std::size_t index)
{
    const int fd = OpenOrFail(name, O_RDONLY);
    std::vector<char> record(recordSize);
    if (::pread(fd, record.data(), recordSize, static_cast<off_t>(index * recordSize)) !=
        static_cast<ssize_t>(recordSize)) {
        Fail("cannot read", name);
    }
    ::close(fd);
    return record;
}

// Takes down the caption, the size and each direct child in child order. The parts inside a
// control, such as a list's viewport, are left out because Qt makes them anew with the bare
// control. A child without the controlId property gets id 0.
WindowShape ShapeOf(const QWidget& window)
{
    WindowShape shape;
    shape.caption = window.windowTitle();
    shape.size = window.size();
    for (const QWidget* widget : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        WindowShape::Control control{KindOf(*widget), widget->property("controlId").toInt(), widget->geometry(),
                                     TextOf(*widget), {}};
        if (auto* bitmap = qobject_cast<const ui::BitmapButton*>(widget)) {
            control.face = bitmap->Bitmap(ui::BitmapButton::Normal);
        }
        shape.controls.push_back(std::move(control));
    }
    return shape;
}

// Returns the window unshown. If an owner is given it is also the Qt parent and would delete the
// dialog with itself, so the returned pointer must be released before the owner goes.
std::unique_ptr<QDialog> BuildBareWindow(const WindowShape& shape, QWidget* owner)
{
    auto window = std::make_unique<QDialog>(owner);
    window->setWindowTitle(shape.caption);
    window->setFixedSize(shape.size);
    for (const WindowShape::Control& control : shape.controls) {
        QWidget* widget = BuildBareControl(control, *window);
        widget->setGeometry(control.rect);
        widget->setProperty("controlId", control.id);
        if (control.kind == WindowShape::Kind::Frame) {
            // Moves a frame below its siblings, so that one built after other controls does not
            // cover them.
            widget->lower();
        }
    }
    return window;
}

// Returns the first direct child with the id and ends the process if there is none, so the result
// is never null. Callers still have to know which type of control the id stands for.
QWidget* BareControl(const QDialog& window, int id)
{
    for (QWidget* widget : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->property("controlId").toInt() == id) {
            return widget;
        }
    }
    std::fprintf(stderr, "telvara_bench: the bare window has no control %d\n", id);
    std::exit(2);
}

// The names stay raw bytes in file order, and a name that occurs twice is listed twice.
std::vector<std::string> UserNames()
{
    std::vector<std::string> names;
    RecordStream users("user.dat", kUserSize);
    while (const char* record = users.Next()) {
        const std::string_view name = Field(record, UserRecord::kNameAt, UserRecord::kNameWidth);
        if (name != kRemovedName) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Compares the stored sort letter byte for byte, so upper and lower case are different letters
// here.
std::vector<std::string> PhoneNames(char letter)
{
    std::vector<std::string> names;
    RecordStream entries("phone.dat", kPhoneSize);
    while (const char* record = entries.Next()) {
        if (record[PhoneRecord::kSortLetterAt] == letter) {
            names.emplace_back(Field(record, PhoneRecord::kNameAt, PhoneRecord::kNameWidth));
        }
    }
    return names;
}

QStringList InFileOrder(const std::vector<std::string>& names)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) {
        texts << ui::FromCp1252(name);
    }
    return texts;
}

// Sorts as Qt's case-ignoring comparison would, but on bytes: each name is translated into places,
// its first 16 places are packed into two integers, and most comparisons need only those. The
// texts are converted to QString after sorting, in their final order.
QStringList SortedByFoldedKeys(const std::vector<std::string>& names)
{
    // Each byte's place among the 256 characters under Qt's case-ignoring comparison, which
    // folds one UTF-16 unit at a time: every byte is one unit, so places compare as texts do.
    static const std::array<unsigned char, 256> places = [] {
        std::array<QString, 256> characters;
        std::array<int, 256> bytes{};
        for (int b = 0; b < 256; ++b) {
            characters[static_cast<std::size_t>(b)] = ui::FromCp1252(std::string(1, static_cast<char>(b)));
            bytes[static_cast<std::size_t>(b)] = b;
        }
        const auto compare = [&characters](int a, int b) {
            return characters[static_cast<std::size_t>(a)].compare(characters[static_cast<std::size_t>(b)],
                                                                   Qt::CaseInsensitive);
        };
        std::sort(bytes.begin(), bytes.end(), [&compare](int a, int b) { return compare(a, b) < 0; });
        std::array<unsigned char, 256> place{};
        unsigned char at = 0;
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            // The place rises only where the neighbours differ, so characters that compare equal
            // share one: A and a get the same place. It rises at most 255 times and so fits in a
            // byte.
            at = static_cast<unsigned char>(at + (compare(bytes[i - 1], bytes[i]) != 0 ? 1 : 0));
            place[static_cast<std::size_t>(bytes[i])] = at;
        }
        return place;
    }();
    // head holds places 1 to 8 and neck places 9 to 16. start is an offset and not a pointer,
    // because folded may move in memory while it grows.
    struct Key {
        std::uint64_t head;
        std::uint64_t neck;
        std::size_t start;
        std::size_t length;
        std::size_t index;
    };
    std::string folded;
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Key key{0, 0, folded.size(), names[i].size(), i};
        for (const char c : names[i]) {
            folded.push_back(static_cast<char>(places[static_cast<unsigned char>(c)]));
        }
        // The first place ends up in the highest byte, so comparing the integers compares the
        // names from the left. Shorter names are filled with 0, which puts Ann before Anna.
        for (std::size_t b = 0; b < 16; ++b) {
            const std::uint64_t place = b < key.length ? static_cast<unsigned char>(folded[key.start + b]) : 0u;
            (b < 8 ? key.head : key.neck) = (b < 8 ? key.head : key.neck) << 8 | place;
        }
        keys.push_back(key);
    }
    // Taken only after the last name is folded; an earlier view could point to memory that folded
    // has left.
    const std::string_view all(folded);
    std::sort(keys.begin(), keys.end(), [all](const Key& a, const Key& b) {
        if (a.head != b.head || a.neck != b.neck) {
            return a.head != b.head ? a.head < b.head : a.neck < b.neck;
        }
        // Reached when the first 16 places agree: for longer names, for equal ones, and where a
        // filling 0 meets a real place 0. The comparison treats the bytes as unsigned, as the
        // places need.
        const int order = all.substr(a.start, a.length).compare(all.substr(b.start, b.length));
        // Equal keys keep their file order, which std::sort alone would not promise.
        return order != 0 ? order < 0 : a.index < b.index;
    });
    QStringList sorted;
    sorted.reserve(static_cast<qsizetype>(names.size()));
    for (const Key& key : keys) {
        sorted << ui::FromCp1252(names[key.index]);
    }
    return sorted;
}

// The id must belong to a list control. The first row becomes the current one; with no names there
// is no row to choose.
void FillList(const QDialog& window, int id, const QStringList& names)
{
    auto* list = qobject_cast<QListWidget*>(BareControl(window, id));
    list->addItems(names);
    list->setCurrentRow(0);
}

std::int16_t MessageId(const char* record)
{
    return Int16At(record, MessageRecord::kMessageIdAt);
}

// Compares raw bytes, so case counts and user must be in the file's encoding.
bool ForUserIs(const char* record, std::string_view user)
{
    return Field(record, MessageRecord::kForUserAt, MessageRecord::kForUserWidth) == user;
}

bool CallerIs(const char* record, std::string_view caller)
{
    return Field(record, MessageRecord::kCallerNameAt, MessageRecord::kCallerNameWidth) == caller;
}

// Takes the first match in file order at or behind record from, which is the next higher id only
// where the file is ordered by id. index may be null and is left alone when nothing is found. The
// record is copied out because the stream's buffer ends with this call.
std::optional<Record> NextFor(std::string_view user, std::int16_t after, std::size_t from, std::size_t* index)
{
    RecordStream messages("message.dat", kMessageSize, from);
    while (const char* record = messages.Next()) {
        if (MessageId(record) > after && ForUserIs(record, user)) {
            if (index != nullptr) {
                *index = messages.Index();
            }
            return Record(record, record + kMessageSize);
        }
    }
    return std::nullopt;
}

// Has to read the whole file, since it makes no use of any order. Of ids 3, 9 and 7 with before at
// 9 it keeps 3, passes over 9 and ends with 7; of two equal ids the earlier record stays.
std::optional<Record> LatestBelowFor(std::string_view user, std::int16_t before)
{
    std::optional<Record> latest;
    RecordStream messages("message.dat", kMessageSize);
    while (const char* record = messages.Next()) {
        if (MessageId(record) < before && ForUserIs(record, user) &&
            (!latest || MessageId(record) > MessageId(latest->data()))) {
            latest.emplace(record, record + kMessageSize);
        }
    }
    return latest;
}

std::optional<Record> FirstFromCaller(std::string_view caller)
{
    RecordStream messages("message.dat", kMessageSize);
    while (const char* record = messages.Next()) {
        if (CallerIs(record, caller)) {
            return Record(record, record + kMessageSize);
        }
    }
    return std::nullopt;
}

// The first record with the name answers, even if the name comes again later.
std::optional<std::int16_t> LastReadIdOf(std::string_view user)
{
    RecordStream users("user.dat", kUserSize);
    while (const char* record = users.Next()) {
        if (Field(record, UserRecord::kNameAt, UserRecord::kNameWidth) == user) {
            return Int16At(record, UserRecord::kLastReadIdAt);
        }
    }
    return std::nullopt;
}

// Raises the LastReadId in every record of this user and never lowers it: with a stored 10, id 12
// is written and id 8 changes nothing. The file is opened for writing only when the first record
// needs it.
void MarkReadInUserFile(std::string_view user, std::int16_t id)
{
    int fd = -1;
    RecordStream users("user.dat", kUserSize);
    while (const char* record = users.Next()) {
        if (Field(record, UserRecord::kNameAt, UserRecord::kNameWidth) != user ||
            Int16At(record, UserRecord::kLastReadIdAt) >= id) {
            continue;
        }
        char marked[kUserSize];
        std::memcpy(marked, record, kUserSize);
        // Stored low byte first, as Int16At reads it: 400 becomes 0x90 0x01.
        marked[UserRecord::kLastReadIdAt] = static_cast<char>(id & 0xff);
        marked[UserRecord::kLastReadIdAt + 1] = static_cast<char>(id >> 8 & 0xff);
        if (fd < 0) {
            fd = OpenOrFail("user.dat", O_WRONLY);
        }
        // pwrite uses its own descriptor and offset, so the stream goes on reading from where it
        // was.
        if (::pwrite(fd, marked, kUserSize, static_cast<off_t>(users.Index() * kUserSize)) !=
            static_cast<ssize_t>(kUserSize)) {
            Fail("cannot write", "user.dat");
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// Fills a bare reader window from one record. The setter is chosen by the control's actual type; a
// control of any type other than these three is left as it is.
void ShowMessageIn(const QDialog& reader, const char* record)
{
    const auto show = [&reader](int id, const QString& text) {
        QWidget* widget = BareControl(reader, id);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
            lines->setPlainText(text);
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setText(text);
        }
    };
    using M = MessageRecord;
    show(105, Text(record, M::kForUserAt, M::kForUserWidth));
    show(106, Text(record, M::kCallerNameAt, M::kCallerNameWidth));
    show(153, Text(record, M::kPhoneAt, M::kPhoneWidth));
    show(107, Text(record, M::kTextAt, M::kTextWidth));
    show(112, Text(record, M::kPostedByAt, M::kPostedByWidth));
    show(152, Text(record, M::kTimeAt, M::kTimeWidth));
    show(165, Text(record, M::kDateAt, M::kDateWidth));
    const std::pair<int, std::size_t> flags[] = {
        {108, M::kReturnedCallAt}, {109, M::kPleaseCallAt}, {110, M::kWillCallAgainAt}, {111, M::kUrgentAt}};
    for (const auto& [id, at] : flags) {
        // Only the value 1 checks the box; any other number clears it. These four ids must be
        // check boxes.
        qobject_cast<QCheckBox*>(BareControl(reader, id))->setChecked(Int16At(record, at) == 1);
    }
}

// Copies message.dat to scratch without the first record of the id, then renames scratch over it.
// Records marked deleted are dropped as well. Returns the user's next message after that place,
// otherwise the one before it, or nothing. If the user has 3, 5, 8 and 9, taking out 5 returns 8,
// and taking out 9 also returns 8.
std::optional<Record> StreamWithout(std::int16_t id, std::string_view user, const char* scratch)
{
    const int out = OpenOrFail(scratch, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> kept;
    // kept is written out as soon as it reaches a chunk, so it never holds more than a chunk and
    // one record and does not have to grow.
    kept.reserve(kChunk + kMessageSize);
    std::optional<Record> previous;
    std::optional<Record> next;
    bool past = false;  // past the place of the message taken out
    {
        RecordStream messages("message.dat", kMessageSize);
        while (const char* record = messages.Next()) {
            const std::int16_t recordId = MessageId(record);
            // Only the first record with the id is taken out; once past is set, a later one is
            // kept.
            if (recordId == id && !past) {
                past = true;
                continue;
            }
            // An id missing from the file still gets a place: the first larger id marks it, even
            // if that record is itself dropped as deleted.
            past = past || recordId > id;
            if (Int16At(record, MessageRecord::kDeletedAt) != 0) {
                continue;
            }
            const std::size_t at = kept.size();
            kept.insert(kept.end(), record, record + kMessageSize);
            // Cleared before the copy below, so the returned record equals the bytes written to
            // the file.
            kept[at + MessageRecord::kReservedAt] = kept[at + MessageRecord::kReservedAt + 1] = 0;
            // Before the place, previous is replaced by each match, so the nearest one remains;
            // after it, only the first match is taken as next.
            if (ForUserIs(record, user) && !(past && next)) {
                (past ? next : previous).emplace(kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
            }
            if (kept.size() >= kChunk) {
                WriteAll(out, kept.data(), kept.size(), scratch);
                kept.clear();
            }
        }
    }
    // Writes the last part, which never reached a full chunk; it may be empty.
    WriteAll(out, kept.data(), kept.size(), scratch);
    // The new content is flushed before the rename, so message.dat does not come to name a file
    // whose bytes are not yet on disk.
    if (::fsync(out) != 0) {
        Fail("cannot flush", scratch);
    }
    ::close(out);
    if (::rename(scratch, "message.dat") != 0) {
        Fail("cannot rename", scratch);
    }
    // The rename is a change to the folder, so the folder is flushed too; otherwise a power loss
    // could bring the old file back.
    const int folder = OpenOrFail(".", O_RDONLY | O_DIRECTORY);
    if (::fsync(folder) != 0) {
        Fail("cannot flush", ".");
    }
    ::close(folder);
    return next ? next : previous;
}

}  // namespace telvara::bench
