#pragma once

#include "controls.h"
#include "data_store.h"
#include "dialog.h"
#include "forwarding.h"
#include "time_stamp.h"

#include <functional>
#include <optional>
#include <string>

namespace telvara {

// Passes a message on to another user of the office: a list of the users (type a name's
// first letters to find it) and an optional note of one line. Forward keeps the original
// with its reader; Forward and Delete moves it. The line under the note tells before OK how
// much of the note fits beside the message's text. Modal over the reader that opens it.
class ForwardDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr const char* kTemplate = "forward";
    static constexpr int kIdUsers = 101;
    static constexpr int kIdNote = 102;
    static constexpr int kIdRoom = 103;
    static constexpr int kIdForwardAndDelete = 104;

    // forward runs the forward's file work (its own hold) and answers what came of it.
    using Forward = std::function<ForwardOutcome(const ForwardChoice&)>;

    // original: the message as the reader shows it; its text and recipient say how much of
    // a note fits and who passes it on.
    ForwardDialog(ui::Dialog* owner, DataStore& store, MessageRecord original, Forward forward,
                  Clock clock = ReadSystemClock);

    // The outcome of the forward that closed the chooser; none while it is open or after Cancel.
    const std::optional<ForwardOutcome>& Done() const { return done_; }

protected:
    // Lists the users in file order and stamps the forward's time.
    void SetUp() override;

private:
    void PassOn(bool deleteOriginal);
    void ShowRoom();
    std::string Note() const;

    DataStore& store_;
    MessageRecord original_;
    Forward forward_;
    Clock clock_;
    std::string time_;
    ui::ListBox users_;
    ui::Edit note_;
    ui::Static room_;
    std::optional<ForwardOutcome> done_;
};

}  // namespace telvara
