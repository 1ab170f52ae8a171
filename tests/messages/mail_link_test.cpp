// The mailto: link of Send by E-mail: built from UTF-8 texts, percent-encoded so that what
// a mail program decodes is the text whole, and the message's subject and body.

#include "case_name.h"
#include "mail_link.h"
#include "message_entry_test_support.h"

#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace telvara {
namespace {

// The texts are UTF-8, and link is the exact expected result, written out by hand.
struct LinkCase {
    const char* name;
    std::string address;
    std::string subject;
    std::string body;
    std::string link;
};

// GoogleTest finds this through the type's namespace, so it must stay beside the struct; without
// it a failing case would be printed as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class MailtoLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(MailtoLinks, AreEncodedAsTheRfcSays)
{
    const LinkCase& c = GetParam();
    EXPECT_EQ(MailtoLink(c.address, c.subject, c.body), c.link);
}

// What a mail program reads from the link: the address and the two fields decoded, line
// breaks as CR LF.
TEST_P(MailtoLinks, DecodeToTheTextsWhole)
{
    const LinkCase& c = GetParam();
    const std::string link = MailtoLink(c.address, c.subject, c.body);
    // Only 0x21 to 0x7E may appear, so a blank, a line break or a raw UTF-8 byte left in the link
    // stops the test here.
    for (const char ch : link) {
        ASSERT_TRUE(static_cast<unsigned char>(ch) > 0x20 && static_cast<unsigned char>(ch) < 0x7F) << link;
    }
    // Strict mode makes a badly encoded link invalid, where Qt's default mode would try to repair
    // it and hide the mistake.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << link;
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(QUrl::FullyDecoded).toStdString(), c.address);
    const QUrlQuery query(url);
    // An & left bare in a text would split it into a further item: "Q&A? #1" would end the subject
    // at Q. The count catches that before the values are compared.
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).toStdString(), c.subject);
    std::string body = c.body;
    // Every line break comes as CR LF.
    std::string expected;
    // A CR LF pair is taken as one break by stepping over its second byte, otherwise "one\r\ntwo"
    // would get two. A lone CR or LF becomes a pair as well, so "one\ntwo\rthree" is expected as
    // "one\r\ntwo\r\nthree".
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            expected += "\r\n";
            ++i;
        } else if (body[i] == '\r' || body[i] == '\n') {
            expected += "\r\n";
        } else {
            expected += body[i];
        }
    }
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).toStdString(), expected);
}

// A plus sign is expected as %2B everywhere, since some programs decode a bare + as a blank. With
// an empty body the field still stands in the link, as "&body=", so that the decoding test finds
// two items in each case.
INSTANTIATE_TEST_SUITE_P(
    Texts, MailtoLinks,
    ::testing::Values(
        LinkCase{"Plain", "ann@example.com", "Hi", "Call back", "mailto:ann@example.com?subject=Hi&body=Call%20back"},
        LinkCase{"NoAddress", "", "Hi", "x", "mailto:?subject=Hi&body=x"},
        LinkCase{"PlusInTheAddress", "ann+calls@example.com", "a", "b", "mailto:ann%2Bcalls@example.com?subject=a&body=b"},
        LinkCase{"QueryAndFragmentMarks", "bo@x.org", "Q&A? #1", "100% & more?=#",
                 "mailto:bo@x.org?subject=Q%26A%3F%20%231&body=100%25%20%26%20more%3F%3D%23"},
        LinkCase{"PlusIsNotABlank", "", "1+1", "a+b", "mailto:?subject=1%2B1&body=a%2Bb"},
        LinkCase{"CrLfKept", "", "s", "one\r\ntwo", "mailto:?subject=s&body=one%0D%0Atwo"},
        LinkCase{"LoneLineFeedBecomesCrLf", "", "s", "one\ntwo\rthree", "mailto:?subject=s&body=one%0D%0Atwo%0D%0Athree"},
        LinkCase{"LettersBeyondAscii", "", "Caf\xC3\xA9 \xE2\x82\xAC", "J\xC3\xBCrgen",
                 "mailto:?subject=Caf%C3%A9%20%E2%82%AC&body=J%C3%BCrgen"},
        LinkCase{"SlashesAndSemicolons", "", "a/b;c", "<x>\"y\"",
                 "mailto:?subject=a%2Fb%3Bc&body=%3Cx%3E%22y%22"},
        LinkCase{"UnreservedStayAsTheyAre", "", "A-z_0.9~", "", "mailto:?subject=A-z_0.9~&body="}),
    test::CaseName());

