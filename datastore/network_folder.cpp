// How a data file behaves on a network folder: which kind of folder it is, the flags an
// open adds there, parking a file between holds and opening it again by its name, and a
// stale handle met after another computer replaced the file.
#include "record_file.h"

#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <utility>

namespace telvara {
namespace {

RecordFile::Folder folderKind = RecordFile::Folder::Local;

// The file system magic numbers of the SMB clients, which <linux/magic.h> does not name.
constexpr long kCifsMagic = 0xFF534D42L;
constexpr long kSmb2Magic = 0xFE534D42L;

}  // namespace

// The flags that a network folder adds to an open: see RecordFile::Folder. A file created
// on NFS is a scratch file, flushed once before it is renamed into place; a data file
// created there is opened again before it is written.
int RecordFile::NetworkFlags(int flags)
{
    switch (folderKind) {
    case RecordFile::Folder::Local: break;
    case RecordFile::Folder::Nfs:
        if ((flags & O_ACCMODE) != O_RDONLY && (flags & O_CREAT) == 0) {
            return O_DSYNC;
        }
        break;
    case RecordFile::Folder::Smb: return O_DIRECT;
    }
    return 0;
}

RecordFile::Folder RecordFile::FolderOf(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return Folder::Local;
    }
    switch (static_cast<long>(fs.f_type)) {
    case NFS_SUPER_MAGIC: return Folder::Nfs;
    case SMB_SUPER_MAGIC:
    case kCifsMagic:
    case kSmb2Magic: return Folder::Smb;
    default: return Folder::Local;
    }
}

void RecordFile::SetFolder(Folder folder)
{
    folderKind = folder;
}

RecordFile::Folder RecordFile::CurrentFolder()
{
    return folderKind;
}

void RecordFile::Park()
{
    DropBuffer();
    if (fd_ >= 0) {
        // What it held is on the server already: every write went there before it returned.
        ::close(std::exchange(fd_, -1));
        parked_ = true;
    }
}

bool RecordFile::OpenAgain()
{
    parked_ = false;
    const off_t at = position_;
    OpenByName(access_);
    // This is the hold's fresh view, taken late: as there, a file gone from its name or
    // replaced by a link stops the program before anything is read or written.
    if (fd_ < 0) {
        IoCheck();
    }
    position_ = at;
    return true;
}

void RecordFile::ForgetStaleName()
{
    // The client opened the name from what it remembered of it, a file that is gone from
    // the server now. A look at the name that meets the stale handle makes the kernel look
    // the name up on the server again, so that the next open finds the file it stands for.
    struct stat looked {};
    ::stat(name_.c_str(), &looked);
}

bool RecordFile::OpenAgainWhenStale(int code)
{
    if (code != ESTALE || folderKind == Folder::Local) {
        return false;
    }
    ForgetStaleName();
    ::close(std::exchange(fd_, -1));
    const off_t at = position_;
    OpenByName(access_);
    position_ = at;
    if (fd_ < 0) {
        TakeIoError();
        return false;
    }
    return true;
}

}  // namespace telvara
