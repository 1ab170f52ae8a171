#include "message_export.h"

#include "cp1252.h"
#include "io_error.h"
#include "message_slip.h"

#include <QBuffer>
#include <QDir>
#include <QPageSize>
#include <QPdfWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvara {
namespace {

constexpr int kExitUnknownName = 2;

void Complain(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString SystemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The command line's text as the files would hold it; none when Windows-1252 has no byte
// for one of its characters, so that no stored text can equal it.
std::optional<std::string> StoredForm(const QString& text)
{
    std::string bytes = ui::ToCp1252(text);
    if (ui::FromCp1252(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

QByteArray SlipsPdf(std::span<const ExportedMessage> messages)
{
    std::vector<MessageRecord> records;
    records.reserve(messages.size());
    for (const ExportedMessage& exported : messages) {
        records.push_back(exported.record);
    }
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Telephone messages"));
        writer.setCreator(QStringLiteral("Telvara"));
        PaintSlips(writer, records);
    }
    return pdf;
}

}  // namespace

// True when the output names one of the folder's data files, which an export must never
// write over.
bool IsDataFile(const QByteArray& output)
{
    struct stat target {};
    if (::stat(output.constData(), &target) != 0) {
        return false;
    }
    for (const char* name : {"user.dat", "message.dat", "msgid.dat", "phone.dat", "dial.cfg", "tempmess.dat",
                             "dial.tmp", "telvara.lock"}) {
        struct stat data {};
        if (::stat(name, &data) == 0 && data.st_dev == target.st_dev && data.st_ino == target.st_ino) {
            return true;
        }
    }
    return false;
}

// Writes the whole output: to standard output for "-", else into the named file, created
// or emptied. 0, or the system's code.
int WriteOutput(const QByteArray& path, const QByteArray& bytes)
{
    const bool toStandardOutput = path == "-";
    const int fd = toStandardOutput ? STDOUT_FILENO : ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    int code = 0;
    for (qsizetype done = 0; done < bytes.size() && code == 0;) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno != EINTR) {
            code = errno;
        } else if (written > 0) {
            done += written;
        }
    }
    if (!toStandardOutput && ::close(fd) != 0 && code == 0) {
        code = errno;
    }
    return code;
}

ExportReading ReadMessagesForExport(DataStore& store, const ExportFilter& filter)
{
    ExportReading reading;
    // A repeated name: the last record's LastReadId counts, as when a reading opens.
    std::map<std::string, std::int16_t> lastRead;
    RecordFile& users = store.userFile;
    users.OpenForReading();
    IoCheck();
    while (!CheckedAtEnd(users)) {
        users.Read(store.user);
        IoCheck();
        if (!store.user.NameIs(kRemovedName)) {
            lastRead[store.user.Name()] = store.user.LastReadId();
        }
    }
    if (filter.forUser && !lastRead.contains(*filter.forUser)) {
        reading.userListed = false;
        return reading;
    }

    RecordFile& messages = store.messageFile;
    MessageRecord& message = store.message;
    messages.OpenForReading();
    IoCheck();
    while (!CheckedAtEnd(messages)) {
        messages.Read(message);
        IoCheck();
        if ((filter.forUser && !message.ForUserIs(*filter.forUser)) ||
            (filter.date && !TextEquals(message.Bytes(), MessageRecord::kDateAt, MessageRecord::kDateWidth,
                                        *filter.date))) {
            continue;
        }
        const auto user = lastRead.find(message.ForUser());
        const bool read = user != lastRead.end() && message.MessageId() <= user->second;
        reading.messages.push_back({message, read});
    }
    users.Close();
    IoCheck();
    messages.Close();
    IoCheck();
    return reading;
}

int RunExport(const ExportRequest& request)
{
    // The output is named from where the program was started, before it enters the folder.
    const QByteArray output =
        request.output == QStringLiteral("-") ? QByteArray("-") : QDir::current().absoluteFilePath(request.output).toLocal8Bit();
    if (!request.dataFolder.isEmpty() && ::chdir(request.dataFolder.toLocal8Bit().constData()) != 0) {
        const int code = errno;
        Complain(QStringLiteral("telvara: cannot use the data folder %1: %2\n").arg(request.dataFolder, SystemText(code)));
        return code;
    }
    if (output != "-" && IsDataFile(output)) {
        Complain(QStringLiteral("telvara: %1 is one of the data files; the export must go to another file.\n")
                     .arg(request.output));
        return kExitUnknownName;
    }

    ExportFilter filter;
    if (request.forUser) {
        const std::optional<std::string> name = StoredForm(*request.forUser);
        if (!name) {
            Complain(QStringLiteral("telvara: there is no user named '%1'.\n").arg(*request.forUser));
            return kExitUnknownName;
        }
        filter.forUser = *name;
    }
    if (request.date) {
        filter.date = request.date->toStdString();
    }

    DataStore store;
    store.folderLock.ReadOnly();
    ExportReading reading;
    {
        // Under the folder's shared lock, as every desk reads: no desk writes meanwhile.
        const auto hold = store.Shared();
        if (!hold) {
            Complain(QStringLiteral("telvara: another desk is changing the messages; nothing was exported. "
                                    "Try again in a moment.\n"));
            return EBUSY;
        }
        reading = ReadMessagesForExport(store, filter);
    }
    if (!reading.userListed) {
        Complain(QStringLiteral("telvara: there is no user named '%1'.\n").arg(*request.forUser));
        return kExitUnknownName;
    }

    const QByteArray bytes = request.format == ExportRequest::Format::Csv
                                 ? QByteArray::fromStdString(MessagesCsv(reading.messages))
                                 : SlipsPdf(reading.messages);
    if (const int code = WriteOutput(output, bytes); code != 0) {
        Complain(QStringLiteral("telvara: cannot write %1: %2\n").arg(request.output, SystemText(code)));
        return code;
    }
    return 0;
}

}  // namespace telvara
