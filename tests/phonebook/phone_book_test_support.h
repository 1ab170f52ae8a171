#pragma once

#include "case_name.h"
#include "data_store.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "file_bytes.h"
#include "stop_catcher.h"
#include "temp_folder.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt strings in this test program.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *out << (i == 0 ? "" : ", ") << '"' << lines[i].toStdString() << '"';
    }
    *out << '}';
}

namespace telvara::test {

// A phone book entry field by field, laid out by hand the way phone.dat holds it.
struct Phone {
    char letter;
    std::string name;
    std::string company;
    std::string phone;

    Bytes Record() const;
};

// phone.dat holding these entries in this order.
Bytes PhoneFile(const std::vector<Phone>& entries);
// The entry as a deleted one keeps it: letter "*", Name " ", Company and Phone as they were.
Phone Deleted(const Phone& entry);

// A working folder whose phone.dat holds the entries, opened as start-up does.
class PhoneOffice {
public:
    PhoneOffice() : PhoneOffice(Bytes{}) {}
    explicit PhoneOffice(const std::vector<Phone>& entries) : PhoneOffice(PhoneFile(entries)) {}
    explicit PhoneOffice(const Bytes& phones);

    DataStore& Store() { return store_; }
    Bytes Phones() const { return ReadFileBytes(folder_.Path() / "phone.dat"); }
    std::filesystem::path File(const char* name) const { return folder_.Path() / name; }

private:
    TempFolder folder_;
    DataStore store_;
};

// Closes every modal window that comes up while it lives, and keeps what they said, so
// that a test can tell that a command showed no box at all.
class BoxWatch {
public:
    BoxWatch();
    const QStringList& Seen() const { return seen_; }

private:
    QTimer timer_;
    QStringList seen_;
};

// The tag a list line carries: the index of the record it stands for.
std::int32_t RecordBehind(const ui::Dialog& dialog, int listId, int row);

// The text an edit box shows.
QString FieldText(const ui::Dialog& dialog, int id);
// Types into an edit box key by key, as a user does.
void TypeInto(const ui::Dialog& dialog, int id, const QString& text);

// Types character by character as key events carrying the text, so that characters
// outside Latin-1 and accented letters reach the widget as typed.
void TypeCharacters(const ui::Dialog& dialog, int id, const QString& text);

// Every test runs with stops caught, and closes the windows it left open. Both serial
// ports name devices that do not exist, so that no test reaches a real modem.
class PhoneBookTest : public ::testing::Test {
protected:
    PhoneBookTest();
    ~PhoneBookTest() override;
    void TearDown() override;

    StopCatcher stops_;
};

// The dialogs of the class on the screen now; fails the test unless there is exactly one.
template <class D>
D* TheOnly()
{
    Settle();
    const std::vector<D*> open = OpenDialogsOf<D>();
    EXPECT_EQ(open.size(), 1u);
    return open.size() == 1 ? open.front() : nullptr;
}

}  // namespace telvara::test
