#include "folder_lock.h"

#include "io_error.h"
#include "record_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace telvara {

FolderLock::~FolderLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FolderLock::Acquire()
{
    if (fd_ < 0) {
        fd_ = OpenFolderFile(kFileName, O_RDWR | O_CREAT);
        IoCheck();
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            FatalStop(errno, kFileName);
        }
    }
    return true;
}

}  // namespace telvara
