#pragma once

#include <string>

namespace telvara {

// An exclusive lock on a lock file in the working directory, so that only one copy of the
// program works on a folder's data files. The kernel releases it when the process ends,
// however it ends; the lock file itself is never deleted.
class FolderLock {
public:
    static constexpr const char* kFileName = "telvara.lock";

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // True when this process now holds the lock; false when another process holds it.
    // A lock file that cannot be opened or created stops the program with the system's code.
    bool Acquire();

private:
    int fd_ = -1;
};

}  // namespace telvara
