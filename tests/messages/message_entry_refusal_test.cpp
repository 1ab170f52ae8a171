#include "dialog_driver.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "modal_answer.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::BoxText;
using test::Bytes;
using test::Click;
using test::Concat;
using test::CounterFile;
using test::EarlierMessages;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::FocusOn;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::ModalAnswers;
using test::ModalSeen;
using test::Office;
using test::Ticked;
using test::TypeIntoFocus;

using Refusal = test::MessageEntryTest;

// What a user has typed when OK is refused; all of it must still be there afterwards.
void FillIn(MessageEntryDialog& dialog)
{
    ASSERT_NE(FocusOn(dialog, MessageEntryDialog::kIdCallerName), nullptr);
    TypeIntoFocus("Dana Cole");
    ASSERT_NE(FocusOn(dialog, MessageEntryDialog::kIdPhone), nullptr);
    TypeIntoFocus("555-0199");
    ASSERT_NE(FocusOn(dialog, MessageEntryDialog::kIdText), nullptr);
    TypeIntoFocus("Please ring");
    test::Press(Qt::Key_Return);
    TypeIntoFocus("before noon");
    ASSERT_NE(FocusOn(dialog, MessageEntryDialog::kIdPostedBy), nullptr);
    TypeIntoFocus("Joe");
    ASSERT_NE(FocusOn(dialog, MessageEntryDialog::kIdUrgent), nullptr);
    test::Press(Qt::Key_Space);
}

void ExpectStillFilledIn(const EntryWindow& entry)
{
    ASSERT_TRUE(entry.StillOpen());
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdCallerName), "Dana Cole");
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdPhone), "555-0199");
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdText), "Please ring\nbefore noon");
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdPostedBy), "Joe");
    EXPECT_TRUE(Ticked(*entry, MessageEntryDialog::kIdUrgent));
    EXPECT_EQ(BoxText(*entry, MessageEntryDialog::kIdTime), kOpeningTime);
}

// An exclamation box with OK alone, over the entry dialog only.
void ExpectWarningBox(const ModalSeen& box)
{
    ASSERT_TRUE(box.seen);
    EXPECT_FALSE(box.caption.isEmpty());
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(box.ownerModalOnly);
}

ExpectedMessage DanaCole(const std::string& forUser, std::int16_t id)
{
    ExpectedMessage m;
    m.forUser = forUser;
    m.callerName = "Dana Cole";
    m.phone = "555-0199";
    m.text = "Please ring\r\nbefore noon";
    m.postedBy = "Joe";
    m.urgent = 1;
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = id;
    return m;
}

class NobodyToTakeItFor : public Refusal, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(NobodyToTakeItFor, OkAsksForAUserInSetupAndStoresNothing)
{
    Office office({.users = GetParam(), .messages = EarlierMessages({2}), .counter = CounterFile(2)});
    const Bytes messagesBefore = office.Messages();
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_TRUE(test::Lines(*entry, MessageEntryDialog::kIdRecipients).isEmpty());
    FillIn(*entry);

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    Click(*entry, ui::kIdOk);

    ExpectWarningBox(*box);
    EXPECT_TRUE(box->text.contains("Setup")) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains("user", Qt::CaseInsensitive)) << box->text.toStdString();
    EXPECT_EQ(office.Messages(), messagesBefore);
    EXPECT_EQ(office.Counter(), CounterFile(2));
    ExpectStillFilledIn(entry);
}

INSTANTIATE_TEST_SUITE_P(Users, NobodyToTakeItFor,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{" ", " "}),
                         [](const auto& info) { return info.param.empty() ? "NoUsers" : "OnlyRemovedUsers"; });

TEST_F(Refusal, OkWithNoLineSelectedAsksForTheRecipientThenStoresOnceOneIsChosen)
{
    Office office({.users = {"Ann", "bob"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    FillIn(*entry);
    // A Ctrl+click on the selected line takes the selection away, as a user can.
    auto* list = test::ControlOf<QListWidget>(*entry, MessageEntryDialog::kIdRecipients);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(list->selectedItems().isEmpty());

    {
        ModalAnswers answers;
        const auto box = answers.PressInBox(QMessageBox::Ok);
        Click(*entry, ui::kIdOk);
        ExpectWarningBox(*box);
    }
    EXPECT_EQ(office.Messages(), Bytes{});
    EXPECT_EQ(office.Counter(), CounterFile(1));
    ExpectStillFilledIn(entry);

    test::ClickLine(*entry, MessageEntryDialog::kIdRecipients, 1);
    Click(*entry, ui::kIdOk);
    EXPECT_EQ(office.Messages(), DanaCole("bob", 2).Record());
    EXPECT_EQ(office.Counter(), CounterFile(2));
    EXPECT_FALSE(entry.StillOpen());
}

// message.dat holding a message under every id, 2 to 32767: a renumbering frees no id.
Bytes FullMessageFile()
{
    std::vector<std::int16_t> ids(32766);
    std::iota(ids.begin(), ids.end(), std::int16_t{2});
    return EarlierMessages(ids);
}

const QString kFullFileText = "No more messages can be numbered: message.dat holds 32,766 messages, as many as there "
                              "are message numbers.\n\nDelete old messages before new ones can be taken. This "
                              "message has not been stored.";

TEST_F(Refusal, AFullMessageFileRefusesTheMessageAndKeepsTheDialogOpen)
{
    Office office({.users = {"Ann"}, .messages = FullMessageFile(), .counter = CounterFile(32767)});
    const Bytes messagesBefore = office.Messages();
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    FillIn(*entry);

    // A second OK is refused the same way: nothing wraps round to a negative id.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ModalAnswers answers;
        const auto box = answers.PressInBox(QMessageBox::Ok);
        Click(*entry, ui::kIdOk);

        ExpectWarningBox(*box);
        EXPECT_EQ(box->caption, "Message Entry");
        EXPECT_EQ(box->text, kFullFileText) << box->text.toStdString();
        EXPECT_EQ(office.Messages(), messagesBefore) << "attempt " << attempt;
        EXPECT_EQ(office.Counter(), CounterFile(32767)) << "attempt " << attempt;
        EXPECT_FALSE(std::filesystem::exists("renumber.dat")) << "attempt " << attempt;
        EXPECT_FALSE(std::filesystem::exists("renumber.jnl")) << "attempt " << attempt;
        ExpectStillFilledIn(entry);
    }
}

// An empty msgid.dat is first mended from the highest id stored; when that is the last id
// and message.dat is full, the message is refused like under a full counter.
TEST_F(Refusal, AnEmptyCounterOverAFullMessageFileIsMendedAndTheMessageRefused)
{
    Office office({.users = {"Ann"}, .messages = FullMessageFile(), .counter = Bytes{}});
    const Bytes messagesBefore = office.Messages();
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    FillIn(*entry);

    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    Click(*entry, ui::kIdOk);

    ExpectWarningBox(*box);
    EXPECT_EQ(box->text, kFullFileText) << box->text.toStdString();
    EXPECT_EQ(office.Messages(), messagesBefore);
    EXPECT_EQ(office.Counter(), CounterFile(32767));
    ExpectStillFilledIn(entry);
}

}  // namespace
}  // namespace telvara
