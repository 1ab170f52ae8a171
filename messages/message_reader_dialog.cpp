#include "message_reader_dialog.h"

#include "cp1252.h"
#include "dialer.h"
#include "input_dialog.h"
#include "mail_link.h"
#include "io_error.h"
#include "message_box.h"
#include "message_delete.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"
#include "reader_printing.h"
#include "renumbering.h"
#include "stored_here.h"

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

// What the e-mail prompt takes: an address as long as a line of a mail header allows.
constexpr int kMailAddressSize = 255;

void TellNothingShown(QWidget* owner, std::string_view what)
{
    ui::ShowMessageBox(owner, "No message is shown, so there is nothing to " + std::string(what) + ".",
                       "No Message", ui::MessageBoxStyle::Ok);
}

void TellNoMessages(QWidget* owner)
{
    ui::ShowMessageBox(owner, "No Messages found", "No Matches", ui::MessageBoxStyle::Ok);
}

}  // namespace

MessageReaderDialog::MessageReaderDialog(DataStore& store, ReaderState state, std::optional<std::uint16_t> numbering,
                                         Clock clock)
    : ui::Dialog(kTemplate), store_(store), state_(std::move(state)), numbering_(numbering), clock_(std::move(clock)),
      forUser_(*this, kIdForUser),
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
    OnCommand(kIdForward, [this] { ForwardOnShow(); });
    OnCommand(kIdSendByMail, [this] { MailOnShow(); });
    AttachSlipPrinting(*this, [this] { return DisplayedRecord(); });
}

// The opening step reads the messages, then writes the read mark: one exclusive hold for both.
void MessageReaderDialog::SetUp()
{
    bool shown = false;
    {
        const auto hold = store_.Exclusive();
        folderBusy_ = !hold;
        if (hold) {
            FollowRenumbering();
            shown = ShowNextMatch();
        }
    }
    if (!shown) {
        CloseWindow(ui::kIdCancel);
    }
}

// Opening step and Next: shows the first message after the one on show in file order
// (from the first record when none is) that the reading takes, and marks it read. The file
// calls are unchecked: a failure is left pending and stops the program at the next checked
// call.
bool MessageReaderDialog::ShowNextMatch()
{
    const std::int16_t start = state_.CurrentId;
    MessageRecord& message = store_.message;
    for (std::int32_t place = GoPastOnShow(); ReadNextUnchecked(store_.messageFile, message); ++place) {
        if (IsReadingMatch(message, start)) {
            Display(message, place);
            state_.CurrentId = message.MessageId();
            MarkRead(state_.CurrentId);
            return true;
        }
    }
    return false;
}

// Puts message.dat's position where Next goes on from, and answers that place: just after
// the message on show, found again; record 0 when none is on show or another window
// deleted it. Where it stood is no guide then: with records before it deleted too, the
// message after it stands further up. From record 0, the reading takes only ids above the
// id reached, so the messages already read stay behind. Unchecked file calls.
std::int32_t MessageReaderDialog::GoPastOnShow()
{
    RecordFile& messages = store_.messageFile;
    const std::optional<std::int32_t> found = onShow_ ? FindAgain(store_, *onShow_) : std::nullopt;
    if (!found) {
        messages.Open();
        return 0;
    }
    messages.Seek(*found + 1);
    return *found + 1;
}

// At the top of every hold's work: when the folder was renumbered since this reader last
// looked, the ids it remembers go into the new numbering, so that it goes on from the same
// message: the message on show's (by the last renumbering's record, or by its content when
// more than one came in between) and the id reached (the place of the same messages: the
// ones read before are at or below it afterwards). Checked calls for the count and the
// record; the search is unchecked, as the reading's.
void MessageReaderDialog::FollowRenumbering()
{
    const std::uint16_t now = renumberings_.Count(store_);
    const std::uint16_t seen = numbering_.value_or(now);
    numbering_ = now;
    if (seen == now) {
        return;
    }
    std::optional<std::int16_t> shownId;
    if (onShow_) {
        const std::int16_t oldId = onShow_->record.MessageId();
        shownId = RenumberedId(store_, seen, oldId);
        if (shownId) {
            onShow_->record.SetMessageId(*shownId);
        }
        if (!shownId || !FindAgain(store_, *onShow_)) {
            const std::optional<std::int32_t> found = FindAgainRenumbered(store_, *onShow_);
            shownId = found ? std::optional<std::int16_t>(store_.message.MessageId()) : std::nullopt;
            onShow_->record.SetMessageId(shownId.value_or(oldId));
        }
        if (oldId != state_.CurrentId) {
            shownId.reset();
        }
    }
    // With no last renumbering to go by, the message on show tells the id reached when it
    // was the one reached; else the reading starts over from the first message.
    const std::optional<std::int16_t> place = RenumberedPlace(store_, seen, state_.CurrentId);
    state_.CurrentId = place ? *place : shownId.value_or(std::int16_t{1});
}

