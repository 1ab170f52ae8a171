/*
 * Opens readers for the tests, plays the user's part in the forward chooser and turns file bytes
 * into records that can be compared. A test queues its ChooserAnswer before it presses Forward;
 * when the chooser comes up, the queued function types, runs the hook and leaves the button to a
 * timer. RecordsOf and CountSame then tell which messages the file holds.
 */
#include "forward_test_support.h"

#include "dialog_driver.h"
#include "message_reading.h"

#include <algorithm>

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace telvara::test {

MessageReaderDialog* OpenReaderOn(DataStore& store, const std::string& user, std::int16_t above, Clock clock)
{
    ReaderState state;
    state.CurrentUser = user;
    state.CurrentId = above;
    return ui::OpenDialog<MessageReaderDialog>(store, state, std::nullopt, std::move(clock));
}

std::shared_ptr<ModalSeen> AnswerChooser(ModalAnswers& answers, ChooserAnswer answer)
{
    // The answer is moved into the function, because it runs long after AnswerChooser has
    // returned.
    return answers.Then([answer = std::move(answer)](QWidget* window) {
        auto* chooser = qobject_cast<ForwardDialog*>(window);
        ASSERT_NE(chooser, nullptr) << "the modal window is not the forward chooser";
        if (!answer.typed.isEmpty()) {
            auto* list = ControlOf<QListWidget>(*chooser, ForwardDialog::kIdUsers);
            list->setFocus();
            QTest::keyClicks(list, answer.typed);
        }
        if (!answer.note.isEmpty()) {
            auto* note = ControlOf<QLineEdit>(*chooser, ForwardDialog::kIdNote);
            note->setFocus();
            QTest::keyClicks(note, answer.note);
        }
        if (answer.before) {
            answer.before(*chooser);
        }
        // The hook or another event may close the chooser before the timer fires; the QPointer is
        // then null and the press is skipped.
        QPointer<QPushButton> button = ControlOf<QPushButton>(*chooser, answer.button);
        QTimer::singleShot(0, [button] {
            if (button) {
                button->click();
            }
        });
    });
}

std::vector<MessageRecord> RecordsOf(const Bytes& bytes)
{
    std::vector<MessageRecord> records;
    // Bytes at the end that do not fill a record are left out, and empty input gives no records.
    for (std::size_t at = 0; at + MessageRecord::kSize <= bytes.size(); at += MessageRecord::kSize) {
        MessageRecord record;
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + MessageRecord::kSize), record.Bytes().begin());
        records.push_back(record);
    }
    return records;
}

MessageRecord RecordOf(const ExpectedMessage& message)
{
    return RecordsOf(message.Record()).front();
}

int CountSame(const std::vector<MessageRecord>& records, const MessageRecord& wanted)
{
    return static_cast<int>(std::ranges::count_if(
        records, [&](const MessageRecord& r) { return SameMessageRenumbered(r, wanted); }));
}

std::int16_t CounterOf(const Bytes& counter)
{
    // The low byte comes first: bytes 5 and 1 give 5 + 256 = 261.
    return counter.size() >= 2 ? static_cast<std::int16_t>(counter[0] | (counter[1] << 8)) : 1;
}

QString ChosenLine(const ForwardDialog& chooser)
{
    const QListWidgetItem* item = ControlOf<QListWidget>(chooser, ForwardDialog::kIdUsers)->currentItem();
    return item != nullptr ? item->text() : QString();
}

}  // namespace telvara::test
