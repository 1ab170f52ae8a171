#include "message_entry_dialog.h"
#include "message_entry_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace telvara {
namespace {

using test::EntryWindow;
using test::FixedClock;
using test::FocusOn;
using test::kOpening;
using test::Office;

using EntryRoomLeft = test::MessageEntryTest;

struct RoomCase {
    const char* name;
    int before;      // characters typed before the line break; -1: none
    int after;       // characters typed after it (or in all, without one)
    const char* note;
};

void PrintTo(const RoomCase& c, std::ostream* out)
{
    *out << c.name;
}

class RoomLeft : public EntryRoomLeft, public ::testing::WithParamInterface<RoomCase> {};

// The message text takes 254 characters, a line break as two: the note says nothing while
// there is room, counts down over the last 40, and says "Full" at the limit, where typing
// stops.
TEST_P(RoomLeft, IsShownAsTheLimitNears)
{
    const RoomCase& c = GetParam();
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);
    QWidget* field = QApplication::focusWidget();
    if (c.before >= 0) {
        test::TypeCharacters(field, QString(c.before, QLatin1Char('x')));
        test::Press(Qt::Key_Return);
    }
    test::TypeCharacters(field, QString(c.after, QLatin1Char('y')));
    EXPECT_EQ(entry->TextRoomLeft().toStdString(), c.note);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RoomLeft,
    ::testing::Values(RoomCase{"empty", -1, 0, ""}, RoomCase{"room_for_41", -1, 213, ""},
                      RoomCase{"room_for_40", -1, 214, "40 left"}, RoomCase{"room_for_1", -1, 253, "1 left"},
                      RoomCase{"full", -1, 254, "Full"}, RoomCase{"typed_past_the_limit", -1, 270, "Full"},
                      RoomCase{"a_line_break_counts_two", 100, 112, "40 left"},
                      RoomCase{"full_with_a_line_break", 100, 152, "Full"}),
    [](const auto& info) { return std::string(info.param.name); });

// Taking characters away gives the room back, and the note goes once there is enough.
TEST_F(EntryRoomLeft, DeletingGivesTheRoomBack)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);
    test::TypeCharacters(QApplication::focusWidget(), QString(254, QLatin1Char('y')));
    ASSERT_EQ(entry->TextRoomLeft(), "Full");
    test::Press(Qt::Key_Backspace);
    EXPECT_EQ(entry->TextRoomLeft(), "1 left");
    test::Press(Qt::Key_A, Qt::ControlModifier);
    test::Press(Qt::Key_Delete);
    EXPECT_EQ(entry->TextRoomLeft(), "");
}

// The note is a label of the dialog's own, on the line of " Message Text:", inside the
// dialog and clear of the field.
TEST_F(EntryRoomLeft, SitsOnTheLabelsLineInsideTheDialog)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    ASSERT_NE(FocusOn(*entry, MessageEntryDialog::kIdText), nullptr);
    test::TypeCharacters(QApplication::focusWidget(), QString(230, QLatin1Char('y')));
    QLabel* note = nullptr;
    for (QLabel* label : entry->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == "24 left") {
            note = label;
        }
    }
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->accessibleName(), "24 characters left");
    EXPECT_TRUE(entry->rect().contains(note->geometry()));
    const QRect field = entry->ControlWidget(MessageEntryDialog::kIdText)->geometry();
    EXPECT_LE(note->geometry().bottom(), field.top());
    EXPECT_GE(note->geometry().right(), field.center().x());
}

}  // namespace
}  // namespace telvara
