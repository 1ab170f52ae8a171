/*
 * Checks the login's settings files before QSettings reads them, and renames one that is not a
 * regular file, is too large or holds an "@Variant(" value. GuardSettingsFiles takes each path,
 * asks WhyUnfit for a reason and SetAsideName for a free name, and returns reports that
 * SetAsideSettingsText puts into words. When a rename fails, the settings are pointed at a place
 * where none can exist. The organisation and application names must be set first, since the paths
 * are built from them, and QSettings objects made only afterwards.
 */
#include "settings_file.h"

#include "file_name.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvara {
namespace {

// The digit's value, so 'b' gives 11; -1 for any other character, which ends the caller's loop.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The file's text with the escapes of Qt's INI values undone and its quotes left out, as
// far as that matters for finding a value's "@Variant(": a character that is not ASCII
// becomes 0x80.
std::string Unescaped(const QByteArray& bytes)
{
    std::string text;
    text.reserve(std::size_t(bytes.size()));
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    // Capped instead of truncated: cut to one byte, 0x140 would become 0x40, a false '@'.
    const auto put = [&text](unsigned value) { text.push_back(value < 0x80 ? char(value) : char(0x80)); };
    while (at < end) {
        const char c = *at++;
        // Dropping quotes joins a value written in several quoted pieces. An escaped quote does
        // not come here: the escape branch keeps it.
        if (c == '"') {
            continue;
        }
        // A backslash that is the file's last byte has nothing to escape and is kept as it is.
        if (c != '\\' || at == end) {
            text.push_back(c);
            continue;
        }
        const char escape = *at++;
        switch (escape) {
        case 'a': put('\a'); break;
        case 'b': put('\b'); break;
        case 'f': put('\f'); break;
        case 'n': put('\n'); break;
        case 'r': put('\r'); break;
        case 't': put('\t'); break;
        case 'v': put('\v'); break;
        case '\n': break;  // a line continued
        case '\r':
            if (at < end && *at == '\n') {
                ++at;
            }
            break;
        // Takes all the hex digits that follow, not just two, and keeps the low 16 bits: \x40
        // gives '@', and so does \x10040. With no digit at all the value is 0.
        case 'x': {
            unsigned value = 0;
            while (at < end && HexDigit(*at) >= 0) {
                value = ((value << 4) | unsigned(HexDigit(*at++))) & 0xffffu;
            }
            put(value);
            break;
        }
        default:
            // Octal works the same way: \100 runs through 1, 8 and 64, which is '@'.
            if (escape >= '0' && escape <= '7') {
                unsigned value = unsigned(escape - '0');
                while (at < end && *at >= '0' && *at <= '7') {
                    value = ((value << 3) | unsigned(*at++ - '0')) & 0xffffu;
                }
                put(value);
            } else {
                // Any other escaped character stands for itself, such as a quote or a backslash.
                put(static_cast<unsigned char>(escape));
            }
        }
    }
    return text;
}

// Where QSettings keeps the user's files of this organisation and application.
QStringList UserSettingsFiles()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QStringList files;
    if (folder.isEmpty() || organisation.isEmpty()) {
        return files;
    }
    // The application's own file comes first, which UserSettingsFile relies on. The organisation's
    // file is listed too because QSettings falls back to it.
    if (!application.isEmpty()) {
        files << folder + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    }
    files << folder + QLatin1Char('/') + organisation + QStringLiteral(".conf");
    return files;
}