// Next (115).
void MessageReaderDialog::NextMessage()
{
    bool shown = false;
    {
        const auto hold = store_.Exclusive();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        FollowRenumbering();
        shown = ShowNextMatch();
    }
    if (!shown) {
        ui::ShowMessageBox(this, "Last Message in File", "  ", ui::MessageBoxStyle::Ok);
    }
}

// Previous (116): the user's nearest message before the one on show that the caller filter
// passes; in a file whose ids rise, that is the one with the highest id below it. With none
// on show, the one with the highest id below CurrentId. user.dat is not written.
void MessageReaderDialog::PreviousMessage()
{
    std::optional<ShownMessage> previous;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        FollowRenumbering();
        previous = onShow_ ? NearestBeforeOnShow() : HighestBelowCurrentId();
    }
    if (!previous) {
        TellNoMessages(this);
        return;
    }
    Display(*previous);
    state_.CurrentId = previous->record.MessageId();
}

// The last of the user's messages that the caller filter passes among the records before
// the message on show, found again, or before the place where it stood when it is gone.
// Unchecked file calls.
std::optional<ShownMessage> MessageReaderDialog::NearestBeforeOnShow()
{
    const std::optional<std::int32_t> found = FindAgain(store_, *onShow_);
    const std::int32_t end = found.value_or(onShow_->place);
    // A message another reader deleted leaves its old place behind; when records before it
    // went too, that place holds a later message now, which its higher id keeps out.
    const bool gone = !found.has_value();
    const std::int16_t shownId = onShow_->record.MessageId();
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    std::optional<ShownMessage> nearest;
    messages.Open();
    for (std::int32_t place = 0; place < end && ReadNextUnchecked(messages, message); ++place) {
        if (gone && message.MessageId() >= shownId) {
            continue;
        }
        if (message.ForUserIs(state_.CurrentUser) && PassesCallerFilter(message)) {
            nearest = ShownMessage{place, message};
        }
    }
    return nearest;
}

// The first of the user's messages with the highest id below CurrentId that the caller
// filter passes. Unchecked file calls.
std::optional<ShownMessage> MessageReaderDialog::HighestBelowCurrentId()
{
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    std::optional<ShownMessage> highest;
    messages.Open();
    for (std::int32_t place = 0; ReadNextUnchecked(messages, message); ++place) {
        if (message.ForUserIs(state_.CurrentUser) && message.MessageId() < state_.CurrentId &&
            PassesCallerFilter(message) && (!highest || message.MessageId() > highest->record.MessageId())) {
            highest = ShownMessage{place, message};
        }
    }
    return highest;
}

// Find (127): the first message in the file from the typed caller, to any user; the caller
// filter then holds that name. Cancelled or without a match, nothing changes.
void MessageReaderDialog::FindCaller()
{
    std::string caller;
    if (ui::InputDialog(this, "Search", "Enter Name to Search for", caller, kCallerSize) != ui::kIdOk) {
        return;
    }
    std::optional<ShownMessage> found;
    {
        const auto hold = store_.Shared();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        FollowRenumbering();
        found = FirstFromCaller(caller);
    }
    if (found) {
        state_.SearchActive = true;
        state_.SearchName = caller;
        Display(*found);
    }
}

// The first message in the file from the caller, to any user. Every file call checked.
std::optional<ShownMessage> MessageReaderDialog::FirstFromCaller(const std::string& caller)
{
    RecordFile& messages = store_.messageFile;
    MessageRecord& message = store_.message;
    messages.Open();
    IoCheck();
    for (std::int32_t place = 0; !CheckedAtEnd(messages); ++place) {
        messages.Read(message);
        IoCheck();
        if (message.CallerNameIs(caller)) {
            return ShownMessage{place, message};
        }
    }
    return std::nullopt;
}

