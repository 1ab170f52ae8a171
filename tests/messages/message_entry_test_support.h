#pragma once

#include "case_name.h"
#include "data_store.h"
#include "file_bytes.h"
#include "message_entry_dialog.h"
#include "stop_catcher.h"
#include "temp_folder.h"
#include "time_stamp.h"

#include <QPointer>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvara::test {

// A message record field by field, laid out by hand the way message.dat holds it.
struct ExpectedMessage {
    std::string forUser;
    std::string callerName;
    std::string phone;
    std::string text;
    std::string postedBy = "N/A";
    std::int16_t returnedCall = 0;
    std::int16_t pleaseCall = 0;
    std::int16_t willCallAgain = 0;
    std::int16_t urgent = 0;
    std::int16_t deleted = 0;
    std::string time;
    std::string date;
    std::int16_t reserved = 0;
    std::int16_t messageId = 0;

    Bytes Record() const;
};

// An earlier message for Ann, as message.dat would already hold it.
Bytes EarlierMessage(std::int16_t id);
// Several earlier messages in file order.
Bytes EarlierMessages(const std::vector<std::int16_t>& ids);
// user.dat holding these names in this order, each with LastReadId 1.
Bytes UserFile(const std::vector<std::string>& names);
// msgid.dat holding one counter.
Bytes CounterFile(std::int16_t lastId);

// A working folder with the data files as a test wants them, opened as start-up does.
class Office {
public:
    struct Files {
        std::vector<std::string> users{};
        Bytes messages{};
        // Absent: start-up creates msgid.dat itself.
        std::optional<Bytes> counter{};
    };
    explicit Office(const Files& files);

    DataStore& Store() { return store_; }
    Bytes Messages() const { return ReadFileBytes(folder_.Path() / "message.dat"); }
    Bytes Counter() const { return ReadFileBytes(folder_.Path() / "msgid.dat"); }

private:
    TempFolder folder_;
    DataStore store_;
};

ClockReading At(int year, int month, int day, int hour, int minute);

// The moment most dialogs open at, with its stamps.
inline const ClockReading kOpening = At(2026, 3, 7, 14, 5);
inline constexpr const char* kOpeningTime = "2:05 PM";
inline constexpr const char* kOpeningDate = "03/07/2026";

// A clock the test moves while the dialog stays open.
class TestClock {
public:
    explicit TestClock(ClockReading reading) : reading_(std::make_shared<ClockReading>(reading)) {}
    void Set(ClockReading reading) { *reading_ = reading; }
    Clock AsClock() const
    {
        return [reading = reading_] { return *reading; };
    }

private:
    std::shared_ptr<ClockReading> reading_;
};

Clock FixedClock(ClockReading reading);

// A message entry dialog opened as the main menu opens it; deleted at the end of the
// scope if it is still there.
class EntryWindow {
public:
    EntryWindow(DataStore& store, Clock clock);
    ~EntryWindow();
    EntryWindow(const EntryWindow&) = delete;
    EntryWindow& operator=(const EntryWindow&) = delete;

    MessageEntryDialog* operator->() const { return dialog_; }
    MessageEntryDialog& operator*() const { return *dialog_; }
    // Lets deferred deletes run first, so that a closed dialog counts as gone.
    bool StillOpen() const;

private:
    QPointer<MessageEntryDialog> dialog_;
};

// Makes the dialog the active window and gives the control the keyboard focus; returns
// the focus widget, or nullptr when the focus did not land on the control.
QWidget* FocusOn(MessageEntryDialog& dialog, int id);
// The control id of the widget with the keyboard focus; -1 when none has it.
int FocusedId();
// A key pressed and released on the widget with the keyboard focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Typed on the widget with the keyboard focus, key by key.
void TypeIntoFocus(const QString& text);
// Typed character by character as key events carrying the text, so that characters
// outside Latin-1 (the euro sign) reach the widget as well.
void TypeCharacters(QWidget* widget, const QString& text);

// What an edit box of the dialog shows.
QString BoxText(const MessageEntryDialog& dialog, int id);
bool Ticked(const MessageEntryDialog& dialog, int id);

// Every test runs with stops caught, so that a stop fails the test instead of ending it.
class MessageEntryTest : public ::testing::Test {
protected:
    StopCatcher stops_;
};

}  // namespace telvara::test
