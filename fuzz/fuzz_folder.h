#pragma once

// What the folder-shaped fuzz targets share: an input cut into the files of a data folder,
// written into a private working folder, and stops of the program turned into exceptions.
//
// An input is a run of pieces: one byte that names the file (its value modulo the number of
// names below), two bytes of length (little-endian), then that many bytes of the file (fewer
// when the input ends first). A file named twice holds the bytes of its last piece.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace telvara::fuzz {

// The names a piece can give, in the order of their selector values.
inline const std::vector<std::string> kFolderFiles = {
    "user.dat", "message.dat", "phone.dat", "dial.cfg", "msgid.dat", "renumber.jnl", "renumber.dat",
    "tempmess.dat", "tempuser.dat", "renumber.tmp", "dial.tmp",
};

// The files an input gives, by name.
std::map<std::string, std::vector<std::uint8_t>> CutIntoFiles(const std::uint8_t* data, std::size_t size);

// A new private folder, removed when the process exits: under $TELVARA_FUZZ_SCRATCH when
// set (scripts/fuzz.sh makes one per run and removes it afterwards, also after a crash),
// else in memory where there is a tmpfs (every start-up flushes files and the folder).
std::string ScratchFolder(const std::string& kind);

// Makes a private folder the working directory once, and empties it on every later call;
// then writes the files there.
void WriteFolder(const std::map<std::string, std::vector<std::uint8_t>>& files);

// Thrown in place of ending the process when the program stops on what it found.
struct Stopped {
    int code;
};

// Installs the stop reporter that throws Stopped, and clears what a stop leaves pending.
void CatchStops();
void ClearAfterStop();

}  // namespace telvara::fuzz
