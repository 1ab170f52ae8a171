#include "references.h"

#include "painting.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace telvara::bench {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kUserRecord = 38;
constexpr std::size_t kUserName = 36;
constexpr std::size_t kPhoneRecord = 89;
constexpr std::size_t kPhoneName = 36;

[[noreturn]] void Fail(const char* what, const char* name)
{
    std::fprintf(stderr, "telvara_bench: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(2);
}

std::vector<char> ReadWhole(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", name);
    }
    std::vector<char> bytes;
    std::vector<char> chunk(kChunk);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            Fail("cannot read", name);
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    ::close(fd);
    return bytes;
}

void WriteWhole(const char* name, const std::vector<char>& bytes)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("cannot create", name);
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, std::min(kChunk, bytes.size() - done));
        if (n <= 0) {
            Fail("cannot write", name);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        Fail("cannot flush", name);
    }
    ::close(fd);
}

template <class W>
W* Place(QDialog& dialog, int x, int y, int width, int height, W* widget)
{
    widget->setParent(&dialog);
    widget->setGeometry(x, y, width, height);
    return widget;
}

void SortAsAListBox(QStringList& names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

}  // namespace

std::size_t ReadInChunks(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", name);
    }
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

QStringList ReadUserNames(bool sorted)
{
    const std::vector<char> bytes = ReadWhole("user.dat");
    QStringList names;
    for (std::size_t at = 0; at + kUserRecord <= bytes.size(); at += kUserRecord) {
        const char* field = bytes.data() + at;
        const std::size_t length = strnlen(field, kUserName);
        if (!(length == 1 && field[0] == ' ')) {
            names << QString::fromLatin1(field, static_cast<qsizetype>(length));
        }
    }
    if (sorted) {
        SortAsAListBox(names);
    }
    return names;
}

QStringList ReadPhoneNames(char letter)
{
    const std::vector<char> bytes = ReadWhole("phone.dat");
    QStringList names;
    for (std::size_t at = 0; at + kPhoneRecord <= bytes.size(); at += kPhoneRecord) {
        if (bytes[at] == letter) {
            const char* field = bytes.data() + at + 1;
            names << QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, kPhoneName)));
        }
    }
    SortAsAListBox(names);
    return names;
}

std::unique_ptr<QDialog> ShowBareDialog()
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowTitle(QStringLiteral("Bare dialog"));
    dialog->resize(420, 260);
    Place(*dialog, 8, 8, 404, 40, new QFrame)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Place(*dialog, 16, 16, 200, 24, new QLabel(QStringLiteral("A bare dialog")));
    for (int i = 0; i < 6; ++i) {
        Place(*dialog, 16 + i * 66, 56, 64, 28, new QPushButton(QStringLiteral("Button %1").arg(i + 1)));
    }
    for (int i = 0; i < 3; ++i) {
        Place(*dialog, 16, 96 + i * 32, 100, 24, new QLabel(QStringLiteral("Field %1").arg(i + 1)));
        Place(*dialog, 120, 96 + i * 32, 200, 24, new QLineEdit(QStringLiteral("Text %1").arg(i + 1)));
    }
    Place(*dialog, 16, 200, 180, 24, new QCheckBox(QStringLiteral("First box")));
    Place(*dialog, 200, 200, 180, 24, new QCheckBox(QStringLiteral("Second box")));
    ShowUntilPainted(*dialog, [&] { dialog->show(); });
    return dialog;
}

std::unique_ptr<QDialog> ShowNameList(const QStringList& names)
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowTitle(QStringLiteral("Names"));
    dialog->resize(260, 220);
    auto* list = Place(*dialog, 10, 10, 240, 200, new QListWidget);
    list->setUniformItemSizes(true);
    list->addItems(names);
    list->setCurrentRow(0);
    ShowUntilPainted(*dialog, [&] { dialog->show(); });
    return dialog;
}

std::unique_ptr<QDialog> ShowEmptyList()
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowTitle(QStringLiteral("Names"));
    dialog->resize(260, 220);
    Place(*dialog, 10, 10, 240, 200, new QListWidget)->setUniformItemSizes(true);
    ShowUntilPainted(*dialog, [&] { dialog->show(); });
    return dialog;
}

void CopyThereAndBack(const char* name, const char* scratch)
{
    WriteWhole(scratch, ReadWhole(name));
    WriteWhole(name, ReadWhole(scratch));
    ::unlink(scratch);
}

}  // namespace telvara::bench
