#pragma once

#include "data_store.h"
#include "message_csv.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace telvara {

// Which messages an export takes: all, or only those of one user, or of one date, or both.
// Both texts are as the files hold them (Windows-1252) and compare exactly.
struct ExportFilter {
    std::optional<std::string> forUser{};
    std::optional<std::string> date{};  // MM/DD/YYYY, as the entry dialog stamps it
};

struct ExportReading {
    std::vector<ExportedMessage> messages;  // in file order
    bool userListed = true;                 // false when forUser names no user in user.dat
};

// Reads user.dat and message.dat of the working directory, opened for reading only:
// the messages the filter takes, each with whether its user has read it (its id at or
// below the LastReadId of the user's last record). Every call checked: a missing file or
// a failed read stops the program with the system's code.
ExportReading ReadMessagesForExport(DataStore& store, const ExportFilter& filter);

// What the command line asks of an export.
struct ExportRequest {
    enum class Format { Csv, Pdf };
    Format format = Format::Csv;
    QString output;      // "-" for standard output; relative to the folder the program starts in
    QString dataFolder;  // empty: the working directory; it must exist
    std::optional<QString> forUser;
    std::optional<QString> date;
};

// Runs an export without a window and changes no data file, reading under the folder's
// shared lock; the exit status: 0, 2 for a name no user has, EBUSY when another desk held
// the lock all the while, or the system's code when the folder, a data file or the output
// cannot be used, each with a message on standard error. A PDF needs a QGuiApplication.
int RunExport(const ExportRequest& request);

// The one check of an export's output, shared by every export from the command line:
// true when the output names one of the folder's data files, which an export must never
// write over. Asked in the data folder.
bool IsDataFile(const QByteArray& output);
// Writes the whole output: to standard output for "-", else into the named file, created
// or emptied. 0, or the system's code.
int WriteOutput(const QByteArray& path, const QByteArray& bytes);

}  // namespace telvara
