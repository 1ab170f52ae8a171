#include "folder_watch.h"

#include "record_file.h"

#include <QDir>

#include <sys/stat.h>

namespace telvara {
namespace {

constexpr std::array<const char*, 2> kFiles{"message.dat", "user.dat"};

}  // namespace

bool FolderWatch::FileIdentity::operator==(const FileIdentity& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

FolderWatch::FolderWatch(Noticing noticing, QObject* parent) : QObject(parent), last_(ReadIdentities())
{
    if (noticing == Noticing::WatchAndCheck) {
        watcher_.addPath(QDir::currentPath());
        WatchFiles();
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FolderWatch::OnFileChanged);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::OnFolderChanged);
    }
    check_.setInterval(kCheckIntervalMs);
    connect(&check_, &QTimer::timeout, this, &FolderWatch::Check);
    check_.start();

    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &FolderWatch::Tell);
    longestHold_.setSingleShot(true);
    longestHold_.setInterval(kLongestHoldMs);
    connect(&longestHold_, &QTimer::timeout, this, &FolderWatch::Tell);
}

FolderWatch::Identities FolderWatch::ReadIdentities()
{
    Identities identities;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        struct stat status {};
        if (LookAtFolderFile(kFiles[i], status)) {
            identities[i] = {true, status.st_dev, status.st_ino, status.st_size, status.st_ctim};
        }
    }
    return identities;
}

// The watch on a file ends when a rename replaces the file; the new one is watched again.
void FolderWatch::WatchFiles()
{
    const QStringList watched = watcher_.files();
    for (const char* name : kFiles) {
        const QString path = QDir::current().absoluteFilePath(QString::fromLatin1(name));
        if (!watched.contains(path) && QFileInfo::exists(path)) {
            watcher_.addPath(path);
        }
    }
}

// A write to a watched file: always a change, even one within the file system's time grain.
void FolderWatch::OnFileChanged()
{
    WatchFiles();
    Settle();
}

// Files came, went or were renamed in the folder (the scratch files of a Delete or of
// Setup among them): a change only when one of the two files is another one now.
void FolderWatch::OnFolderChanged()
{
    WatchFiles();
    if (ReadIdentities() != last_) {
        Settle();
    }
}

void FolderWatch::Check()
{
    if (ReadIdentities() != last_) {
        Settle();
    }
}

void FolderWatch::Settle()
{
    settle_.start();
    if (!longestHold_.isActive()) {
        longestHold_.start();
    }
}

void FolderWatch::Tell()
{
    settle_.stop();
    longestHold_.stop();
    last_ = ReadIdentities();
    emit Changed();
}

}  // namespace telvara
