#pragma once

#include "data_store.h"
#include "file_name.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telvara {

// Which messages an export takes: all, or only those of one user, or of one date, or both.
// Both texts are as the files hold them (Windows-1252) and compare exactly.
struct ExportFilter {
    std::optional<std::string> forUser{};
    std::optional<std::string> date{};  // MM/DD/YYYY, as the entry dialog stamps it
};

// A partial last record that a reading left out.
struct LeftOut {
    std::string fileName;
    std::size_t bytes = 0;
};

struct ExportReading {
    bool userListed = true;          // false when forUser names no user in user.dat
    std::vector<LeftOut> partial;    // user.dat's and message.dat's, as found
};

// Called for each message an export takes, in file order: the record's bytes as stored
// (valid during the call only) and whether its user has read it.
using ExportVisit = std::function<void(std::span<const std::uint8_t> record, bool read)>;

// Reads user.dat and message.dat of the working directory, opened for reading only, and
// visits the messages the filter takes, each with whether its user has read it (its id at
// or below the LastReadId of the user's last record). The whole records only: a partial
// last record (a write cut short, which a desk's start would cut off) is left out and
// noted. Every call checked: a missing file or a failed read stops the program with the
// system's code. Nothing is visited when forUser names no user.
ExportReading ReadMessagesForExport(DataStore& store, const ExportFilter& filter, const ExportVisit& visit);

// What the command line asks of an export.
struct ExportRequest {
    enum class Format { Csv, Pdf };
    Format format = Format::Csv;
    FileName output;      // "-" for standard output; relative to the folder the program starts in
    FileName dataFolder;  // empty: the working directory; it must exist
    std::optional<QString> forUser;
    std::optional<QString> date;
};

// The export's exit status when a renumbering of the messages was stopped halfway and no
// desk has finished it yet: the files are in two numberings, and nothing is exported.
inline constexpr int kExitRenumberingUnfinished = 3;

// Runs an export without a window and changes no file of the data folder, reading under
// the folder's shared lock. The output is opened before anything is read (OpenExportOutput)
// and put in place whole at the end. The exit status: 0; 2 for a name no user has or an
// output that is refused; kExitRenumberingUnfinished; EBUSY when another desk held the lock
// all the while; or the system's code when the folder, a data file or the output cannot be
// used, each with a message on standard error. A PDF needs a QGuiApplication.
int RunExport(const ExportRequest& request);

}  // namespace telvara
