#pragma once

#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>

namespace telvara {

// Flushes the working directory's entries (a rename) to the disk.
void SyncWorkingDirectory();

// Opens a file of the working directory as every file of the folder is opened: never
// through a symbolic link, without waiting on a FIFO, and only when what was opened is a
// regular file. With O_CREAT, a file of this user's is shared as ShareAsTheFolderDoes says.
// Returns the descriptor (close-on-exec, blocking), or -1 with the pending error set: the system's code, or kNotRegularFile with what the name stands for.
int OpenFolderFile(const char* name, int flags, mode_t mode = 0666);

// The status of the file under the name (a stat), as it is now: on a
// network folder the name is opened and the open file asked, since a look at the name may
// be answered from what the client remembers of it, for up to a minute on NFS. False with
// errno set when it failed; not counted by the fault seam.
bool LookAtFolderFile(const char* name, struct stat& status);

// A file just made in the working directory (a data file, a scratch file) gets what a
// shared folder gives its files: in a group-writable folder it is made group-readable and
// group-writable whatever the umask, and gets the folder's group. Best effort.
void ShareAsTheFolderDoes(int fd);
// A whole replacement before its rename gets the mode and group of the file it replaces,
// so that replacing a file never takes another user's access away. Best effort.
void ShareAsTheReplacedFileWas(const std::string& replacement, const std::string& replaced);

// Keeps the bytes in a new file: the first of name, name.1, name.2, ... that does not
// exist, created exclusively and flushed to the disk with the folder's entry. Returns the
// name used, or an empty one with the pending error set.
std::string KeepInNewFile(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace telvara
