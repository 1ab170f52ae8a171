#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <array>
#include <ctime>
#include <sys/types.h>

namespace telvara {

// Notices when message.dat or user.dat of the working directory changes, whoever changed
// it: a file-system watch for the changes made on this machine (following message.dat
// when a Delete renames a new file over it), and for network folders, whose watch misses
// other machines' writes, a check every few seconds of each file's identity, size and
// change time. A burst of changes is told once, a moment after the last.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    enum class Noticing {
        WatchAndCheck,
        // The check alone: a folder where the watch sees nothing.
        CheckOnly,
    };
    static constexpr int kCheckIntervalMs = 5000;
    // How long a change waits for the ones that follow it, and the longest a burst that
    // does not end is held back.
    static constexpr int kSettleMs = 100;
    static constexpr int kLongestHoldMs = 1000;

    explicit FolderWatch(Noticing noticing = Noticing::WatchAndCheck, QObject* parent = nullptr);

    // The files that the watch follows now (for tests: the watch is still on the new file
    // after a replacement).
    QStringList WatchedFiles() const { return watcher_.files(); }

    // The last change could not be counted: the next check tells it again.
    void TryAgain() { last_ = {}; }

signals:
    // One of the two files changed since the last time this was said.
    void Changed();

private:
    struct FileIdentity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec changed{};
        bool operator==(const FileIdentity& other) const;
    };
    using Identities = std::array<FileIdentity, 2>;
    static Identities ReadIdentities();

    void WatchFiles();
    void OnFileChanged();
    void OnFolderChanged();
    void Check();
    void Settle();
    void Tell();

    QFileSystemWatcher watcher_;
    QTimer check_;
    QTimer settle_;
    QTimer longestHold_;
    Identities last_;
};

}  // namespace telvara