// Why the file must not be read, or empty when it may be (or does not exist).
QString WhyUnfit(const QByteArray& path)
{
    // Follows symbolic links, so a link to a regular file passes. The type is checked before
    // opening, so a device or FIFO found here is never opened.
    struct stat status {};
    if (stat(path.constData(), &status) != 0) {
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("is not a regular file");
    }
    if (status.st_size > kSettingsFileLimit) {
        return QStringLiteral("is larger than %1 KiB").arg(kSettingsFileLimit / 1024);
    }
    // Opened without waiting, in case it was replaced by a FIFO since, and read no further
    // than the limit.
    const int descriptor = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return {};
    }
    QByteArray bytes;
    // Asked again of the open descriptor, since the path may name something else by now.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return QStringLiteral("is not a regular file");
    }
    // One byte more than the limit: filling it proves the file too large, even if it grew after
    // its size was taken.
    bytes.resize(kSettingsFileLimit + 1);
    qsizetype held = 0;
    // A short read continues and an interrupted one is repeated; the end of the file or another
    // error stops the loop, and what was read so far is judged.
    while (held < bytes.size()) {
        const ssize_t got = read(descriptor, bytes.data() + held, std::size_t(bytes.size() - held));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        held += got;
    }
    close(descriptor);
    if (held > kSettingsFileLimit) {
        return QStringLiteral("is larger than %1 KiB").arg(kSettingsFileLimit / 1024);
    }
    bytes.truncate(held);
    if (HoldsVariantValue(bytes)) {
        return QStringLiteral("holds a value Telvara does not read (\"@Variant\")");
    }
    return {};
}

// The file's name with ".set-aside-" and the time, and a number when that is taken.
QByteArray SetAsideName(const QByteArray& path)
{
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray name = path + ".set-aside-" + stamp;
    struct stat status {};
    // rename would replace an existing file, so a free name is looked for: a second file in the
    // same second gets "-2", the next "-3". lstat also counts a dangling link as taken.
    for (int n = 2; lstat(name.constData(), &status) == 0; ++n) {
        name = path + ".set-aside-" + stamp + '-' + QByteArray::number(n);
    }
    return name;
}

}  // namespace

QString UserSettingsFile()
{
    const QStringList files = UserSettingsFiles();
    // Two entries mean that both names are set; with only the organisation's file listed, the
    // result is empty.
    return files.size() == 2 ? files.constFirst() : QString();
}

bool HoldsVariantValue(const QByteArray& bytes)
{
    // Searches the whole text, keys and comments included, so it refuses too much rather than too
    // little: \x40Variant( is found, and so is the harmless @@Variant(.
    return Unescaped(bytes).find("@Variant(") != std::string::npos;
}

std::vector<SetAsideSettings> GuardSettingsFiles()
{
    std::vector<SetAsideSettings> reports;
    bool unread = false;
    for (const QString& file : UserSettingsFiles()) {
        const QByteArray path = QFile::encodeName(file);
        const QString reason = WhyUnfit(path);
        if (reason.isEmpty()) {
            continue;
        }
        // keptAs stays empty unless the rename succeeds, which is how SetAsideSettingsText tells
        // the two endings apart.
        SetAsideSettings report{file, reason, {}};
        const QByteArray keptAs = SetAsideName(path);
        if (rename(path.constData(), keptAs.constData()) == 0) {
            report.keptAs = QFile::decodeName(keptAs);
        } else {
            // One file that could not be moved is enough to give up saved settings for the whole
            // run, as the path set below covers both files.
            unread = true;
        }
        reports.push_back(report);
    }
    if (unread) {
        // Nothing can be made below /dev/null: the settings are the defaults and stay unsaved.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/telvara"));
    }
    return reports;
}

QString SetAsideSettingsText(const SetAsideSettings& report)
{
    // Both values go in through one arg call, so a "%2" within the file name is not replaced by
    // the reason.
    const QString text = QStringLiteral("Your settings file %1 %2, so Telvara has not read it and starts from "
                                        "its defaults (where windows open, whose desk this is).")
                             .arg(ShownText(QFile::encodeName(report.file)), report.reason);
    if (report.keptAs.isEmpty()) {
        return text + QStringLiteral(" It could not be moved aside, so nothing is kept for this run: remove or "
                                     "replace it.");
    }
    return text + QStringLiteral(" It was moved aside, to %1, and a new one is started.")
                      .arg(ShownText(QFile::encodeName(report.keptAs)));
}

}  // namespace telvara
