/*
 * Builds phone.dat images by hand and drives the phone dialogs for the tests that share it.
 * Entries become fixed-width records, which are written to a temporary folder before the store
 * opens and can later be compared with the file byte for byte. Controls are looked up by id and
 * read or typed into, while a timer closes modal windows and notes their titles.
 */
#include "phone_book_test_support.h"

#include "widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cstdlib>

namespace telvara::test {
namespace {

constexpr const char* kClosed = "telvaraTestClosed";

}  // namespace

Bytes Phone::Record() const
{
    // The widths add up to the record size: 1 for the letter, then 36 + 36 + 16, makes 89.
    Bytes record = Concat({Bytes{static_cast<std::uint8_t>(letter)}, TextField(name, 36), TextField(company, 36),
                           TextField(phone, 16)});
    if (record.size() != 89) {
        throw std::logic_error("a phone record is 89 bytes");
    }
    return record;
}

Bytes PhoneFile(const std::vector<Phone>& entries)
{
    Bytes all;
    for (const Phone& entry : entries) {
        const Bytes one = entry.Record();
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

Phone Deleted(const Phone& entry)
{
    return Phone{'*', " ", entry.company, entry.phone};
}

PhoneOffice::PhoneOffice(const Bytes& phones)
{
    // The file has to be on disk before OpenAll, so that the store starts with these entries.
    WriteFileBytes(folder_.Path() / "phone.dat", phones);
    store_.OpenAll();
}

BoxWatch::BoxWatch()
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* window = QApplication::activeModalWidget();
        // A window that was already told to close may still be visible at the next tick; the
        // property keeps its title from being noted twice.
        if (window == nullptr || !window->isVisible() || window->property(kClosed).toBool()) {
            return;
        }
        window->setProperty(kClosed, true);
        seen_ << window->windowTitle();
        window->close();
    });
    timer_.start();
}

std::int32_t RecordBehind(const ui::Dialog& dialog, int listId, int row)
{
    auto* list = ControlOf<ui::ListWidget>(dialog, listId);
    if (list->item(row) == nullptr) {
        throw std::logic_error("no such line");
    }
    return list->Tag(row);
}

QString FieldText(const ui::Dialog& dialog, int id)
{
    return ControlOf<QLineEdit>(dialog, id)->text();
}

void TypeInto(const ui::Dialog& dialog, int id, const QString& text)
{
    QTest::keyClicks(ControlOf<QLineEdit>(dialog, id), text);
}

void TypeCharacters(const ui::Dialog& dialog, int id, const QString& text)
{
    QLineEdit* edit = ControlOf<QLineEdit>(dialog, id);
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

PhoneBookTest::PhoneBookTest()
{
    // Set in the constructor, because a derived fixture may override SetUp without calling the
    // base one, as NewEntry does.
    for (const char* port : {"TELVARA_COM1", "TELVARA_COM2"}) {
        ::setenv(port, "/nonexistent/telvara-test-port", 1);
    }
}

PhoneBookTest::~PhoneBookTest()
{
    ::unsetenv("TELVARA_COM1");
    ::unsetenv("TELVARA_COM2");
}

void PhoneBookTest::TearDown()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ui::Dialog*>(top); dialog != nullptr && dialog->testAttribute(Qt::WA_DeleteOnClose)) {
            dialog->CloseWindow(ui::kIdCancel);
        }
    }
    Settle();
}

}  // namespace telvara::test
