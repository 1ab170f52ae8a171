#pragma once

#include "data_store.h"
#include "file_bytes.h"
#include "message_entry_test_support.h"
#include "message_reader_dialog.h"
#include "stop_catcher.h"
#include "temp_folder.h"
#include "user_pick_dialog.h"

#include <QPointer>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace telvara::test {

// One user.dat record.
struct UserEntry {
    std::string name;
    std::int16_t lastReadId = 1;
};
Bytes UserRecords(const std::vector<UserEntry>& users);

// A message for the user from the caller under the id; the other fields differ per id, so
// that what a reader shows tells the messages apart.
ExpectedMessage MessageFor(const std::string& forUser, std::int16_t id, const std::string& caller = "Sam");
Bytes MessageRecords(const std::vector<ExpectedMessage>& messages);

// A working folder holding the users and messages a test writes byte by byte, opened as
// start-up opens it.
class ReadingOffice {
public:
    struct Files {
        std::vector<UserEntry> users{};
        std::vector<ExpectedMessage> messages{};
        std::optional<Bytes> counter{};
    };
    explicit ReadingOffice(const Files& files);

    DataStore& Store() { return store_; }
    const std::filesystem::path& Path() const { return folder_.Path(); }
    Bytes Users() const { return ReadFileBytes(folder_.Path() / "user.dat"); }
    Bytes Messages() const { return ReadFileBytes(folder_.Path() / "message.dat"); }
    Bytes Counter() const { return ReadFileBytes(folder_.Path() / "msgid.dat"); }

private:
    TempFolder folder_;
    DataStore store_;
};

// What a reader's displays and flags show, read from its widgets.
struct Shown {
    std::string forUser;
    std::string callerName;
    std::string phone;
    std::string text;
    std::string postedBy;
    std::string time;
    std::string date;
    bool returnedCall = false;
    bool pleaseCall = false;
    bool willCallAgain = false;
    bool urgent = false;

    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& shown, std::ostream* out);

Shown ShownBy(const MessageReaderDialog& reader);
// What the display step shows for the message: its texts whole, a flag ticked when it is 1.
Shown ShownFor(const ExpectedMessage& message);
// Empty displays, no flag ticked.
inline const Shown kNothingShown{};

// A selection window opened as the main menu opens it; deleted at the end of the scope.
class PickWindow {
public:
    explicit PickWindow(DataStore& store);
    ~PickWindow();
    PickWindow(const PickWindow&) = delete;
    PickWindow& operator=(const PickWindow&) = delete;

    UserPickDialog* operator->() const { return dialog_; }
    UserPickDialog& operator*() const { return *dialog_; }

    // Selects the line with the mouse.
    void Choose(int line) const;
    // Presses a button of the window with the mouse; returns the reader that opened and
    // stayed open, or nullptr. The test answers the prompt and boxes that come up.
    MessageReaderDialog* Press(int id) const;
    MessageReaderDialog* ReadByName() const { return Press(UserPickDialog::kIdOk); }

private:
    QPointer<UserPickDialog> dialog_;
};

// The readers on the screen now.
std::vector<MessageReaderDialog*> OpenReaders();

// Presses a reader's button with the mouse.
void PressIn(MessageReaderDialog& reader, int id);

// Every reading test catches stops, and closes the windows it leaves open.
class ReaderTest : public ::testing::Test {
protected:
    void TearDown() override;

    StopCatcher stops_;
};

}  // namespace telvara::test
