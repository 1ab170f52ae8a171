#include "message_reader_dialog.h"

#include "accessible.h"
#include "cp1252.h"
#include "dialer.h"
#include "input_dialog.h"
#include "mail_link.h"
#include "message_box.h"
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
    : ui::Dialog(kTemplate), store_(store), reading_(store, std::move(state), numbering), clock_(std::move(clock)),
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
    const MessageReading::Outcome outcome = reading_.Next();
    folderBusy_ = outcome == MessageReading::Outcome::FolderBusy;
    if (outcome != MessageReading::Outcome::Shown) {
        CloseWindow(ui::kIdCancel);
        return;
    }
    Display(*reading_.OnShow());
}

// Next (115).
void MessageReaderDialog::NextMessage()
{
    switch (reading_.Next()) {
    case MessageReading::Outcome::FolderBusy:
        ui::TellFolderBusy(this);
        return;
    case MessageReading::Outcome::NotFound:
        ui::ShowMessageBox(this, "Last Message in File", "  ", ui::MessageBoxStyle::Ok);
        return;
    case MessageReading::Outcome::Shown:
        Display(*reading_.OnShow());
        return;
    }
}

// Previous (116): the user's nearest message before the one on show that the caller filter
// passes. user.dat is not written.
void MessageReaderDialog::PreviousMessage()
{
    switch (reading_.Previous()) {
    case MessageReading::Outcome::FolderBusy:
        ui::TellFolderBusy(this);
        return;
    case MessageReading::Outcome::NotFound:
        TellNoMessages(this);
        return;
    case MessageReading::Outcome::Shown:
        Display(*reading_.OnShow());
        return;
    }
}

// Find (127): the first message in the file from the typed caller, to any user; the caller
// filter then holds that name. Cancelled or without a match, nothing changes.
void MessageReaderDialog::FindCaller()
{
    std::string caller;
    if (ui::InputDialog(this, "Search", "Enter Name to Search for", caller, kCallerSize) != ui::kIdOk) {
        return;
    }
    switch (reading_.FindCaller(caller)) {
    case MessageReading::Outcome::FolderBusy:
        ui::TellFolderBusy(this);
        return;
    case MessageReading::Outcome::NotFound:
        return;
    case MessageReading::Outcome::Shown:
        Display(*reading_.OnShow());
        return;
    }
}

// Delete (117): takes the message on show out of message.dat, then shows the user's next
// message after it, or else the last one before it. A message another window deleted
// first is not looked for elsewhere: nothing is rewritten, and the box says so.
void MessageReaderDialog::DeleteMessage()
{
    const MessageReading::Deleted deleted = reading_.Delete();
    switch (deleted) {
    case MessageReading::Deleted::FolderBusy:
        ui::TellFolderBusy(this);
        return;
    case MessageReading::Deleted::FileEmpty:
        ui::ShowMessageBox(this, "Cannot delete from empty file!", "File Empty", ui::MessageBoxStyle::Ok);
        EmptyDisplays();
        return;
    case MessageReading::Deleted::NothingOnShow:
        ui::ShowMessageBox(this, "No message is shown, so there is nothing to delete.", "Nothing to Delete",
                           ui::MessageBoxStyle::Ok);
        return;
    case MessageReading::Deleted::AlreadyGone:
        ui::ShowMessageBox(this, "This message was already deleted at another window.", "Already Deleted",
                           ui::MessageBoxStyle::Ok);
        break;
    case MessageReading::Deleted::Removed:
        break;
    }
    if (reading_.OnShow()) {
        Display(*reading_.OnShow());
        return;
    }
    if (deleted == MessageReading::Deleted::Removed) {
        ui::ShowMessageBox(this, "Last Message Deleted From File", "Last Message", ui::MessageBoxStyle::Ok);
    }
    EmptyDisplays();
}

// The display step: the record's texts as they are stored, a flag ticked only when it is 1.
// Every display is set, so none is emptied first: each change of a text lays it out again.
void MessageReaderDialog::Display(const ShownMessage& shown)
{
    const MessageRecord& message = shown.record;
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
    AnnounceOnShow();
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
    reading_.ForgetOnShow();
    AnnounceOnShow();
}

// A screen reader hears the message that came on show where the focus stays (on Next or
// Previous): the caller, the number, the ticked boxes and the time, read from the displays.
void MessageReaderDialog::AnnounceOnShow()
{
    constexpr int kWhole = 256;
    QStringList parts;
    const auto add = [&parts](const QString& what, const std::string& shown) {
        if (!shown.empty()) {
            parts << QStringLiteral("%1: %2").arg(what, ui::FromCp1252(shown).simplified());
        }
    };
    add(QStringLiteral("Callers Name"), callerName_.GetText(kWhole));
    add(QStringLiteral("Phone Number"), phone_.GetText(kWhole));
    const std::pair<const ui::CheckBox*, int> flags[] = {{&returnedCall_, kIdReturnedCall},
                                                         {&pleaseCall_, kIdPleaseCall},
                                                         {&willCallAgain_, kIdWillCallAgain},
                                                         {&urgent_, kIdUrgent}};
    for (const auto& [flag, id] : flags) {
        if (flag->Get() == 1) {
            for (const ui::ControlTemplate& control : Template().controls) {
                if (control.id == id) {
                    parts << control.text;
                }
            }
        }
    }
    add(QStringLiteral("Time"), time_.GetText(kWhole));
    add(QStringLiteral("Date"), date_.GetText(kWhole));
    const QString said = parts.isEmpty() ? QStringLiteral("No message on show") : parts.join(QStringLiteral(". "));
    ui::Announce(*this, {kIdNext, kIdPrevious}, said);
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
    if (!OnShow()) {
        TellNothingShown(this, "forward");
        return;
    }
    ForwardDialog chooser(this, store_, OnShow()->record,
                          [this](const ForwardChoice& choice) { return reading_.Forward(choice); }, clock_);
    if (chooser.Execute() != ui::kIdOk || !chooser.Done()) {
        return;
    }
    const ForwardOutcome& outcome = *chooser.Done();
    if (!outcome.originalDeleted) {
        return;
    }
    if (OnShow()) {
        Display(*OnShow());
        return;
    }
    ui::ShowMessageBox(this, "Last Message Deleted From File", "Last Message", ui::MessageBoxStyle::Ok);
    EmptyDisplays();
}

// Send by E-mail (137): the message on show as a mail, to the address this desk keeps for
// the message's user, which the prompt shows and may change (empty: the mail program asks).
void MessageReaderDialog::MailOnShow()
{
    if (!OnShow()) {
        TellNothingShown(this, "send");
        return;
    }
    const MessageRecord message = OnShow()->record;
    const std::string user = message.ForUser();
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
    MailSender(*this).Send(MailtoLink(utf8Address, MailSubjectFor(message), MailBodyFor(message)));
}

}  // namespace telvara
