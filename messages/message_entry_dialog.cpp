#include "message_entry_dialog.h"

#include "io_error.h"
#include "message_box.h"
#include "renumbering.h"
#include "stored_here.h"

#include <algorithm>
#include <optional>

namespace telvara {
namespace {

// Text sizes, terminator included: the typing limit is one less.
constexpr int kNameSize = 35;
constexpr int kPhoneSize = 15;
constexpr int kTextSize = 255;
constexpr int kTimeSize = 10;
constexpr int kDateSize = 11;
constexpr int kRecipientMax = 35;

constexpr const char* kNoTaker = "N/A";

}  // namespace

MessageEntryDialog::MessageEntryDialog(DataStore& store, Clock clock)
    : ui::Dialog(kTemplate), store_(store), clock_(std::move(clock)), recipients_(*this, kIdRecipients),
      callerName_(*this, kIdCallerName, kNameSize), phone_(*this, kIdPhone, kPhoneSize),
      text_(*this, kIdText, kTextSize), textRoomLeft_(new RoomLeftNote(*this, kIdText, {180, 32, 41, 8})),
      postedBy_(*this, kIdPostedBy, kNameSize),
      returnedCall_(*this, kIdReturnedCall), pleaseCall_(*this, kIdPleaseCall),
      willCallAgain_(*this, kIdWillCallAgain), urgent_(*this, kIdUrgent), time_(*this, kIdTime, kTimeSize),
      date_(*this, kIdDate, kDateSize)
{
    OnCommand(ui::kIdOk, [this] { StoreMessage(); });
}

// Lists the users and stamps the time and date once, as the dialog opens. The reading of
// user.dat is unchecked: a failure shows as a shorter list and stops the program at the
// next checked call. When the folder stays busy, the dialog does not open.
void MessageEntryDialog::SetUp()
{
    std::vector<ui::ItemList::Line> names;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            CloseWindow(ui::kIdCancel);
            ui::TellFolderBusy(nullptr);
            return;
        }
        RecordFile& users = store_.userFile;
        users.Open();
        while (ReadNextUnchecked(users, store_.user)) {
            std::string name = store_.user.Name();
            if (name != kRemovedName) {
                names.push_back({std::move(name)});
            }
        }
    }
    recipients_.AddAll(names);
    recipients_.SetSelected(0);

    const ClockReading now = clock_();
    time_.Clear();
    date_.Clear();
    time_.SetText(TimeStamp(now.hour, now.minute));
    date_.SetText(DateStamp(now.year, now.month, now.day));
    opened_ = Filled();
}

MessageEntryDialog::FilledIn MessageEntryDialog::Filled() const
{
    return {callerName_.GetText(kNameSize), phone_.GetText(kPhoneSize), text_.GetText(kTextSize),
            postedBy_.GetText(kNameSize),
            {returnedCall_.Get(), pleaseCall_.Get(), willCallAgain_.Get(), urgent_.Get()}};
}

bool MessageEntryDialog::HoldsUnstoredText() const
{
    return Filled() != opened_;
}

std::int16_t MessageEntryDialog::LastMessageId(std::int16_t highest)
{
    // A counter left behind by another tool, or by an earlier version that appended before
    // it wrote the counter, must not hand out an id that is already stored.
    RecordFile& ids = store_.idFile;
    const std::int32_t records = ids.Size();
    IoCheck();
    ids.Open();
    IoCheck();
    if (records > 0) {
        ids.Read(store_.messageId);
        IoCheck();
        return std::max(store_.messageId.Value(), highest);
    }
    // A lost counter restarts above every id message.dat still holds.
    store_.messageId.SetValue(highest);
    ids.Write(store_.messageId);
    IoCheck();
    return highest;
}

// OK: message.dat is scanned for its highest id under a shared hold, which the other desks'
// scans share; then, in one exclusive hold, the scan is brought up to date, the counter takes
// the next id and the message is appended under it, so that two desks pressing OK at once get
// two ids one after the other.
void MessageEntryDialog::StoreMessage()
{
    // A failure the unchecked listing left pending stops the program here, before a
    // shortened list could be mistaken for the list of users.
    IoCheck();
    std::string recipient;
    if (recipients_.Count() == 0) {
        ui::ShowMessageBox(this, "There is nobody to take this message for.\n\n"
                                 "Add the users in Setup first, then take the message.",
                           "No Users", ui::MessageBoxStyle::OkExclamation);
        return;
    }
    if (recipients_.SelectedText(recipient, kRecipientMax) < 0) {
        ui::ShowMessageBox(this, "Choose who this message is for.", "No Recipient",
                           ui::MessageBoxStyle::OkExclamation);
        return;
    }

    MessageScan scan;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        scan = ScanMessages();
    }
    BetweenTheHolds();
    bool stored = false;
    {
        const auto hold = store_.Exclusive();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        const std::optional<std::int16_t> id = NextMessageId(scan);
        if (id) {
            AppendMessage(recipient, *id);
            stored = true;
        }
    }
    if (!stored) {
        ui::ShowMessageBox(this, "No more messages can be numbered: message.dat holds 32,766 messages, as many "
                                 "as there are message numbers.\n\n"
                                 "Delete old messages before new ones can be taken. This message has not been stored.",
                           "Message Entry", ui::MessageBoxStyle::OkExclamation);
        return;
    }
    CloseWindow(ui::kIdOk);
}