// Delete (117): takes the message on show out of message.dat, then shows the user's next
// message after it, or else the last one before it. A message another window deleted
// first is not looked for elsewhere: nothing is rewritten, and the box says so.
void MessageReaderDialog::DeleteMessage()
{
    std::int32_t records = 0;
    std::optional<Deletion> deleted;
    {
        // The look at the file, the search for the message and the whole Delete are one
        // piece of work: no other desk writes in between.
        const auto hold = store_.Exclusive();
        if (!hold) {
            ui::TellFolderBusy(this);
            return;
        }
        FollowRenumbering();
        // Checked: a failed look would read as an empty file and say so.
        records = store_.messageFile.Size();
        IoCheck();
        if (records > 0 && onShow_) {
            deleted = DeleteShown(store_, *onShow_, state_.CurrentUser);
        }
    }
    if (records == 0) {
        ui::ShowMessageBox(this, "Cannot delete from empty file!", "File Empty", ui::MessageBoxStyle::Ok);
        // A message on show has gone with the rest.
        if (onShow_) {
            EmptyDisplays();
        }
        return;
    }
    if (!onShow_) {
        ui::ShowMessageBox(this, "No message is shown, so there is nothing to delete.", "Nothing to Delete",
                           ui::MessageBoxStyle::Ok);
        return;
    }
    const Deletion& around = *deleted;
    if (!around.removed) {
        ui::ShowMessageBox(this, "This message was already deleted at another window.", "Already Deleted",
                           ui::MessageBoxStyle::Ok);
    }
    if (around.nextForUser) {
        Display(*around.nextForUser);
    } else if (around.previousForUser) {
        Display(*around.previousForUser);
    } else {
        if (around.removed) {
            ui::ShowMessageBox(this, "Last Message Deleted From File", "Last Message", ui::MessageBoxStyle::Ok);
        }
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
// Every display is set, so none is emptied first: each change of a text lays it out again.
void MessageReaderDialog::Display(const MessageRecord& message, std::int32_t place)
{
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
    onShow_ = ShownMessage{place, message};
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
}

void OpenMessageReader(DataStore& store, const ReaderState& state, QWidget* boxOwner,
                       std::optional<std::uint16_t> numbering)
{
    const QPointer<MessageReaderDialog> reader = ui::OpenDialog<MessageReaderDialog>(store, state, numbering);
    if (!reader.isNull() && reader->FolderWasBusy()) {
        ui::TellFolderBusy(boxOwner);
    } else if (reader.isNull() || !reader->MessageOnShow()) {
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
    Dialer(store_, *this).Dial([this] { return std::optional<std::string>(phone_.GetText(kDialedNumberMax)); });
}

// Forward (136): a chooser of the users, modal over the reader; the message on show goes to
// the one chosen. After Forward and Delete the reader shows what a Delete would show.
void MessageReaderDialog::ForwardOnShow()
{
    if (!onShow_) {
        TellNothingShown(this, "forward");
        return;
    }
    ForwardDialog chooser(this, store_, onShow_->record, [this](const ForwardChoice& choice) { return PassOn(choice); },
                          clock_);
    if (chooser.Execute() != ui::kIdOk || !chooser.Done()) {
        return;
    }
    const ForwardOutcome& outcome = *chooser.Done();
    // The desk's watch needs no notice of a message passed on here.
    NoteStoredHere(outcome.copy);
    if (!outcome.originalDeleted) {
        return;
    }
    if (outcome.nextForUser) {
        Display(*outcome.nextForUser);
    } else if (outcome.previousForUser) {
        Display(*outcome.previousForUser);
    } else {
        ui::ShowMessageBox(this, "Last Message Deleted From File", "Last Message", ui::MessageBoxStyle::Ok);
        EmptyDisplays();
    }
}

// The chooser's file work, in one exclusive hold: the ids this reader remembers follow a
// renumbering first, then the message on show, found again, is passed on.
ForwardOutcome MessageReaderDialog::PassOn(const ForwardChoice& choice)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return ForwardOutcome{};
    }
    FollowRenumbering();
    ForwardRequest request{.original = *onShow_,
                           .to = choice.to,
                           .note = choice.note,
                           .time = choice.time,
                           .deleteOriginal = choice.deleteOriginal};
    return ForwardMessage(store_, request);
}

// Send by E-mail (137): the message on show as a mail, to the address this desk keeps for
// the message's user, which the prompt shows and may change (empty: the mail program asks).
void MessageReaderDialog::MailOnShow()
{
    if (!onShow_) {
        TellNothingShown(this, "send");
        return;
    }
    const std::string user = onShow_->record.ForUser();
    std::string address = ui::ToCp1252(QString::fromStdString(KeptMailAddress(user)));
    for (;;) {
        if (ui::InputDialog(this, "Send by E-mail", "Send to which e-mail address? (Leave it empty to fill it in "
                                                    "in the mail program.)",
                            address, kMailAddressSize) != ui::kIdOk) {
            return;
        }
        if (address.empty() || IsMailAddress(address)) {
            break;
        }
        ui::ShowMessageBox(this, "\"" + address + "\" is not an e-mail address such as ann@example.com.",
                           "Send by E-mail", ui::MessageBoxStyle::OkExclamation);
    }
    const std::string utf8Address = ui::FromCp1252(address).toStdString();
    KeepMailAddress(user, utf8Address);
    const MessageRecord& message = onShow_->record;
    MailSender(*this).Send(MailtoLink(utf8Address, MailSubjectFor(message), MailBodyFor(message)));
}

}  // namespace telvara
