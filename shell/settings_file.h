#pragma once

#include <QString>

#include <vector>

namespace telvara {

// The login's settings files (window places, whose desk this is) are text anyone may have
// edited or replaced. Qt's reader blocks on a FIFO, reads any size whole, and decodes an
// "@Variant(...)" value through QDataStream, which may ask for any amount of memory; so the
// files are looked at first.
inline constexpr qint64 kSettingsFileLimit = 1 << 20;

// A settings file that was not fit to be read, and where it went.
struct SetAsideSettings {
    QString file;
    QString reason;  // "is not a regular file", and so on
    QString keptAs;  // empty when it could not be moved
};

// The file QSettings() reads and writes for the running application's organisation and
// name, worked out without opening it.
QString UserSettingsFile();

// Checks the user's settings files of the running application's organisation and name
// (the application's and the organisation's, where QSettings looks) before anything reads
// them. A file that is not a regular file, is larger than kSettingsFileLimit or holds an
// "@Variant" value, however escaped, is renamed beside itself so that QSettings starts
// from its defaults. When it cannot be renamed, QSettings is pointed at a folder that
// cannot exist, so that nothing reads it for this run (and nothing is kept).
std::vector<SetAsideSettings> GuardSettingsFiles();

// Whether the bytes of a settings file hold a value that Qt would decode as "@Variant".
bool HoldsVariantValue(const QByteArray& bytes);

// What the user is told about one file set aside.
QString SetAsideSettingsText(const SetAsideSettings& report);

}  // namespace telvara
