/*
 * Lets the reader of a message pass it to another user and shows, while the note is typed, how
 * much of it will go along. SetUp fills the list and fixes the time; after that ShowRoom and
 * PassOn both run ForwardText over the same message, time and note, so the line under the note and
 * the question before forwarding agree. The storing itself is left to the forward_ callback, and
 * its outcome decides whether the dialog closes or stays open for another try.
 */
#include "forward_dialog.h"

#include "message_box.h"

#include <algorithm>

namespace telvara {
namespace {

constexpr int kNameMax = 35;
// A note is typed on one line, at most as long as a whole text.
constexpr int kNoteSize = static_cast<int>(kMostTextCharacters) + 1;
constexpr std::string_view kCaption = "Forward Message";

std::string LeftOutText()
{
    return "The message's text fills all " + std::to_string(kMostTextCharacters) +
           " characters: it is forwarded as it is, without the note and without the line that says who "
           "forwarded it.";
}

}  // namespace

// The dialog works on its own copy of the message, so a deletion elsewhere goes unnoticed until
// forward_ reports it. time_ stays empty until SetUp runs.
ForwardDialog::ForwardDialog(ui::Dialog* owner, DataStore& store, MessageRecord original, Forward forward, Clock clock)
    : ui::Dialog(kTemplate, owner), store_(store), original_(std::move(original)), forward_(std::move(forward)),
      clock_(std::move(clock)), users_(*this, kIdUsers), note_(*this, kIdNote, kNoteSize), room_(*this, kIdRoom)
{
    OnCommand(ui::kIdOk, [this] { PassOn(false); });
    OnCommand(kIdForwardAndDelete, [this] { PassOn(true); });
    note_.OnChanged([this] { ShowRoom(); });
}

// Lists the users, the first one other than the message's own recipient selected. When the
// folder stays busy, the chooser does not open.
void ForwardDialog::SetUp()
{
    std::vector<std::string> names;
    {
        // The hold lasts for this block alone: the names are copied out, and the folder is free
        // again before the controls are filled.
        const auto hold = store_.Shared();
        if (!hold) {
            CloseWindow(ui::kIdCancel);
            ui::TellFolderBusy(parentWidget());
            return;
        }
        names = ListedUserNames(store_);
    }
    users_.AddTexts(names);
    // The position in names doubles as the row in the list, so both must keep the same order. If
    // the message is for the first name, row 1 is selected; if nobody else is listed, row 0.
    const auto other = std::ranges::find_if(names, [this](const std::string& name) { return !original_.ForUserIs(name); });
    users_.SetSelected(other != names.end() ? static_cast<int>(other - names.begin()) : 0);
    // Read once, before the first ShowRoom, because the time is part of what ForwardText fits.
    const ClockReading now = clock_();
    time_ = TimeStamp(now.hour, now.minute);
    ShowRoom();
}

std::string ForwardDialog::Note() const
{
    return note_.GetText(kNoteSize);
}

// Under the note, as it is typed: how much of it goes with the message.
void ForwardDialog::ShowRoom()
{
    const std::string note = Note();
    const ForwardedText fitted = ForwardText(original_.Text(), original_.ForUser(), time_, note);
    // Tested before noteCut, since both can be set and this text explains more.
    if (fitted.headLeftOut) {
        room_.SetText(LeftOutText());
    } else if (fitted.noteCut) {
        room_.SetText("Only the first " + std::to_string(fitted.noteKept) +
                      " characters of the note fit beside the message's text.");
    } else {
        // A note not typed yet also needs the ": " before it.
        const std::size_t used = fitted.text.size() + (note.empty() ? 2 : 0);
        // The sizes are unsigned, so a plain subtraction could wrap. With no note and a text one
        // character under the limit, used is one over it, and 0 is shown.
        const std::size_t left = used < kMostTextCharacters ? kMostTextCharacters - used : 0;
        room_.SetText(std::to_string(left) + (note.empty() ? " characters of a note fit." : " more characters of the note fit."));
    }
}

// Forward (1) and Forward and Delete (104): the message goes to the chosen user; a note that
// must be cut is asked about first.
void ForwardDialog::PassOn(bool deleteOriginal)
{
    ForwardChoice choice{.to = {}, .note = Note(), .time = time_, .deleteOriginal = deleteOriginal};
    // A negative result means no row is selected; otherwise choice.to now holds the name.
    if (users_.SelectedText(choice.to, kNameMax) < 0) {
        ui::ShowMessageBox(this, "Choose whom to forward the message to.", kCaption, ui::MessageBoxStyle::OkExclamation);
        return;
    }
    const ForwardedText fitted = ForwardText(original_.Text(), original_.ForUser(), time_, choice.note);
    if (fitted.noteCut) {
        const std::string question =
            fitted.headLeftOut || fitted.noteKept == 0
                ? "The note does not fit beside the message's text and is left out.\n\nForward the message without it?"
                : "Only the first " + std::to_string(fitted.noteKept) + " characters of the note fit beside the "
                  "message's text:\n\n" + choice.note.substr(0, fitted.noteKept) +
                  "\n\nForward the message with the note cut there?";
        // Any answer but Yes returns to the open dialog with the note untouched and nothing
        // forwarded.
        if (ui::ShowMessageBox(this, question, kCaption, ui::MessageBoxStyle::YesNo) != ui::kBoxYes) {
            return;
        }
    }
    // The choice carries the whole note, even when the user agreed to a cut.
    const ForwardOutcome outcome = forward_(choice);
    switch (outcome.status) {
    case ForwardOutcome::Status::Forwarded:
        // Set before closing, so that the owner finds it through Done(); the other outcomes leave
        // it empty.
        done_ = outcome;
        CloseWindow(ui::kIdOk);
        return;
    case ForwardOutcome::Status::Busy:
        ui::TellFolderBusy(this);
        return;
    case ForwardOutcome::Status::OriginalGone:
        ui::ShowMessageBox(this, "This message was deleted meanwhile, at another window or desk, so it cannot be forwarded.",
                           kCaption, ui::MessageBoxStyle::OkExclamation);
        // No other recipient could help here, so the dialog closes as if cancelled, whereas a busy
        // folder, an unknown user or full numbering leave it open.
        CloseWindow(ui::kIdCancel);
        return;
    case ForwardOutcome::Status::NoSuchUser:
        ui::ShowMessageBox(this, choice.to + " is no longer in the list of users. Choose another name.", kCaption,
                           ui::MessageBoxStyle::OkExclamation);
        return;
    case ForwardOutcome::Status::Full:
        ui::ShowMessageBox(this, "No more messages can be numbered: message.dat holds 32,766 messages, as many "
                                 "as there are message numbers.\n\n"
                                 "Delete old messages before this one can be forwarded. Nothing has been stored.",
                           kCaption, ui::MessageBoxStyle::OkExclamation);
        return;
    }
}

}  // namespace telvara
