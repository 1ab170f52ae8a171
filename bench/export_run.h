#pragma once

#include <filesystem>

namespace telvara::bench {

// `telvara --export-csv` timed as a person runs it: the program's own binary started as a
// process in the data folder, from its start to its end, beside a reference process of
// this image that writes the same bytes the tight way (both files read in 64 KiB chunks,
// names found in a hash table, the rows written straight into one buffer, then one write,
// one flush and the rename, as the export puts its file in place). Both processes load
// the same libraries; the reference makes no application object.

// The reference's role, when argv[1] names it: runs it and returns its status.
bool IsExportRole(int argc, char* argv[]);
int RunExportRole(int argc, char* argv[]);

// Runs the program (`telvara` beside this benchmark) and the reference in turn, one run
// of each first, checks that they wrote the same bytes, and prints the row.
void PrintExportRow(const std::filesystem::path& dataFolder, int repetitions);

}  // namespace telvara::bench
