#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"
#include "forward_dialog.h"
#include "message_reading.h"
#include "records.h"
#include "time_stamp.h"

#include <cstdint>
#include <optional>

namespace telvara {

// Shows one user's messages one at a time, unread first: forwards, backwards, by caller,
// and deletes the one on show. The reader never changes a message.
class MessageReaderDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "dialog_3";
    static constexpr int kIdNext = 115;
    static constexpr int kIdPrevious = 116;
    static constexpr int kIdQuit = 118;
    static constexpr int kIdFind = 127;
    static constexpr int kIdDial = 125;
    static constexpr int kIdDelete = 117;
    static constexpr int kIdSaveName = 135;
    static constexpr int kIdForward = 136;
    static constexpr int kIdSendByMail = 137;
    static constexpr int kIdForUser = 105;
    static constexpr int kIdCallerName = 106;
    static constexpr int kIdPhone = 153;
    static constexpr int kIdText = 107;
    static constexpr int kIdPostedBy = 112;
    static constexpr int kIdTime = 152;
    static constexpr int kIdDate = 165;
    static constexpr int kIdReturnedCall = 108;
    static constexpr int kIdPleaseCall = 109;
    static constexpr int kIdWillCallAgain = 110;
    static constexpr int kIdUrgent = 111;

    // numbering: the folder's renumbering count (renumbering.h) when the state's CurrentId
    // was read, so that a renumbering before the opening is followed; none when CurrentId
    // belongs to the numbering the opening finds.
    // clock: the time stamp of a forward.
    MessageReaderDialog(DataStore& store, ReaderState state, std::optional<std::uint16_t> numbering = std::nullopt,
                        Clock clock = ReadSystemClock);

    // The MessageId of the message on show: none before the first one is shown, after the
    // opening found nothing, and after the displays were emptied.
    std::optional<std::int16_t> MessageOnShow() const
    {
        return OnShow() ? std::optional<std::int16_t>(OnShow()->record.MessageId()) : std::nullopt;
    }
    // The message on show with the place where it stood when it was read.
    const std::optional<ShownMessage>& OnShow() const { return reading_.OnShow(); }
    // The opening could not have the data folder's lock: the reader closed without reading.
    bool FolderWasBusy() const { return folderBusy_; }
    const ReaderState& State() const { return reading_.State(); }
    // The record the displays show, as read; what Print… prints.
    std::optional<MessageRecord> DisplayedRecord() const
    {
        return OnShow() ? std::optional<MessageRecord>(OnShow()->record) : std::nullopt;
    }

protected:
    // The opening step: shows the first message the reading takes, or closes at once.
    void SetUp() override;

private:
    void NextMessage();
    void PreviousMessage();
    void FindCaller();
    void DeleteMessage();
    void SaveCallerName();
    void DialCaller();
    void ForwardOnShow();
    void MailOnShow();

    void Display(const ShownMessage& shown);
    void EmptyDisplays();
    void AnnounceOnShow();

    DataStore& store_;
    MessageReading reading_;
    bool folderBusy_ = false;
    Clock clock_;
    ui::Static forUser_;
    ui::Static callerName_;
    ui::Static phone_;
    ui::Static text_;
    ui::Static postedBy_;
    ui::Edit time_;
    ui::Edit date_;
    ui::CheckBox returnedCall_;
    ui::CheckBox pleaseCall_;
    ui::CheckBox willCallAgain_;
    ui::CheckBox urgent_;
};

// Opens a reader on the state as a window of its own. A reader that finds nothing to show
// closes before it is seen, and the box that says so comes up over boxOwner.
void OpenMessageReader(DataStore& store, const ReaderState& state, QWidget* boxOwner,
                       std::optional<std::uint16_t> numbering = std::nullopt);

}  // namespace telvara
