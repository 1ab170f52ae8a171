#include "setup_test_support.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::ControlOf;
using test::DialBytes;
using test::SetupFixture;

QComboBox* PortList(const SetupDialog& d) { return ControlOf<QComboBox>(d, SetupDialog::kIdPort); }
QComboBox* BaudList(const SetupDialog& d) { return ControlOf<QComboBox>(d, SetupDialog::kIdBaudRate); }

// The phone app is the last item: chosen from the keyboard, it is stored as "Phon", which
// selects it again when Settings next opens; the speed shown is stored as it was.
TEST(SetupPhoneApp, ChosenFromTheKeyboardIsStoredAsPhonAndSelectedAgain)
{
    SetupFixture f({}, DialBytes("COM2", "19200", "9"));
    SetupDialog* d = f.Open();
    ASSERT_TRUE(test::ShowActive(d));
    QTest::keyClick(PortList(*d), Qt::Key_End);
    EXPECT_EQ(PortList(*d)->currentText(), "Phone app");
    Click(*d, SetupDialog::kIdOk);
    test::Settle();

    EXPECT_EQ(f.Dial(), DialBytes("Phon", "19200", "9"));
    SetupDialog* again = f.Open();
    EXPECT_EQ(PortList(*again)->currentText(), "Phone app");
    EXPECT_EQ(BaudList(*again)->currentText(), "19200");
}

// The speed plays no part for the phone app: its list is greyed while the phone app is
// chosen, from the opening on, and usable again for COM1 or COM2.
TEST(SetupPhoneApp, TheBaudRateIsGreyedWhileThePhoneAppIsChosen)
{
    SetupFixture f({}, DialBytes("Phon", "2400", "ATM1DT"));
    SetupDialog* d = f.Open();
    EXPECT_FALSE(BaudList(*d)->isEnabled());
    EXPECT_EQ(BaudList(*d)->currentText(), "2400");

    PortList(*d)->setCurrentIndex(0);
    EXPECT_TRUE(BaudList(*d)->isEnabled());
    PortList(*d)->setCurrentIndex(2);
    EXPECT_FALSE(BaudList(*d)->isEnabled());
    PortList(*d)->setCurrentIndex(1);
    EXPECT_TRUE(BaudList(*d)->isEnabled());
}

// A stored port that selects nothing leaves the speed usable, as before.
TEST(SetupPhoneApp, NoPortSelectedLeavesTheBaudRateUsable)
{
    SetupFixture f({}, DialBytes("COM9", "2400", "ATM1DT"));
    SetupDialog* d = f.Open();
    EXPECT_EQ(PortList(*d)->currentIndex(), -1);
    EXPECT_TRUE(BaudList(*d)->isEnabled());
}

}  // namespace
}  // namespace telvara
