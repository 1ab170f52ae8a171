#include "dialog_driver.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "reader_test_support.h"

#include <QAccessible>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace telvara {
namespace {

using test::ExpectedMessage;
using test::MessageFor;
using test::ModalAnswers;
using test::PickWindow;
using test::PressIn;
using test::ReadingOffice;
using R = MessageReaderDialog;

using ReaderAnnouncement = test::ReaderTest;

QString Described(const R& reader, int id)
{
    return reader.ControlWidget(id)->accessibleDescription();
}

// The notification a screen reader is shown, if any: its words, while it shows.
QString Notified(const R& reader)
{
    for (QWidget* child : reader.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(child);
        if (object != nullptr && object->role() == QAccessible::Notification && child->isVisible()) {
            return object->text(QAccessible::Name);
        }
    }
    return {};
}

ExpectedMessage Message(std::int16_t id, const std::string& caller, const std::string& phone, bool please,
                        bool urgent, const std::string& time)
{
    ExpectedMessage m = MessageFor("Ann", id, caller);
    m.phone = phone;
    m.returnedCall = 0;
    m.pleaseCall = please ? 1 : 0;
    m.willCallAgain = 0;
    m.urgent = urgent ? 1 : 0;
    m.time = time;
    m.date = "01/03/27";
    return m;
}

// Opening the reader, Next and Previous each tell a screen reader the message on show in
// one announcement: the caller, the number, the ticked boxes and the time, as the displays
// show them. The opening says it through the focused Next; later ones also through a
// notification that shows anew.
TEST_F(ReaderAnnouncement, TellsTheCallerNumberTickedBoxesAndTimeOnOpeningNextAndPrevious)
{
    ReadingOffice office({.users = {{"Ann"}},
                          .messages = {Message(2, "Bob", "555-0198", true, true, "10:42"),
                                       Message(3, "Ren\xE9 Walters", "9", false, false, "11:05")}});
    PickWindow pick(office.Store());
    R* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    const QString first = "Callers Name: Bob. Phone Number: 555-0198. Please Call. URGENT !!!!. Time: 10:42. Date: 01/03/27";
    EXPECT_EQ(Described(*reader, R::kIdNext), first);
    EXPECT_EQ(Described(*reader, R::kIdPrevious), first);

    PressIn(*reader, R::kIdNext);
    const QString second = QString::fromUtf8("Callers Name: René Walters. Phone Number: 9. Time: 11:05. Date: 01/03/27");
    EXPECT_EQ(Described(*reader, R::kIdNext), second);
    EXPECT_EQ(Notified(*reader), second);

    PressIn(*reader, R::kIdPrevious);
    EXPECT_EQ(Described(*reader, R::kIdPrevious), first);
    EXPECT_EQ(Notified(*reader), first);

    // Past the last message the box says so and the announcement stays the message on show.
    PressIn(*reader, R::kIdNext);
    ModalAnswers answers;
    const auto box = answers.PressInBox(QMessageBox::Ok);
    PressIn(*reader, R::kIdNext);
    EXPECT_EQ(box->text, "Last Message in File");
    EXPECT_EQ(Described(*reader, R::kIdNext), second);
}

// A button that has the focus when a message comes on show says it too, and gives it up
// when the focus has moved on by the next one.
TEST_F(ReaderAnnouncement, GoesToTheFocusedButtonOnlyWhileItHasTheFocus)
{
    ReadingOffice office({.users = {{"Ann"}},
                          .messages = {Message(2, "Bob", "555-0198", false, false, "10:42"),
                                       Message(3, "Sue", "555-0111", false, false, "12:30")}});
    PickWindow pick(office.Store());
    R* reader = pick.ReadByName();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(test::ShowActive(reader));
    // Alt+N and Alt+P leave the focus where it is.
    reader->ControlWidget(R::kIdFind)->setFocus(Qt::TabFocusReason);
    reader->Command(R::kIdNext);
    EXPECT_TRUE(Described(*reader, R::kIdFind).contains("Sue"));
    reader->ControlWidget(R::kIdDelete)->setFocus(Qt::TabFocusReason);
    reader->Command(R::kIdPrevious);
    EXPECT_EQ(Described(*reader, R::kIdFind), "");
    EXPECT_TRUE(Described(*reader, R::kIdDelete).contains("Bob"));
}

}  // namespace
}  // namespace telvara
