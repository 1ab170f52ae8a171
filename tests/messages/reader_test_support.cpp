/*
 * Builds the data files a reading test starts from and reads back what the message reader's
 * widgets show. Users and messages become record bytes, which ReadingOffice writes to a temporary
 * folder before opening the store on it. PickWindow then drives the selection window over that
 * store and hands back the reader a click opened. ShownBy takes a snapshot of that reader's
 * widgets and ShownFor derives the same structure from a message, so a test compares the two with
 * ==.
 */
#include "reader_test_support.h"

#include "cp1252.h"
#include "dialog_driver.h"
#include "scrolling_static.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace telvara::test {
namespace {

// Tries the three widget kinds in turn, since displays differ in how they hold their text. A
// missing control casts to null each time and ends in the same exception as one of another kind.
std::string DisplayText(const ui::Dialog& dialog, int id)
{
    QWidget* control = dialog.ControlWidget(id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return ui::ToCp1252(label->text());
    }
    if (auto* scrolling = qobject_cast<ui::ScrollingStatic*>(control)) {
        return ui::ToCp1252(scrolling->ShownText());
    }
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        return ui::ToCp1252(line->text());
    }
    throw std::logic_error("control " + std::to_string(id) + " is not a display");
}

bool IsTicked(const ui::Dialog& dialog, int id)
{
    return ControlOf<QCheckBox>(dialog, id)->isChecked();
}

}  // namespace

Bytes UserRecords(const std::vector<UserEntry>& users)
{
    Bytes all;
    for (const UserEntry& user : users) {
        const Bytes one = Concat({TextField(user.name, 36), Int16Field(user.lastReadId)});
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

ExpectedMessage MessageFor(const std::string& forUser, std::int16_t id, const std::string& caller)
{
    const std::string n = std::to_string(id);
    ExpectedMessage m;
    m.forUser = forUser;
    m.callerName = caller;
    m.phone = "555-01" + n;
    m.text = "Message number " + n;
    m.postedBy = "Kim";
    // The minutes are the first two digits of the id, padded below 10: 5 gives 9:05, 17 gives 9:17
    // and 30000 gives 9:30. Ids such as 30 and 30000 share a time; the phone and text, built from
    // the whole id, still tell them apart.
    m.time = "9:" + std::string(id < 10 ? "0" : "") + n.substr(0, 2) + " AM";
    m.date = "03/07/2026";
    m.messageId = id;
    return m;
}

Bytes MessageRecords(const std::vector<ExpectedMessage>& messages)
{
    Bytes all;
    for (const ExpectedMessage& message : messages) {
        const Bytes one = message.Record();
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

ReadingOffice::ReadingOffice(const Files& files)
{
    WriteFileBytes(folder_.Path() / "user.dat", UserRecords(files.users));
    WriteFileBytes(folder_.Path() / "message.dat", MessageRecords(files.messages));
    // Without a counter no msgid.dat is written, so the store opens on a folder that lacks it.
    if (files.counter) {
        WriteFileBytes(folder_.Path() / "msgid.dat", *files.counter);
    }
    store_.OpenAll();
}

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "{for \"" << shown.forUser << "\", caller \"" << shown.callerName << "\", phone \"" << shown.phone
         << "\", text \"" << shown.text << "\", posted by \"" << shown.postedBy << "\", " << shown.time << " "
         << shown.date << ", flags " << shown.returnedCall << shown.pleaseCall << shown.willCallAgain << shown.urgent
         << "}";
}

Shown ShownBy(const MessageReaderDialog& reader)
{
    using R = MessageReaderDialog;
    return Shown{
        .forUser = DisplayText(reader, R::kIdForUser),
        .callerName = DisplayText(reader, R::kIdCallerName),
        .phone = DisplayText(reader, R::kIdPhone),
        .text = DisplayText(reader, R::kIdText),
        .postedBy = DisplayText(reader, R::kIdPostedBy),
        .time = DisplayText(reader, R::kIdTime),
        .date = DisplayText(reader, R::kIdDate),
        .returnedCall = IsTicked(reader, R::kIdReturnedCall),
        .pleaseCall = IsTicked(reader, R::kIdPleaseCall),
        .willCallAgain = IsTicked(reader, R::kIdWillCallAgain),
        .urgent = IsTicked(reader, R::kIdUrgent),
    };
}

Shown ShownFor(const ExpectedMessage& m)
{
    // Only the value 1 counts as ticked; any other number in a flag is expected to show unticked.
    return Shown{
        .forUser = m.forUser,
        .callerName = m.callerName,
        .phone = m.phone,
        .text = m.text,
        .postedBy = m.postedBy,
        .time = m.time,
        .date = m.date,
        .returnedCall = m.returnedCall == 1,
        .pleaseCall = m.pleaseCall == 1,
        .willCallAgain = m.willCallAgain == 1,
        .urgent = m.urgent == 1,
    };
}

PickWindow::PickWindow(DataStore& store) : dialog_(ui::OpenDialog<UserPickDialog>(store)) {}

PickWindow::~PickWindow()
{
    // The QPointer turns null if the dialog has already been destroyed, and deleting null does
    // nothing.
    delete dialog_.data();
    Settle();
}

void PickWindow::Choose(int line) const
{
    ClickLine(*dialog_, UserPickDialog::kIdUsers, line);
}

MessageReaderDialog* PickWindow::Press(int id) const
{
    // Readers already open are noted before the click, so the loop below can tell a new one by its
    // pointer and never returns an earlier one.
    const std::vector<MessageReaderDialog*> before = OpenReaders();
    Click(*dialog_, id);
    Settle();
    for (MessageReaderDialog* reader : OpenReaders()) {
        if (std::find(before.begin(), before.end(), reader) == before.end()) {
            return reader;
        }
    }
    return nullptr;
}

std::vector<MessageReaderDialog*> OpenReaders()
{
    return OpenDialogsOf<MessageReaderDialog>();
}

void PressIn(MessageReaderDialog& reader, int id)
{
    QTest::mouseClick(ControlOf<QPushButton>(reader, id), Qt::LeftButton);
}

void ReaderTest::TearDown()
{
    // The stop catcher is a member of the fixture, so it is still alive while these windows close.
    CloseAllDialogs();
}

}  // namespace telvara::test
