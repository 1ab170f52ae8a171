#pragma once

#include "io_error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telvara {

// Whether a file name is one that Telvara gives a file of a data folder: a data file, a
// scratch file, a journal, the lock, a kept partial record (NAME.tail, NAME.tail.N) or a
// journal set aside (renumber.jnl.set-aside, renumber.jnl.set-aside.N). Case is ignored,
// as a shared folder on a Windows server ignores it.
bool IsFolderFileName(std::string_view name);

// The file an export writes, checked and opened before the export reads anything, and
// written through its own descriptor only: every export (messages, the phone book) opens
// its output with OpenExportOutput and writes nothing any other way.
//
// The bytes go into a new scratch file beside the output (created exclusively, never
// through a link), which Finish flushes and renames over the output's name: a failed export
// leaves no half file, and a link put under the name meanwhile is replaced, never followed.
// "-" is standard output, written directly.
class ExportOutput {
public:
    ExportOutput(const ExportOutput&) = delete;
    ExportOutput& operator=(const ExportOutput&) = delete;
    ExportOutput(ExportOutput&& other) noexcept;
    ExportOutput& operator=(ExportOutput&&) = delete;
    // Removes the scratch file unless Finish put it in place.
    ~ExportOutput();

    // 0 when the output is open; otherwise the export's exit status (2 for an output that is
    // refused, the system's code for one that cannot be made), with Problem() saying why.
    int Status() const { return status_; }
    const std::string& Problem() const { return problem_; }

    // All the bytes, in order; 0 or the system's code.
    int Write(std::span<const std::uint8_t> bytes);
    // Flushes the scratch file and renames it over the output; 0 or the system's code.
    int Finish();
    // Removes the scratch file now, as the export is given up (a stop is about to end the
    // process, which runs no destructor).
    void Abandon();

private:
    friend ExportOutput OpenExportOutput(const std::string& path);
    friend ExportOutput StartExport(const std::string& path, const std::string& dataFolder);

    ExportOutput() = default;
    void Refuse(int status, std::string problem);

    int status_ = 0;
    std::string problem_;
    int fd_ = -1;
    int folderFd_ = -1;         // the output's folder
    std::string name_;          // the output's name in it
    std::string scratchName_;   // empty for standard output, and once renamed
};

// Opens the output of an export that works on the data folder in the working directory.
// `path` is "-" or the output's path (relative ones from the working directory). Refused
// with status 2: a name Telvara gives the files of a data folder, in any folder (another
// office's message.dat is as precious as this one's); a symbolic link; anything but a
// regular file or a missing one (a folder is EISDIR); the same file as a file of the data
// folder, also under another name (a hard link), and standard output when it is one.
ExportOutput OpenExportOutput(const std::string& path);

// How every export begins: the output named from the directory the program was started
// in, then the data folder entered when one is named (an export never makes one), then the
// output opened on OpenExportOutput's terms. On a failure Problem() is the whole sentence
// to show after the program's name, and Status() the exit status: the system's code when
// the data folder cannot be entered.
ExportOutput StartExport(const std::string& path, const std::string& dataFolder);

// While it lives, a stop of the program (a data file missing, a read that fails) first
// removes the output's scratch file, then reports as before: the process ends without
// running the output's destructor.
class AbandonedOnStop {
public:
    explicit AbandonedOnStop(ExportOutput& output);
    ~AbandonedOnStop();
    AbandonedOnStop(const AbandonedOnStop&) = delete;
    AbandonedOnStop& operator=(const AbandonedOnStop&) = delete;

private:
    StopReporter previous_;
};

}  // namespace telvara