// A record with odd texts, as Windows-1252 bytes.
MessageRecord OddMessage()
{
    // In Windows-1252 the byte E9 is an accented e and 80 is the euro sign. Neither byte is valid
    // UTF-8 where it stands here, so a text passed on without conversion would show up in the
    // comparisons.
    test::ExpectedMessage m;
    m.forUser = "Ann";
    m.callerName = "Ren\xE9\x65 & Co #1";
    m.phone = "+1 555 0100";
    m.text = "50% off?\r\nCall \x80 5 & ask for #2";
    m.postedBy = "Kim";
    m.pleaseCall = 1;
    m.urgent = 1;
    m.willCallAgain = 2;  // not 1: not ticked
    m.time = "9:05 AM";
    m.date = "03/07/2026";
    m.messageId = 7;
    MessageRecord record;
    const test::Bytes bytes = m.Record();
    std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
    return record;
}

// The expected texts are UTF-8: E9 has become C3 A9 and 80 has become E2 82 AC. The literal is
// split before the plain e, which would otherwise be read as part of the hex escape. Of the three
// marks set in the record only the two with the value 1 are named in the body.
TEST(MailOfAMessage, NamesTheCallerInTheSubjectAndEverythingInTheBody)
{
    const MessageRecord message = OddMessage();
    EXPECT_EQ(MailSubjectFor(message), "Phone message from Ren\xC3\xA9" "e & Co #1");
    EXPECT_EQ(MailBodyFor(message), "Phone message for Ann\r\n"
                                    "From: Ren\xC3\xA9" "e & Co #1\r\n"
                                    "Number: +1 555 0100\r\n"
                                    "Please Call, URGENT!\r\n"
                                    "\r\n"
                                    "50% off?\r\nCall \xE2\x82\xAC 5 & ask for #2\r\n"
                                    "\r\n"
                                    "Taken by Kim at 9:05 AM on 03/07/2026\r\n");
}

TEST(MailOfAMessage, SubjectIsOneLineAndWithoutACallerSaysSo)
{
    MessageRecord message = OddMessage();
    // CR and LF are each replaced by a blank, which gives the two blanks after Sam. A subject is
    // one header line, so a break kept in it could make the rest look like another header.
    message.SetCallerName("Sam\r\nBcc: x@y");
    EXPECT_EQ(MailSubjectFor(message), "Phone message from Sam  Bcc: x@y");
    // With no caller the word "from" goes too, so the subject does not end in the air.
    message.SetCallerName("");
    EXPECT_EQ(MailSubjectFor(message), "Phone message");
}

// The whole message goes through the link and comes out of it as the body built.
TEST(MailOfAMessage, ArrivesWholeThroughTheLink)
{
    // Runs the record's texts, converted from Windows-1252, through the encoding and back. The
    // body's breaks are already CR LF, so it must come back unchanged, without the normalising the
    // cases above need.
    const MessageRecord message = OddMessage();
    const QUrl url = QUrl::fromEncoded(
        QByteArray::fromStdString(MailtoLink("ann@example.com", MailSubjectFor(message), MailBodyFor(message))),
        QUrl::StrictMode);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).toStdString(), MailBodyFor(message));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).toStdString(),
              MailSubjectFor(message));
}

struct AddressCase {
    const char* name;
    std::string address;
    bool taken;
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class TypedAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TypedAddresses, AreTakenOnlyWhenOneAddress)
{
    EXPECT_EQ(IsMailAddress(GetParam().address), GetParam().taken);
}

// Taken means one @ with something on both sides. A blank, a comma between two addresses or angle
// brackets round one are refused, so a list or a "name <address>" form does not pass as a single
// address.
INSTANTIATE_TEST_SUITE_P(Addresses, TypedAddresses,
                         ::testing::Values(AddressCase{"Plain", "ann@example.com", true},
                                           AddressCase{"Plus", "ann+x@example.com", true},
                                           AddressCase{"NoAt", "ann.example.com", false},
                                           AddressCase{"TwoAts", "a@b@c", false},
                                           AddressCase{"NothingBefore", "@example.com", false},
                                           AddressCase{"NothingAfter", "ann@", false},
                                           AddressCase{"Blank", "ann @example.com", false},
                                           AddressCase{"TwoAddresses", "a@b.c,d@e.f", false},
                                           AddressCase{"AngleBrackets", "<a@b.c>", false}),
                         test::CaseName());

TEST(KeptAddresses, AreKeptPerUserInTheDesksSettingsAndForgottenWhenEmptied)
{
    // QSettings reads a slash in a key as a step into a group, so a user name with one is tried
    // here. It must come back whole and must not be mixed up with the user Ann, who has no
    // address.
    KeepMailAddress("Ann/Sales", "ann@example.com");
    KeepMailAddress("Ben", "ben@example.com");
    EXPECT_EQ(KeptMailAddress("Ann/Sales"), "ann@example.com");
    EXPECT_EQ(KeptMailAddress("Ann"), "");
    EXPECT_EQ(KeptMailAddress("Ben"), "ben@example.com");
    KeepMailAddress("Ben", "");
    EXPECT_EQ(KeptMailAddress("Ben"), "");
    // The settings file of the login, never a file of the data folder.
    EXPECT_TRUE(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // Settings outlast the test, so the last address is taken out again; Ben's is already gone.
    KeepMailAddress("Ann/Sales", "");
}

}  // namespace
}  // namespace telvara
