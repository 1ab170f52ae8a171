#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvara {

// A mount on which the record locks of the folder's lock stay on this machine: desks on
// other machines would not see them.
struct LocalOnlyLocks {
    std::string fileSystem;  // as the mount table names it: "nfs", "nfs4", "cifs", "smb3"
    std::string mountPoint;
    std::string option;      // the mount option that keeps them here: "nolock", "nobrl", ...
};

// Looks up the mount that holds the folder (an absolute path without symbolic links) in
// the lines of a mount table in the form of /proc/self/mountinfo: the one whose mount
// point is the longest prefix of the path, the later one where two mount points are the
// same. Answers what keeps its locks on this machine, or nothing when locks reach every
// machine that mounts it (NFS and SMB as they come) or the file system is a local one.
std::optional<LocalOnlyLocks> FindLocalOnlyLocks(const std::vector<std::string>& mountTable, std::string_view folder);

// FindLocalOnlyLocks for the working directory and this process's mount table; nothing
// when the table cannot be read.
std::optional<LocalOnlyLocks> WorkingFolderLocalOnlyLocks();

}  // namespace telvara
