#include "message_entry_dialog.h"

#include "io_error.h"
#include "message_box.h"
#include "message_log.h"
#include "user_list.h"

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
      text_(*this, kIdText, kTextSize), postedBy_(*this, kIdPostedBy, kNameSize),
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
    const std::optional<std::vector<std::string>> listed = UserList(store_).NamesLeavingFailurePending();
    if (!listed) {
        CloseWindow(ui::kIdCancel);
        ui::TellFolderBusy(nullptr);
        return;
    }
    std::vector<ui::ItemList::Line> names;
    names.reserve(listed->size());
    for (const std::string& name : *listed) {
        names.push_back({name});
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

// OK: the message as typed, for the chosen user, taken by the message log under the next id.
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

    MessageRecord message = Typed(recipient);
    switch (MessageLog(store_).Take(message, [this] { BetweenTheHolds(); })) {
    case MessageLog::Outcome::FolderBusy:
        ui::TellFolderBusy(this);
        return;
    case MessageLog::Outcome::NoIdLeft:
        ui::ShowMessageBox(this, "No more messages can be numbered: message.dat holds 32,766 messages, as many "
                                 "as there are message numbers.\n\n"
                                 "Delete old messages before new ones can be taken. This message has not been stored.",
                           "Message Entry", ui::MessageBoxStyle::OkExclamation);
        return;
    case MessageLog::Outcome::Stored:
        break;
    }
    CloseWindow(ui::kIdOk);
}

// The message as the dialog holds it, for the recipient: everything but its id.
MessageRecord MessageEntryDialog::Typed(const std::string& recipient) const
{
    std::string postedBy = postedBy_.GetText(kNameSize);
    if (postedBy.empty()) {
        postedBy = kNoTaker;
    }
    MessageRecord message;
    message.SetForUser(recipient);
    message.SetCallerName(callerName_.GetText(kNameSize));
    message.SetPhone(phone_.GetText(kPhoneSize));
    message.SetText(text_.GetText(kTextSize));
    message.SetPostedBy(postedBy);
    message.SetReturnedCall(static_cast<std::int16_t>(returnedCall_.Get()));
    message.SetPleaseCall(static_cast<std::int16_t>(pleaseCall_.Get()));
    message.SetWillCallAgain(static_cast<std::int16_t>(willCallAgain_.Get()));
    message.SetUrgent(static_cast<std::int16_t>(urgent_.Get()));
    message.SetTime(time_.GetText(kTimeSize));
    message.SetDate(date_.GetText(kDateSize));
    return message;
}

}  // namespace telvara
