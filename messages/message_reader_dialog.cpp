#include "message_reader_dialog.h"

#include "input_dialog.h"
#include "io_error.h"
#include "message_box.h"
#include "message_compaction.h"
#include "modem_dialer.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"
#include "reader_printing.h"

#include <QPointer>

namespace telvara {
namespace {

// The prompt's text size: a caller's name of at most 35 characters.
constexpr int kCallerSize = 36;

// Get-text sizes of the hand-offs: what a phone book entry's Name and Phone hold, and the
// number handed to the dialer.
constexpr int kSavedNameMax = static_cast<int>(PhonePrefill::kNameWidth);
constexpr int kSavedPhoneMax = static_cast<int>(PhonePrefill::kPhoneWidth);
constexpr int kDialedNumberMax = 20;

void TellNoMessages(QWidget* owner)
{
    ui::ShowMessageBox(owner, "No Messages found", "No Matches", ui::MessageBoxStyle::Ok);
}

}  // namespace

MessageReaderDialog::MessageReaderDialog(DataStore& store, ReaderState state)
    : ui::Dialog(kTemplate), store_(store), state_(std::move(state)), forUser_(*this, kIdForUser),
      callerName_(*this, kIdCallerName), phone_(*this, kIdPhone), text_(*this, kIdText),
      postedBy_(*this, kIdPostedBy), time_(*this, kIdTime), date_(*this, kIdDate),
      returnedCall_(*this, kIdReturnedCall), pleaseCall_(*this, kIdPleaseCall),
      willCallAgain_(*this, kIdWillCallAgain), urgent_(*this, kIdUrgent)
{
    OnCommand(kIdNext, [this] { NextMessage(); });
    OnCommand(kIdPrevious, [this] { PreviousMessage(); });
    OnCommand(kIdFind, [this] { FindCaller(); });
    OnCommand(kIdDelete, [this] { DeleteMessage(); });
    OnCommand(kIdQuit, [this] { CloseWindow(kIdQuit); });
    OnCommand(kIdSaveName, [this] { SaveCallerName(); });
    OnCommand(kIdDial, [this] { DialCaller(); });
    AttachSlipPrinting(*this, [this] { return DisplayedRecord(); });
}

void MessageReaderDialog::SetUp()
{
    if (!ShowNextMatch()) {
        CloseWindow(ui::kIdCancel);
    }
}

// Opening step and Next: shows the first message after the one on show (from the first
// record when none is) that the reading takes, and marks it read. The file calls are
// unchecked: a failure is left pending and stops the program at the next checked call.
bool MessageReaderDialog::ShowNextMatch()
{
    const std::int16_t start = state_.CurrentId;
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    messages.Open();
    // Ids rise in file order: the first id not below the one on show is that message, or
    // the first one after it when it has been deleted meanwhile.
    bool past = !onShow_.has_value();
    while (ReadNextUnchecked(messages, message)) {
        if (!past) {
            if (message.MessageId() < *onShow_) {
                continue;
            }
            past = true;
            if (message.MessageId() == *onShow_) {
                continue;
            }
        }
        if (IsReadingMatch(message, start)) {
            Display(message);
            state_.CurrentId = message.MessageId();
            MarkRead(state_.CurrentId);
            return true;
        }
    }
    return false;
}

// Next (115).
void MessageReaderDialog::NextMessage()
{
    if (!ShowNextMatch()) {
        ui::ShowMessageBox(this, "Last Message in File", "  ", ui::MessageBoxStyle::Ok);
    }
}

// Previous (116): the user's message with the highest id below the one on show (below
// CurrentId when none is on show) that the caller filter passes. Unchecked file calls;
// user.dat is not written.
void MessageReaderDialog::PreviousMessage()
{
    const std::int16_t below = onShow_.value_or(state_.CurrentId);
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    std::optional<MessageRecord> latest;
    messages.Open();
    while (ReadNextUnchecked(messages, message)) {
        if (message.ForUserIs(state_.CurrentUser) && message.MessageId() < below && PassesCallerFilter(message) &&
            (!latest || message.MessageId() > latest->MessageId())) {
            latest = message;
        }
    }
    if (!latest) {
        TellNoMessages(this);
        return;
    }
    Display(*latest);
    state_.CurrentId = latest->MessageId();
}

// Find (127): the first message in the file from the typed caller, to any user; the caller
// filter then holds that name. Cancelled or without a match, nothing changes.
void MessageReaderDialog::FindCaller()
{
    std::string caller;
    if (ui::InputDialog(this, "Search", "Enter Name to Search for", caller, kCallerSize) != ui::kIdOk) {
        return;
    }
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    messages.Open();
    IoCheck();
    while (!CheckedAtEnd(messages)) {
        messages.Read(message);
        IoCheck();
        if (message.CallerNameIs(caller)) {
            state_.SearchActive = true;
            state_.SearchName = caller;
            Display(message);
            return;
        }
    }
}

// Delete (117): takes the message on show out of message.dat, then shows the user's next
// message after it, or else the last one before it.
void MessageReaderDialog::DeleteMessage()
{
    // Unchecked: a failure here stops the program in the compaction at the latest.
    const std::int32_t records = store_.messageFile.Size();
    if (records == 0) {
        ui::ShowMessageBox(this, "Cannot delete from empty file!", "File Empty", ui::MessageBoxStyle::Ok);
        return;
    }
    if (!onShow_) {
        ui::ShowMessageBox(this, "No message is shown, so there is nothing to delete.", "Nothing to Delete",
                           ui::MessageBoxStyle::Ok);
        return;
    }
    const Compaction around = CompactWithout(store_, *onShow_, state_.CurrentUser);
    if (around.nextForUser) {
        Display(*around.nextForUser);
    } else if (around.previousForUser) {
        Display(*around.previousForUser);
    } else {
        ui::ShowMessageBox(this, "Last Message Deleted From File", "Last Message", ui::MessageBoxStyle::Ok);
        EmptyDisplays();
    }
}

// The reading match of the opening step and Next. A reader for a name user.dat did not
// hold reads nobody's messages, not even one addressed to the blank of a removed user.
bool MessageReaderDialog::IsReadingMatch(const MessageRecord& message, std::int16_t start) const
{
    return message.MessageId() > start && state_.CurrentUser != kRemovedName &&
           message.ForUserIs(state_.CurrentUser) && PassesCallerFilter(message);
}

bool MessageReaderDialog::PassesCallerFilter(const MessageRecord& message) const
{
    return !state_.SearchActive || message.CallerNameIs(state_.SearchName);
}

// Records the message as read: every user.dat record of the user gets the id as its
// LastReadId when that is higher. Only a reading by name marks messages read: one by
// caller skips the other callers' messages, which stay unread. Unchecked file calls.
void MessageReaderDialog::MarkRead(std::int16_t id)
{
    if (state_.SearchActive) {
        return;
    }
    RecordFile& users = store_.userFile;
    UserRecord& user = store_.user;
    users.Open();
    for (std::int32_t index = 0; ReadNextUnchecked(users, user); ++index) {
        if (!user.NameIs(state_.CurrentUser) || user.LastReadId() >= id) {
            continue;
        }
        user.SetLastReadId(id);
        users.Seek(index);
        // After a failure, index may no longer be this record's place.
        if (!IoErrorPending()) {
            users.Write(user);
        }
    }
}

// The display step: the record's texts as they are stored, a flag ticked only when it is 1.
void MessageReaderDialog::Display(const MessageRecord& message)
{
    EmptyDisplays();
    forUser_.SetText(message.ForUser());
    callerName_.SetText(message.CallerName());
    phone_.SetText(message.Phone());
    text_.SetText(message.Text());
    postedBy_.SetText(message.PostedBy());
    time_.SetText(message.Time());
    date_.SetText(message.Date());
    returnedCall_.Set(message.ReturnedCall() == 1 ? 1 : 0);
    pleaseCall_.Set(message.PleaseCall() == 1 ? 1 : 0);
    willCallAgain_.Set(message.WillCallAgain() == 1 ? 1 : 0);
    urgent_.Set(message.Urgent() == 1 ? 1 : 0);
    onShow_ = message.MessageId();
    displayed_ = message;
}

void MessageReaderDialog::EmptyDisplays()
{
    for (ui::Static* display : {&forUser_, &callerName_, &phone_, &text_, &postedBy_}) {
        display->Clear();
    }
    time_.Clear();
    date_.Clear();
    for (ui::CheckBox* flag : {&returnedCall_, &pleaseCall_, &willCallAgain_, &urgent_}) {
        flag->Set(0);
    }
    onShow_.reset();
    displayed_.reset();
}

void OpenMessageReader(DataStore& store, const ReaderState& state, QWidget* boxOwner)
{
    const QPointer<MessageReaderDialog> reader = ui::OpenDialog<MessageReaderDialog>(store, state);
    if (reader.isNull() || !reader->MessageOnShow()) {
        TellNoMessages(boxOwner);
    }
}

// Save Name (135): the caller on show becomes the prefill of every new phone book entry
// from now on, and a new-entry dialog opens with it. Nothing is written yet.
void MessageReaderDialog::SaveCallerName()
{
    ThePhonePrefill().Set(callerName_.GetText(kSavedNameMax), phone_.GetText(kSavedPhoneMax));
    ui::OpenDialog<PhoneEntryDialog>(store_);
}

// Dial (125): the number on show, dialled without a question.
void MessageReaderDialog::DialCaller()
{
    ModemDialer(store_, *this).Dial([this] { return std::optional<std::string>(phone_.GetText(kDialedNumberMax)); });
}

}  // namespace telvara
