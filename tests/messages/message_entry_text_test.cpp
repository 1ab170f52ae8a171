/*
 * Types or pastes text into the message entry dialog, presses OK and compares message.dat byte for
 * byte with a record laid out by hand. A test opens an Office, then an EntryWindow on its store
 * with a fixed clock, so the time and date of the expected record are known beforehand. ForAnn
 * supplies the fields that do not depend on the entered text.
 */
#include "dialog_driver.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace telvara {
namespace {

using test::Click;
using test::EntryWindow;
using test::ExpectedMessage;
using test::FixedClock;
using test::FocusOn;
using test::kOpening;
using test::kOpeningDate;
using test::kOpeningTime;
using test::Office;

using EntryText = test::MessageEntryTest;

ExpectedMessage ForAnn()
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.time = kOpeningTime;
    m.date = kOpeningDate;
    m.messageId = 2;
    return m;
}

void TypeInto(MessageEntryDialog& dialog, int id, const QString& text)
{
    // A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_NE(FocusOn(dialog, id), nullptr) << "no focus on control " << id;
    test::TypeCharacters(QApplication::focusWidget(), text);
}

// A no-break space keeps two words together on a line; it is stored as the byte 0xA0
// in every box, the message box included.
TEST_F(EntryText, ANoBreakSpaceIsStoredAsTyped)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));

    TypeInto(*entry, MessageEntryDialog::kIdCallerName, QStringLiteral(u"Ann\u00A0Lee"));
    TypeInto(*entry, MessageEntryDialog::kIdPhone, QStringLiteral(u"555\u00A00199"));
    TypeInto(*entry, MessageEntryDialog::kIdText, QStringLiteral(u"Call at 5\u00A0pm"));
    test::Press(Qt::Key_Return);
    test::TypeCharacters(QApplication::focusWidget(), QStringLiteral(u"\u00A0sharp"));
    TypeInto(*entry, MessageEntryDialog::kIdPostedBy, QStringLiteral(u"Kim\u00A0O."));
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = ForAnn();
    expected.callerName = "Ann\xA0Lee";
    // The literal is split because a hex escape takes in the hex digits that follow it: joined, it
    // would read as one escape, \xA00199.
    expected.phone = "555\xA0" "0199";
    expected.text = "Call at 5\xA0pm\r\n\xA0sharp";
    expected.postedBy = "Kim\xA0O.";
    EXPECT_EQ(office.Messages(), expected.Record());
}

// A megabyte pasted into the message box: what fits is stored, and the window goes on.
TEST_F(EntryText, ALargePasteStoresTheLinesThatFit)
{
    Office office({.users = {"Ann"}});
    EntryWindow entry(office.Store(), FixedClock(kOpening));
    QWidget* box = FocusOn(*entry, MessageEntryDialog::kIdText);
    ASSERT_NE(box, nullptr);

    const QString line = QStringLiteral("Please call the warehouse about order 4411 today\r\n");  // 48 and CR LF
    // 1048576 / 50 is 20971, and one more makes 20972 lines, just over a megabyte.
    QApplication::clipboard()->setText(line.repeated((1 << 20) / line.size() + 1));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    Click(*entry, ui::kIdOk);

    ExpectedMessage expected = ForAnn();
    for (int i = 0; i < 5; ++i) {
        expected.text += "Please call the warehouse about order 4411 today\r\n";
    }
    // Five lines of 50 characters make 250; four more reach the 254 that are stored.
    expected.text += "Plea";
    EXPECT_EQ(office.Messages(), expected.Record());
}

}  // namespace
}  // namespace telvara
