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

// The bytes of a file of the working folder; empty when it is missing.
std::vector<std::uint8_t> FileBytes(const std::string& name);

// Whether the working folder holds a file of that name.
bool FileExists(const std::string& name);

// The bytes a file of the input begins with, up to its last whole record of `size` bytes,
// and the bytes of its partial last record.
std::vector<std::uint8_t> WholeRecords(const std::vector<std::uint8_t>& bytes, std::size_t size);
// Of the whole records of the data file (user.dat, message.dat or phone.dat), those that
// start-up keeps (sound), or those it sets aside as torn: a user record of zeros, a message
// for nobody with id 0, a phone entry without a sorting letter.
std::vector<std::uint8_t> SoundRecords(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> TornRecords(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> PartialRecord(const std::vector<std::uint8_t>& bytes, std::size_t size);

// FNV-1a of 64 bits over 64-bit little-endian words, the bytes short of a last word one by
// one: the digest and checksum of renumbering journals.
std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes);

// A result that must hold: when it does not, says what and ends the process with abort(),
// which libFuzzer reports as a failure, with the input.
void Expect(bool holds, const std::string& what);

// Thrown in place of ending the process when the program stops on what it found.
struct Stopped {
    int code;
};

// Installs the stop reporter that throws Stopped, and clears what a stop leaves pending.
void CatchStops();
void ClearAfterStop();

}  // namespace telvara::fuzz
