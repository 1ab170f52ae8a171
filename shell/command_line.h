#pragma once

#include "file_name.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace telvara {

// What the command line asks for. Parsing touches nothing: no window, no file, no folder.
struct CommandLine {
    enum class Action {
        Run,          // start on the data folder (empty: the working directory)
        ShowHelp,     // print `output` to standard output, exit 0
        ShowVersion,  // print `output` to standard output, exit 0
        Refuse,       // print `output` to standard error, exit kExitBadCommandLine
        ExportCsv,    // write the messages as CSV to `exportFile` ("-": standard output)
        PrintPdf,     // write the messages' slips as a PDF to `exportFile`
        ImportPhoneBook,  // add the contacts of `exportFile` ("-": standard input) to the phone book
        ExportPhoneBook,  // write the phone book to `exportFile` ("-": standard output)
        Forward,          // pass message `forwardId` on to `forwardTo`, with `forwardNote`
    };
    Action action = Action::Run;
    FileName dataFolder;
    QString output;
    // Whose desk this is for this run (--desk); checked against user.dat once the data
    // folder is entered.
    std::optional<QString> deskUser;
    FileName exportFile;
    std::optional<QString> exportFor;   // only this user's messages
    std::optional<QString> exportDate;  // only the messages of this date, MM/DD/YYYY
    // The phone book's export: as CSV rather than vCard, and which vCard version.
    bool phoneBookCsv = false;
    bool vcard3 = false;
    std::int16_t forwardId = 0;
    QString forwardTo;
    QString forwardNote;
};

inline constexpr int kExitAlreadyRunning = 1;
inline constexpr int kExitBadCommandLine = 2;
// No window system could be reached: Telvara needs a desktop session.
inline constexpr int kExitNoDisplay = 3;

// The name the desktop knows the program by: its window class, its settings file, what a
// screen reader calls it.
inline constexpr const char* kProgramName = "Telvara";

// `arguments` starts with the program's name, as argv does; each is the bytes the system
// gave, and the names of files and folders are kept as those bytes. The usage text names
// the program as the running QCoreApplication's first argument.
CommandLine ParseCommandLineBytes(const QList<QByteArray>& arguments);
// The same for arguments that are text, in the locale's encoding.
CommandLine ParseCommandLine(const QStringList& arguments);
// argv as bytes.
QList<QByteArray> ArgumentBytes(int argc, char* argv[]);

// What standard error says when --desk names a user that user.dat does not list.
QString DeskUserRefusal(const QString& name);

// $XDG_DATA_HOME/telvara, or ~/.local/share/telvara when XDG_DATA_HOME is unset, empty or
// relative (as the XDG base directory rules say); empty when there is no home folder.
FileName UserDataFolder();

// Creates the folder when it is missing and makes it the working directory, so that the
// data files and the lock are found there. 0, or the system's errno with `error` set.
int EnterDataFolder(const FileName& folder, QString* error);

}  // namespace telvara
