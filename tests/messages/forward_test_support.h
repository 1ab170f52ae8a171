#pragma once

#include "data_store.h"
#include "file_bytes.h"
#include "message_entry_test_support.h"
#include "forward_dialog.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "time_stamp.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telvara::test {

// A reader of the user's messages above the id, opened as a window of its own; the clock
// stamps its forwards.
MessageReaderDialog* OpenReaderOn(DataStore& store, const std::string& user, std::int16_t above, Clock clock);

// How the test answers the forward chooser when it comes up.
struct ChooserAnswer {
    QString typed{};  // typed into the list, a name's first letters; empty: the line stays
    QString note{};   // typed into the note
    int button = ui::kIdOk;
    // Runs once the list and note are filled, before the button is pressed.
    std::function<void(ForwardDialog&)> before{};
};

// Queues the answer to the next chooser. The button is pressed from the event loop, after
// the answer has returned, so that the boxes it brings up are answered by later answers.
std::shared_ptr<ModalSeen> AnswerChooser(ModalAnswers& answers, ChooserAnswer answer);

// message.dat's whole records, parsed.
std::vector<MessageRecord> RecordsOf(const Bytes& bytes);
MessageRecord RecordOf(const ExpectedMessage& message);
// How many of the records hold the message, whatever their ids.
int CountSame(const std::vector<MessageRecord>& records, const MessageRecord& wanted);
// msgid.dat's counter; 1 for an empty file.
std::int16_t CounterOf(const Bytes& counter);

// What the chooser's list has selected.
QString ChosenLine(const ForwardDialog& chooser);

}  // namespace telvara::test