// Inside OK's shared hold: message.dat scanned whole, and which file it was.
MessageEntryDialog::MessageScan MessageEntryDialog::ScanMessages()
{
    RecordFile& messages = store_.messageFile;
    messages.Open();
    IoCheck();
    MessageScan scan;
    scan.file = IdentityOf(messages);
    scan.records = messages.Size();
    IoCheck();
    scan.highest = HighestMessageIdOfNext(store_, scan.records, 1);
    return scan;
}

// Inside OK's exclusive hold: the highest id message.dat holds now, from what the shared scan
// found. Nothing in the program writes a message.dat record in place: OK appends, and Delete
// and the renumbering rename a new file over the old one. So while the name stands for the
// file scanned and it holds at least as many records, those records are the ones scanned and
// only the ones after them are new. A file put in its place, or one that shrank, is scanned
// whole again. The scanned file stays open here between the holds, so a file put in its place
// can never be given its inode again. A record another tool changed in place could hide an id
// from the scan; the counter, read under this hold, still keeps the next id above every id
// handed out.
std::int16_t MessageEntryDialog::HighestStoredId(const MessageScan& scan)
{
    RecordFile& messages = store_.messageFile;
    const std::int32_t records = messages.Size();
    IoCheck();
    if (IdentityOf(messages) != scan.file || records < scan.records) {
        return HighestMessageId(store_);
    }
    messages.Seek(scan.records);
    IoCheck();
    return HighestMessageIdOfNext(store_, records - scan.records, scan.highest);
}

// Inside OK's exclusive hold: the larger of the counter and the highest stored id, plus one.
// When the last id has been handed out, the stored messages are renumbered first, from 2
// on, and the id is the one after theirs; none when message.dat holds as many messages as
// there are ids.
std::optional<std::int16_t> MessageEntryDialog::NextMessageId(const MessageScan& scan)
{
    if (const std::int16_t last = LastMessageId(HighestStoredId(scan)); last < MessageIdCounter::kLastId) {
        return static_cast<std::int16_t>(last + 1);
    }
    const std::int32_t stored = store_.messageFile.Size();
    IoCheck();
    if (stored >= kMostStoredMessages) {
        return std::nullopt;
    }
    RenumberMessages(store_);
    return static_cast<std::int16_t>(LastMessageId(HighestMessageId(store_)) + 1);
}

// Inside OK's exclusive hold: the counter takes the id, then the message as typed goes at the
// end of message.dat under it. In this order a stop between the two writes leaves an id that
// no message has, never a stored message above the counter, whose id a later OK would hand
// out again once the message was deleted.
void MessageEntryDialog::AppendMessage(const std::string& recipient, std::int16_t id)
{
    store_.idFile.Open();
    IoCheck();
    store_.messageId.SetValue(id);
    store_.idFile.Write(store_.messageId);
    IoCheck();

    RecordFile& messages = store_.messageFile;
    const std::int32_t end = messages.Size();
    IoCheck();
    messages.Seek(end);
    IoCheck();

    std::string postedBy = postedBy_.GetText(kNameSize);
    if (postedBy.empty()) {
        postedBy = kNoTaker;
    }
    MessageRecord& message = store_.message;
    message.SetForUser(recipient);
    message.SetCallerName(callerName_.GetText(kNameSize));
    message.SetPhone(phone_.GetText(kPhoneSize));
    message.SetText(text_.GetText(kTextSize));
    message.SetPostedBy(postedBy);
    message.SetReturnedCall(static_cast<std::int16_t>(returnedCall_.Get()));
    message.SetPleaseCall(static_cast<std::int16_t>(pleaseCall_.Get()));
    message.SetWillCallAgain(static_cast<std::int16_t>(willCallAgain_.Get()));
    message.SetUrgent(static_cast<std::int16_t>(urgent_.Get()));
    message.SetDeleted(0);
    message.SetTime(time_.GetText(kTimeSize));
    message.SetDate(date_.GetText(kDateSize));
    message.SetReserved(0);
    message.SetMessageId(id);
    messages.Write(message);
    IoCheck();
    NoteStoredHere(message);
}

}  // namespace telvara
