/*
 * Turns the program's arguments into one CommandLine value that says what to do, or why it is
 * refused. The arguments travel as raw bytes, widened to one character per byte for Qt's parser,
 * then narrowed again for file names or decoded for text. ParseCommandLineBytes applies its rules
 * in a fixed order and returns at the first one broken, so later steps can rely on what earlier
 * ones ruled out; the phone book and forward commands finish in helpers that receive the
 * half-filled result by value. Finding the user's own folder is part of parsing, but creating and
 * entering a folder is left to EnterDataFolder, which changes the whole process's working
 * directory.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace telvara {
namespace {

// The home folder as bytes: HOME when it is set and not empty, else the password database's entry
// for the real user id. Empty when neither gives one, which UserDataFolder passes on as an empty
// name.
QByteArray HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    // The entry points into storage that a later getpwuid call may overwrite, so the path is
    // copied into a QByteArray before returning.
    return entry != nullptr && entry->pw_dir != nullptr ? QByteArray(entry->pw_dir) : QByteArray();
}

// The parser is given each argument's bytes as Latin-1, one character per byte, so that no
// byte is lost on the way: option names are ASCII either way. A value that names a file is
// taken back as those bytes; one that is text is decoded in the locale's encoding.
QString AsParsed(const QByteArray& bytes)
{
    // Latin-1 maps bytes 00 to FF onto U+0000 to U+00FF one for one, so toLatin1 gives back
    // exactly what came in: C3 A9 becomes two characters here and C3 A9 again in NameOf.
    return QString::fromLatin1(bytes);
}

// Only for strings that came through AsParsed: a character above U+00FF has no Latin-1 byte and
// would be lost here.
FileName NameOf(const QString& parsed)
{
    return FileName::FromBytes(parsed.toLatin1());
}

// The counterpart for names and dates: in a UTF-8 locale the two parsed characters for C3 A9
// become the single letter é.
QString TextOf(const QString& parsed)
{
    return QString::fromLocal8Bit(parsed.toLatin1());
}

CommandLine Answer(CommandLine::Action action, const QString& output)
{
    CommandLine line;
    line.action = action;
    line.output = output;
    return line;
}

// The reason comes first, then a blank line and the usage text. The usage lists the options the
// parser holds at this moment, so this is called only after all of them are added.
CommandLine Refusal(const QString& reason, const QCommandLineParser& parser)
{
    return Answer(CommandLine::Action::Refuse, reason + QStringLiteral("\n\n") + parser.helpText());
}

// MM/DD/YYYY, two digits, two digits, four, naming a day of the calendar: the form of
// the date stamp a message carries.
bool IsStampedDate(const QString& text)
{
    // Both tests are needed. The pattern insists on the digit widths, so 3/7/2026 fails, while the
    // calendar check turns down 02/30/2026, which has the right shape. The pattern is static, so
    // it is compiled once.
    static const QRegularExpression form(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d$"));
    return form.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("MM/dd/yyyy")).isValid();
}

// --import-phone-book and --export-phone-book with their file; the export's format from
// --format, else from the file's ending (standard output: vCard), and its vCard version.
CommandLine PhoneBookCommand(CommandLine line, const QCommandLineParser& parser, const QCommandLineOption& command,
                             bool import, const QCommandLineOption& version, const QCommandLineOption& format)
{
    line.action = import ? CommandLine::Action::ImportPhoneBook : CommandLine::Action::ExportPhoneBook;
    line.exportFile = NameOf(parser.value(command));
    if (line.exportFile.isEmpty()) {
        return Refusal(QStringLiteral("The file's name is empty."), parser);
    }
    // An import needs no more than its file: the caller has already refused --format and
    // --vcard-version when there is no --export-phone-book.
    if (import) {
        return line;
    }
    // An explicit format wins over the file's ending, so book.txt with --format csv is written as
    // CSV. Case does not matter in the value.
    if (parser.isSet(format)) {
        const QString named = TextOf(parser.value(format)).toLower();
        if (named != QStringLiteral("vcard") && named != QStringLiteral("csv")) {
            return Refusal(
                QStringLiteral("The format '%1' is neither vcard nor csv.").arg(ShownText(parser.value(format).toLatin1())),
                parser);
        }
        // The ending is looked at only without --format, and on a lowercased copy, so Contacts.CSV
        // counts as CSV while exportFile keeps its own spelling. For "-", .vcf and .vcard the flag
        // stays false, meaning vCard; any other ending is refused rather than guessed at.
        line.phoneBookCsv = named == QStringLiteral("csv");
    } else if (const QByteArray file = line.exportFile.Bytes().toLower(); file.endsWith(".csv")) {
        line.phoneBookCsv = true;
    } else if (file != "-" && !file.endsWith(".vcf") && !file.endsWith(".vcard")) {
        return Refusal(QStringLiteral("Name the phone book's file with .vcf or .csv at its end, or give "
                                      "--format vcard or --format csv."),
                       parser);
    }
    if (parser.isSet(version)) {
        const QString value = parser.value(version);
        if (value != QStringLiteral("3.0") && value != QStringLiteral("4.0")) {
            return Refusal(
                QStringLiteral("The vCard version '%1' is neither 4.0 nor 3.0.").arg(ShownText(value.toLatin1())), parser);
        }
        // This has to wait until the format is settled, since CSV can come from --format or from
        // the ending: book.csv with --vcard-version 4.0 is refused even though 4.0 is the default.
        if (line.phoneBookCsv) {
            return Refusal(QStringLiteral("--vcard-version goes with a vCard export, not CSV."), parser);
        }
        // Without --vcard-version the flag keeps its initial false, which stands for 4.0.
        line.vcard3 = value == QStringLiteral("3.0");
    }
    return line;
}

// --forward ID --to USER [--note TEXT]: an id a message can have, and a user's name.
CommandLine ForwardCommand(CommandLine line, const QCommandLineParser& parser, const QCommandLineOption& forward,
                           const QCommandLineOption& to, const QCommandLineOption& note,
                           const QCommandLineOption& exportFor, const QCommandLineOption& exportDate)
{
    if (parser.isSet(exportFor) || parser.isSet(exportDate)) {
        return Refusal(QStringLiteral("--for and --date go with --export-csv or --print-pdf."), parser);
    }
    bool number = false;
    const int id = parser.value(forward).toInt(&number);
    // toInt clears the flag for text that is not a decimal number or does not fit an int. The
    // bounds then admit 2 and 32767 but not 1 or 32768, which also guarantees that the cast to
    // int16_t below keeps the value.
    if (!number || id < 2 || id > 32767) {
        return Refusal(QStringLiteral("The message id '%1' is not a number from 2 to 32767.").arg(parser.value(forward)),
                       parser);
    }
    if (!parser.isSet(to) || parser.value(to).isEmpty()) {
        return Refusal(QStringLiteral("--forward needs --to and the name of the user the message goes to."), parser);
    }
    line.action = CommandLine::Action::Forward;
    line.forwardId = static_cast<std::int16_t>(id);
    line.forwardTo = parser.value(to);
    line.forwardNote = parser.value(note);
    return line;
}

}  // namespace

// argv[0] is kept, because QCommandLineParser takes the first entry as the program's name and
// skips it; without it the first real option would be ignored.
QList<QByteArray> ArgumentBytes(int argc, char* argv[])
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QByteArray(argv[i]);
    }
    return arguments;
}

// Encodes the text to bytes and joins the byte path, so both entry points obey the same rules.
CommandLine ParseCommandLine(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    for (const QString& argument : arguments) {
        bytes << QFile::encodeName(argument);
    }
    return ParseCommandLineBytes(bytes);
}

CommandLine ParseCommandLineBytes(const QList<QByteArray>& argumentBytes)
{
    QStringList arguments;
    for (const QByteArray& argument : argumentBytes) {
        arguments << AsParsed(argument);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Telvara, the office's telephone-message pad.\n"
                       "It works on the data files of the current folder unless an option names another."));
    // Help and version are ordinary options here, because parse() neither prints nor exits: the
    // outcome goes back to the caller as an action with its output.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption dataFolder(
        QStringLiteral("data-folder"),
        QStringLiteral("Work on the data files in <folder>, created when it is missing."),
        QStringLiteral("folder"));
    // No value name is given, so this one is a plain switch and takes no folder after it.
    const QCommandLineOption userDataFolder(
        QStringLiteral("user-data-folder"),
        QStringLiteral("Work on your own data folder, $XDG_DATA_HOME/telvara (by default "
                       "~/.local/share/telvara), created when it is missing."));
    const QCommandLineOption desk(
        QStringLiteral("desk"),
        QStringLiteral("For this run, this is <name>'s desk: the tray counts and notifies the messages "
                       "for that user of user.dat (the tray's menu chooses it for good)."),
        QStringLiteral("name"));
    parser.addOptions({help, version, dataFolder, userDataFolder, desk});
    const QCommandLineOption exportCsv(
        QStringLiteral("export-csv"),
        QStringLiteral("Write the messages to <file> as CSV (- for standard output), then exit."),
        QStringLiteral("file"));
    const QCommandLineOption printPdf(
        QStringLiteral("print-pdf"),
        QStringLiteral("Write the messages' slips to <file> as a PDF, two to a page, then exit."),
        QStringLiteral("file"));
    const QCommandLineOption exportFor(
        QStringLiteral("for"), QStringLiteral("Export only the messages for the user <name>."), QStringLiteral("name"));
    const QCommandLineOption exportDate(
        QStringLiteral("date"), QStringLiteral("Export only the messages dated <MM/DD/YYYY>."),
        QStringLiteral("MM/DD/YYYY"));
    parser.addOptions({exportCsv, printPdf, exportFor, exportDate});
    const QCommandLineOption importPhoneBook(
        QStringLiteral("import-phone-book"),
        QStringLiteral("Add the contacts of <file>, vCard or CSV (- for standard input), to the phone book, "
                       "print what was added, then exit."),
        QStringLiteral("file"));
    const QCommandLineOption exportPhoneBook(
        QStringLiteral("export-phone-book"),
        QStringLiteral("Write the phone book to <file>, as vCard for .vcf and as CSV for .csv (- for standard "
                       "output), then exit."),
        QStringLiteral("file"));
    const QCommandLineOption vcardVersion(
        QStringLiteral("vcard-version"),
        QStringLiteral("The phone book's export as vCard <version> 4.0 (the default) or 3.0."),
        QStringLiteral("version"));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("The phone book's export as <format> vcard or csv, whatever the file's name."),
        QStringLiteral("format"));
    parser.addOptions({importPhoneBook, exportPhoneBook, vcardVersion, format});
    const QCommandLineOption forward(
        QStringLiteral("forward"),
        QStringLiteral("Pass the message with the id <id> on to the user named by --to, as the reader's Forward "
                       "does, then exit."),
        QStringLiteral("id"));
    const QCommandLineOption forwardTo(
        QStringLiteral("to"), QStringLiteral("With --forward: the user <name> the message goes to."),
        QStringLiteral("name"));
    const QCommandLineOption forwardNote(
        QStringLiteral("note"), QStringLiteral("With --forward: a note of one line put before the message's text."),
        QStringLiteral("text"));
    parser.addOptions({forward, forwardTo, forwardNote});

    // Fails on an unknown option or a missing value. It comes before the help test, so --help next
    // to a misspelt option is refused, while --help next to options that merely conflict still
    // shows the help.
    if (!parser.parse(arguments)) {
        return Refusal(ShownText(parser.errorText().toLatin1()), parser);
    }
    if (parser.isSet(help)) {
        return Answer(CommandLine::Action::ShowHelp, parser.helpText());
    }
    if (parser.isSet(version)) {
        // The version macro must be a string literal, since it is joined to its neighbours at
        // compile time.
        return Answer(CommandLine::Action::ShowVersion, QStringLiteral("Telvara " TELVARA_VERSION "\n"));
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(QStringLiteral("Telvara takes no arguments: '%1' is not an option.")
                           .arg(ShownText(parser.positionalArguments().constFirst().toLatin1())),
                       parser);
    }
    if (parser.isSet(dataFolder) && parser.isSet(userDataFolder)) {
        return Refusal(QStringLiteral("Give either --data-folder or --user-data-folder, not both."), parser);
    }
    // The action starts as Run and stays so unless a command below replaces it. The desk and
    // folder are filled in before the commands branch off, so each command carries them too.
    CommandLine line;
    if (parser.isSet(desk)) {
        line.deskUser = TextOf(parser.value(desk));
        if (line.deskUser->isEmpty()) {
            return Refusal(QStringLiteral("The desk's user name is empty."), parser);
        }
    }
    if (parser.isSet(dataFolder)) {
        line.dataFolder = NameOf(parser.value(dataFolder));
        // An empty folder means the working directory to whoever reads the result, so an empty
        // value, as from --data-folder=, is refused instead of quietly using the current folder.
        if (line.dataFolder.isEmpty()) {
            return Refusal(QStringLiteral("The data folder's name is empty."), parser);
        }
    }
    if (parser.isSet(userDataFolder)) {
        line.dataFolder = UserDataFolder();
        if (line.dataFolder.isEmpty()) {
            return Refusal(QStringLiteral("There is no home folder to keep your data in: use --data-folder."),
                           parser);
        }
    }
    if (parser.isSet(exportCsv) && parser.isSet(printPdf)) {
        return Refusal(QStringLiteral("Give either --export-csv or --print-pdf, not both."), parser);
    }
    // Each command given adds one, so --export-csv with --forward makes 2 and is refused. From
    // here on at most one of the five is set, which the branches below depend on.
    const int commands = int(parser.isSet(exportCsv)) + int(parser.isSet(printPdf)) +
                         int(parser.isSet(importPhoneBook)) + int(parser.isSet(exportPhoneBook)) +
                         int(parser.isSet(forward));
    if (commands > 1) {
        return Refusal(QStringLiteral("Give one of --export-csv, --print-pdf, --import-phone-book, "
                                      "--export-phone-book and --forward, not several."),
                       parser);
    }
    if (!parser.isSet(forward) && (parser.isSet(forwardTo) || parser.isSet(forwardNote))) {
        return Refusal(QStringLiteral("--to and --note go with --forward."), parser);
    }
    if (parser.isSet(forward)) {
        return ForwardCommand(line, parser, forward, forwardTo, forwardNote, exportFor, exportDate);
    }
    if (!parser.isSet(exportPhoneBook) && (parser.isSet(vcardVersion) || parser.isSet(format))) {
        return Refusal(QStringLiteral("--vcard-version and --format go with --export-phone-book."), parser);
    }
    if (parser.isSet(importPhoneBook) || parser.isSet(exportPhoneBook)) {
        if (parser.isSet(exportFor) || parser.isSet(exportDate)) {
            return Refusal(QStringLiteral("--for and --date go with --export-csv or --print-pdf."), parser);
        }
        // Exactly one of the two is set at this point, so testing for the import decides both the
        // option whose value is read and the direction.
        return PhoneBookCommand(line, parser, parser.isSet(importPhoneBook) ? importPhoneBook : exportPhoneBook,
                                parser.isSet(importPhoneBook), vcardVersion, format);
    }
    if (parser.isSet(exportCsv) || parser.isSet(printPdf)) {
        line.action = parser.isSet(exportCsv) ? CommandLine::Action::ExportCsv : CommandLine::Action::PrintPdf;
        line.exportFile = NameOf(parser.value(parser.isSet(exportCsv) ? exportCsv : printPdf));
        if (line.exportFile.isEmpty()) {
            return Refusal(QStringLiteral("The output file's name is empty."), parser);
        }
    } else if (parser.isSet(exportFor) || parser.isSet(exportDate)) {
        // Reached when no command was given: a filter alone would otherwise start the program
        // normally and be ignored.
        return Refusal(QStringLiteral("--for and --date go with --export-csv or --print-pdf."), parser);
    }
    if (parser.isSet(exportFor)) {
        line.exportFor = TextOf(parser.value(exportFor));
    }
    if (parser.isSet(exportDate)) {
        line.exportDate = TextOf(parser.value(exportDate));
        // Checked after decoding, while the message goes back to the raw value to quote what was
        // typed.
        if (!IsStampedDate(*line.exportDate)) {
            return Refusal(QStringLiteral("The date '%1' is not a day written MM/DD/YYYY, such as 03/07/2026.")
                               .arg(ShownText(parser.value(exportDate).toLatin1())),
                           parser);
        }
    }
    return line;
}

// The name is already decoded text, not one character per byte, so it is turned into UTF-8 here;
// toLatin1 would lose letters outside Latin-1.
QString DeskUserRefusal(const QString& name)
{
    return QStringLiteral("telvara: there is no user named '%1' in user.dat: --desk takes a name that "
                          "Setup lists.\n")
        .arg(ShownText(name.toUtf8()));
}

FileName UserDataFolder()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Only an absolute path counts: /srv/data gives /srv/data/telvara, while a relative "data"
    // falls through to the home folder, so the result does not depend on where the program is
    // started.
    if (dataHome.startsWith('/')) {
        return FileName::FromBytes(dataHome + "/telvara");
    }
    const QByteArray home = HomeFolder();
    return home.isEmpty() ? FileName() : FileName::FromBytes(home + "/.local/share/telvara");
}

// On success the process's working directory has changed, and relative file names used afterwards
// resolve inside the folder. The error text is written only on failure, and a folder created here
// stays even if entering it fails.
int EnterDataFolder(const FileName& folder, QString* error)
{
    const std::filesystem::path path(folder.Bytes().toStdString());
    std::error_code failure;
    std::filesystem::create_directories(path, failure);
    // The second test of failure runs after is_directory, which may set it: a real error from that
    // call is kept, and "not a directory" is filled in only when the call worked and answered no.
    if (!failure && !std::filesystem::is_directory(path, failure) && !failure) {
        failure = std::make_error_code(std::errc::not_a_directory);
    }
    if (!failure && chdir(path.c_str()) != 0) {
        // errno is read straight after chdir, before another call can change it.
        failure = std::error_code(errno, std::generic_category());
    }
    if (failure) {
        *error = QStringLiteral("telvara: cannot use the data folder %1: %2\n")
                     .arg(folder.Shown(), QString::fromLocal8Bit(failure.message().c_str()));
        return failure.value();
    }
    return 0;
}

}  // namespace telvara
