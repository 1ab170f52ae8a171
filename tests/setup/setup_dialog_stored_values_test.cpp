#include "setup_test_support.h"

#include "cp1252.h"
#include "modal_answer.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace telvara {
namespace {

using test::Bytes;
using test::Click;
using test::Concat;
using test::ControlOf;
using test::DialBytes;
using test::Lines;
using test::ModalAnswers;
using test::SetupFixture;
using test::Settle;
using test::UserBytes;

QLineEdit* PrefixEdit(const SetupDialog& d) { return ControlOf<QLineEdit>(d, SetupDialog::kIdDialPrefix); }

// The dial string's box, with the cursor at its end as after a click behind the text.
QLineEdit* PrefixEditAtEnd(const SetupDialog& d)
{
    QLineEdit* edit = PrefixEdit(d);
    edit->setFocus();
    edit->end(false);
    return edit;
}

struct PrefixCase {
    const char* name;
    std::string prefix;
};

void PrintTo(const PrefixCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredDialPrefix : public ::testing::TestWithParam<PrefixCase> {};

// dial.cfg written by another tool may hold what no one can type: OK writes it back as it was.
TEST_P(StoredDialPrefix, IsShownAndWrittenBackByOkUnchanged)
{
    const Bytes dial = DialBytes("COM2", "9600", GetParam().prefix);
    SetupFixture f(UserBytes("Ann", 4), dial);
    SetupDialog* d = f.Open();
    EXPECT_EQ(PrefixEdit(*d)->text(), ui::FromCp1252(GetParam().prefix));

    Click(*d, SetupDialog::kIdOk);
    Settle();

    EXPECT_TRUE(f.dialog.isNull());
    EXPECT_EQ(f.Dial(), dial);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, StoredDialPrefix,
    ::testing::Values(PrefixCase{"Tab", "AT\tDT"}, PrefixCase{"Escape", "\x1B" "ATDT"},
                      PrefixCase{"UndefinedByte", "ATD\x81T"}, PrefixCase{"EveryUndefinedByte", "\x81\x8D\x8F\x90\x9D"},
                      PrefixCase{"NoBreakSpace", "AT\xA0" "DT"}, PrefixCase{"Delete", "ATDT\x7F"},
                      // The field holds one more than the box takes.
                      PrefixCase{"FifteenCharacters", "ATX4M0L3DT9,,W1"},
                      PrefixCase{"FifteenWithTabAndEscape", "ATX4\tM0L3\x1B" "DT9,W"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredDialPrefixTyping, CharactersTypedAfterATabAreStoredWithIt)
{
    SetupFixture f({}, DialBytes("COM1", "2400", "AT\tDT"));
    SetupDialog* d = f.Open();
    QLineEdit* edit = PrefixEditAtEnd(*d);
    QTest::keyClicks(edit, "9,");

    Click(*d, SetupDialog::kIdOk);
    Settle();

    EXPECT_EQ(f.Dial(), DialBytes("COM1", "2400", "AT\tDT9,"));
}

// Fifteen stored characters stay as long as the user adds nothing; once shortened, the
// dial string takes no more than the 14 the box allows.
TEST(StoredDialPrefixTyping, AStringLongerThanTheBoxTakesIsKeptButDoesNotGrow)
{
    SetupFixture f({}, DialBytes("COM1", "2400", "ATX4M0L3DT9,,W1"));
    SetupDialog* d = f.Open();
    QLineEdit* edit = PrefixEditAtEnd(*d);

    QTest::keyClicks(edit, "2");
    EXPECT_EQ(edit->text(), "ATX4M0L3DT9,,W1");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "23");
    EXPECT_EQ(edit->text(), "ATX4M0L3DT9,,W");

    Click(*d, SetupDialog::kIdOk);
    Settle();

    EXPECT_EQ(f.Dial(), DialBytes("COM1", "2400", "ATX4M0L3DT9,,W"));
}

// One blank is how a removed user is marked: such a name is stored as typed, and like every
// removed user it is not listed.
TEST(SetupDialogAddBlank, StoresANameOfOneBlankWithoutListingIt)
{
    const Bytes users = UserBytes("Ann", 5);
    SetupFixture f(users, DialBytes("COM1", "2400", "ATM1DT"));
    SetupDialog* d = f.Open();

    ModalAnswers answers;
    answers.TypeInPrompt(" ");
    Click(*d, SetupDialog::kIdAdd);
    ASSERT_TRUE(answers.AllUsed());

    EXPECT_EQ(f.Users(), Concat({users, UserBytes(" ", 1)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), QStringList{"Ann"});

    // Two blanks are a name like any other.
    answers.TypeInPrompt("  ");
    Click(*d, SetupDialog::kIdAdd);
    EXPECT_EQ(f.Users(), Concat({users, UserBytes(" ", 1), UserBytes("  ", 1)}));
    EXPECT_EQ(Lines(*d, SetupDialog::kIdUsers), (QStringList{"Ann", "  "}));
}

}  // namespace
}  // namespace telvara
