#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"
#include "time_stamp.h"

#include <array>
#include <cstdint>
#include <string>

namespace telvara {

// Takes one message: recipient, caller, number, four tick boxes, text and taker, stamped
// with the time the dialog opened. OK hands it to the message log, which stores it under
// the next id.
class MessageEntryDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "dialog_2";
    static constexpr int kIdRecipients = 105;
    static constexpr int kIdCallerName = 106;
    static constexpr int kIdText = 107;
    static constexpr int kIdReturnedCall = 108;
    static constexpr int kIdPleaseCall = 109;
    static constexpr int kIdWillCallAgain = 110;
    static constexpr int kIdUrgent = 111;
    static constexpr int kIdPostedBy = 112;
    static constexpr int kIdPhone = 153;
    static constexpr int kIdTime = 166;
    static constexpr int kIdDate = 167;

    explicit MessageEntryDialog(DataStore& store, Clock clock = ReadSystemClock);

    // Caller, number, text, taker or a tick changed since the dialog opened.
    bool HoldsUnstoredText() const override;

protected:
    void SetUp() override;
    // Between OK's shared scan of message.dat and its exclusive hold, while no hold is
    // active: nothing. Tests put another desk's work here.
    virtual void BetweenTheHolds() {}

private:
    // What the user fills in, as it stands.
    struct FilledIn {
        std::string callerName;
        std::string phone;
        std::string text;
        std::string postedBy;
        std::array<int, 4> ticks{};
        bool operator==(const FilledIn&) const = default;
    };
    FilledIn Filled() const;
    void StoreMessage();
    MessageRecord Typed(const std::string& recipient) const;

    DataStore& store_;
    Clock clock_;
    ui::ListBox recipients_;
    ui::Edit callerName_;
    ui::Edit phone_;
    ui::Edit text_;
    ui::Edit postedBy_;
    ui::CheckBox returnedCall_;
    ui::CheckBox pleaseCall_;
    ui::CheckBox willCallAgain_;
    ui::CheckBox urgent_;
    ui::Edit time_;
    ui::Edit date_;
    FilledIn opened_;
};

}  // namespace telvara
