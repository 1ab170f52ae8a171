#pragma once

#include "references.h"

#include <filesystem>
#include <string>

namespace telvara::bench {

// Start-up timed as a person sees it: a process of its own from its start to the main
// menu painted. The program's side does all the program does (the run guard, the mount
// check, the files opened under the folder's hold, the main menu, then the desk, its tray
// and its first count); the reference opens the same files and paints a bare window of
// the main menu's widgets.

// The role of a child process, when argv[1] names one: runs it and returns its status.
// Roles: --start-program, and --start-reference SHAPEFILE.
bool IsStartUpRole(int argc, char* argv[]);
int RunStartUpRole(int argc, char* argv[]);

// Copies the data folder's files into a folder of their own for each size of user.dat
// (the whole one and its first 1,024 records), starts the program and the reference in
// turn in each, and prints their times to first paint, the program's to its first count,
// and both processes' peak memory, with the spread of each.
void PrintStartUpTable(const std::filesystem::path& dataFolder, const WindowShape& mainMenu, int repetitions,
                       const char* self);

}  // namespace telvara::bench
