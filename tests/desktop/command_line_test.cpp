/*
 * Checks how a command line becomes one action with its settings, how the per-user data folder
 * follows from the environment, and what happens when a data folder is entered. The parsing tests
 * are tables: a row's arguments go behind a program name into ParseCommandLine, and the returned
 * CommandLine is compared with the row's other fields. Environment variables and the working
 * directory belong to the whole process, so a test that changes one affects whatever runs after
 * it. ScopedVariable therefore restores the environment, while the folder tests measure their
 * paths from the directory noted in their fixture.
 */
#include "command_line.h"
#include "temp_folder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace telvara::test {
namespace {

using Action = CommandLine::Action;

struct ParseCase {
    const char* name;
    QStringList arguments;  // after the program's name
    Action action;
    // Empty in every row whose action is not Run, even where the arguments do name a folder.
    QString dataFolder;
    const char* outputHas;  // a part of what is printed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class Parsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, GivesTheActionTheFolderAndTheText)
{
    const ParseCase& c = GetParam();
    // The parser expects the program's name as the first element, as in argv, so it is put in
    // front of the row's arguments.
    const CommandLine line = ParseCommandLine(QStringList{"telvara"} + c.arguments);
    EXPECT_EQ(line.action, c.action);
    // Compared for help, version and refusals too: "--data-folder x --help" must give ShowHelp and
    // leave the folder empty.
    EXPECT_EQ(line.dataFolder, c.dataFolder);
    // Only a part is looked for, so the wording around it can change without touching the table.
    EXPECT_TRUE(line.output.contains(QString::fromUtf8(c.outputHas))) << line.output.toStdString();
    if (c.action == Action::Refuse) {
        EXPECT_TRUE(line.output.contains("Usage:")) << "a refusal shows the usage";
    }
}

// The rows also fix what wins when options meet: of two data folders the last counts (a, then b,
// gives b), help beats a folder, and an unknown option beats help. The lambda turns each row's
// name into the test's name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parsing,
    ::testing::Values(
        ParseCase{"no_options_works_here", {}, Action::Run, {}, ""},
        ParseCase{"data_folder", {"--data-folder", "/srv/messages"}, Action::Run, "/srv/messages", ""},
        ParseCase{"data_folder_with_equals", {"--data-folder=office"}, Action::Run, "office", ""},
        ParseCase{"last_data_folder_counts", {"--data-folder", "a", "--data-folder", "b"}, Action::Run, "b", ""},
        ParseCase{"help", {"--help"}, Action::ShowHelp, {}, "--user-data-folder"},
        ParseCase{"short_help", {"-h"}, Action::ShowHelp, {}, "--data-folder <folder>"},
        ParseCase{"help_wins_over_a_folder", {"--data-folder", "x", "--help"}, Action::ShowHelp, {}, "Usage:"},
        ParseCase{"version", {"--version"}, Action::ShowVersion, {}, "Telvara 2.1\n"},
        ParseCase{"unknown_long_option", {"--bogus"}, Action::Refuse, {}, "Unknown option 'bogus'."},
        ParseCase{"unknown_short_option", {"-q"}, Action::Refuse, {}, "Unknown option 'q'."},
        ParseCase{"unknown_option_beside_help", {"--help", "--bogus"}, Action::Refuse, {}, "Unknown option"},
        ParseCase{"argument", {"messages"}, Action::Refuse, {}, "Telvara takes no arguments: 'messages'"},
        ParseCase{"missing_folder", {"--data-folder"}, Action::Refuse, {}, "Missing value after '--data-folder'."},
        ParseCase{"empty_folder", {"--data-folder="}, Action::Refuse, {}, "empty"},
        ParseCase{"both_folders", {"--data-folder", "a", "--user-data-folder"}, Action::Refuse, {}, "not both"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PhoneBookCase {
    const char* name;
    QStringList arguments;
    Action action;
    // Expected only of an export: importing contacts.csv still leaves it false. A refusal's row
    // carries false here and in vcard3, but neither is compared.
    bool csv;
    bool vcard3;
    const char* refusalHas;  // for a refusal, a part of what it says
};

void PrintTo(const PhoneBookCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhoneBookOptions : public ::testing::TestWithParam<PhoneBookCase> {};

// The phone book's import and export: the file, the export's format from --format or the
// file's ending, the vCard version, and the combinations that make no sense refused.
TEST_P(PhoneBookOptions, GiveTheCommandItsFileAndFormat)
{
    const PhoneBookCase& c = GetParam();
    const CommandLine line = ParseCommandLine(QStringList{"telvara"} + c.arguments);
    // Stops here on a wrong action, since the fields below mean something only for the expected
    // one; the parser's output then tells why.
    ASSERT_EQ(line.action, c.action) << line.output.toStdString();
    if (c.action == Action::Refuse) {
        EXPECT_TRUE(line.output.contains(QString::fromUtf8(c.refusalHas))) << line.output.toStdString();
        // A refused line has no file or format worth comparing.
        return;
    }
    // The same field carries the file of an import and of an export. The file is read from the
    // second argument, so an accepted row must give it there, as a separate argument and not after
    // an equals sign.
    EXPECT_EQ(line.exportFile, c.arguments.at(1));
    EXPECT_EQ(line.phoneBookCsv, c.csv);
    EXPECT_EQ(line.vcard3, c.vcard3);
}

// The format comes from --format first and then from the file's ending, whatever its case:
// book.VCF is vCard, book.vcf with "--format csv" is CSV, and book.txt alone is refused. Standard
// output has no ending and falls back to vCard.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneBookOptions,
    ::testing::Values(
        PhoneBookCase{"import", {"--import-phone-book", "contacts.csv"}, Action::ImportPhoneBook, false, false, ""},
        PhoneBookCase{"import_standard_input", {"--import-phone-book", "-"}, Action::ImportPhoneBook, false, false, ""},
        PhoneBookCase{"export_vcf", {"--export-phone-book", "book.VCF"}, Action::ExportPhoneBook, false, false, ""},
        PhoneBookCase{"export_csv", {"--export-phone-book", "book.csv"}, Action::ExportPhoneBook, true, false, ""},
        PhoneBookCase{"export_vcard_3", {"--export-phone-book", "old.vcf", "--vcard-version", "3.0"},
                      Action::ExportPhoneBook, false, true, ""},
        PhoneBookCase{"standard_output_is_vcard", {"--export-phone-book", "-"}, Action::ExportPhoneBook, false, false,
                      ""},
        PhoneBookCase{"format_wins_over_the_name", {"--export-phone-book", "book.vcf", "--format", "csv"},
                      Action::ExportPhoneBook, true, false, ""},
        PhoneBookCase{"no_format", {"--export-phone-book", "book.txt"}, Action::Refuse, false, false, "--format vcard"},
        PhoneBookCase{"unknown_format", {"--export-phone-book", "-", "--format", "xml"}, Action::Refuse, false, false,
                      "'xml' is neither vcard nor csv"},
        PhoneBookCase{"unknown_version", {"--export-phone-book", "-", "--vcard-version", "2.1"}, Action::Refuse,
                      false, false, "'2.1' is neither 4.0 nor 3.0"},
        PhoneBookCase{"version_with_csv", {"--export-phone-book", "b.csv", "--vcard-version", "3.0"}, Action::Refuse,
                      false, false, "not CSV"},
        PhoneBookCase{"format_without_export", {"--import-phone-book", "a.vcf", "--format", "csv"}, Action::Refuse,
                      false, false, "go with --export-phone-book"},
        PhoneBookCase{"import_and_export", {"--import-phone-book", "a.vcf", "--export-phone-book", "b.vcf"},
                      Action::Refuse, false, false, "not several"},
        PhoneBookCase{"import_and_message_export", {"--import-phone-book", "a.vcf", "--export-csv", "m.csv"},
                      Action::Refuse, false, false, "not several"},
        PhoneBookCase{"empty_file", {"--import-phone-book="}, Action::Refuse, false, false, "empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets or clears an environment variable for one test, and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // Copied into a string because the pointer from getenv may no longer be valid once setenv
        // or unsetenv has run.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // A null value removes the variable, which is a different state from setting it to an
        // empty text.
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    // An empty old_ means the variable did not exist before, so it is removed again rather than
    // left behind with an empty value.
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    // A copy would restore the variable a second time, possibly over a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

struct UserFolderCase {
    const char* name;
    const char* dataHome;  // XDG_DATA_HOME, nullptr: unset
    const char* home;      // HOME
    const char* folder;
};

void PrintTo(const UserFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

// Besides the table, a plain TEST below uses this name. The two do not clash, because the table's
// suite is registered with its prefix, as Environments/UserFolder.
class UserFolder : public ::testing::TestWithParam<UserFolderCase> {};

TEST(DeskOption, NamesTheDeskForThisRunBesideAFolderAndRefusesAnEmptyName)
{
    const CommandLine both = ParseCommandLine({"telvara", "--desk", "Ann Lee", "--data-folder", "office"});
    EXPECT_EQ(both.action, Action::Run);
    EXPECT_EQ(both.dataFolder, "office");
    EXPECT_EQ(both.deskUser, std::optional<QString>("Ann Lee"));
    // Without the option there is no value at all, which callers can tell from a given name; an
    // empty name is refused instead of counting as not given.
    EXPECT_EQ(ParseCommandLine({"telvara"}).deskUser, std::nullopt);
    const CommandLine empty = ParseCommandLine({"telvara", "--desk="});
    EXPECT_EQ(empty.action, Action::Refuse);
    EXPECT_TRUE(empty.output.contains("The desk's user name is empty.")) << empty.output.toStdString();
}

TEST_P(UserFolder, FollowsTheBaseDirectoryRules)
{
    const UserFolderCase& c = GetParam();
    // Both guards need a name: an unnamed temporary would put the old value back before the folder
    // is asked for.
    const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.folder);
    // The option must lead to the same folder as the direct call, under the same environment.
    const CommandLine line = ParseCommandLine({"telvara", "--user-data-folder"});
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.dataFolder, c.folder);
}

// XDG_DATA_HOME counts only when it is an absolute path. With "/data/ann" the folder is
// /data/ann/telvara; unset, empty or the relative "data" all give .local/share/telvara under HOME.
INSTANTIATE_TEST_SUITE_P(
    Environments, UserFolder,
    ::testing::Values(UserFolderCase{"data_home_set", "/data/ann", "/home/ann", "/data/ann/telvara"},
                      UserFolderCase{"data_home_unset", nullptr, "/home/ann", "/home/ann/.local/share/telvara"},
                      UserFolderCase{"data_home_empty", "", "/home/ann", "/home/ann/.local/share/telvara"},
                      UserFolderCase{"data_home_relative", "data", "/home/ann", "/home/ann/.local/share/telvara"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserFolder, NeverTheHomeFolderItself)
{
    const ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
    const ScopedVariable home("HOME", "/home/ann");
    EXPECT_NE(UserDataFolder(), "/home/ann");
    // The closing slash matters: it demands a folder below the home, where a bare prefix would
    // also accept /home/annex.
    EXPECT_TRUE(UserDataFolder().Bytes().startsWith("/home/ann/"));
}

class EnteringTheFolder : public ::testing::Test {
protected:
    TempFolder scratch;
    // Members are initialised in the order declared, so this is the working directory as it stands
    // once scratch exists.
    std::filesystem::path start = std::filesystem::current_path();
    QString error;
};

TEST_F(EnteringTheFolder, CreatesAMissingFolderWithItsParentsAndWorksThere)
{
    // A relative folder with two missing levels and a space in its name; the next test gives an
    // absolute one.
    ASSERT_EQ(EnterDataFolder("office/phone messages", &error), 0) << error.toStdString();
    EXPECT_EQ(std::filesystem::current_path(), start / "office/phone messages");
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(EnteringTheFolder, UsesAnExistingFolderAndLeavesItsFilesAlone)
{
    std::filesystem::create_directory("shared");
    // The temporary stream closes at the end of the statement, so the three bytes are on disk
    // before the folder is entered.
    std::ofstream("shared/user.dat") << "Ann";
    ASSERT_EQ(EnterDataFolder((start / "shared").c_str(), &error), 0);
    EXPECT_EQ(std::filesystem::current_path(), start / "shared");
    // The bare name is found only because the working directory has moved; a size of 3 shows that
    // "Ann" was not truncated.
    EXPECT_EQ(std::filesystem::file_size("user.dat"), 3u);
}

TEST_F(EnteringTheFolder, AFileInTheWayGivesTheSystemsCodeAndAMessage)
{
    std::ofstream("plain") << "x";
    // The file stands once as the folder itself and once as its parent; both must give ENOTDIR and
    // name the folder as it was typed.
    for (const char* folder : {"plain", "plain/messages"}) {
        error.clear();
        EXPECT_EQ(EnterDataFolder(folder, &error), ENOTDIR) << folder;
        EXPECT_EQ(error, QStringLiteral("telvara: cannot use the data folder %1: Not a directory\n").arg(folder));
        // The second round depends on this too, as its relative path is resolved from the same
        // directory.
        EXPECT_EQ(std::filesystem::current_path(), start) << "stays where it was";
    }
}

}  // namespace
}  // namespace telvara::test
