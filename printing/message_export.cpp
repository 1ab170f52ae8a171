#include "message_export.h"

#include "cp1252.h"
#include "export_output.h"
#include "io_error.h"
#include "message_slip.h"
#include "renumbering.h"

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

// A partial last record of an open file, noted; checked.
void NoteLeftOut(RecordFile& file, ExportReading& reading)
{
    const std::vector<std::uint8_t> tail = file.PartialRecord();
    IoCheck();
    if (!tail.empty()) {
        reading.partial.push_back({file.Name(), tail.size()});
    }
}

}  // namespace

ExportReading ReadMessagesForExport(DataStore& store, const ExportFilter& filter)
{
    ExportReading reading;
    // A repeated name: the last record's LastReadId counts, as when a reading opens.
    std::map<std::string, std::int16_t> lastRead;
    RecordFile& users = store.userFile;
    users.OpenForReading();
    IoCheck();
    const std::int32_t userCount = users.Size();
    IoCheck();
    for (std::int32_t i = 0; i < userCount; ++i) {
        users.Read(store.user);
        IoCheck();
        if (!store.user.NameIs(kRemovedName)) {
            lastRead[store.user.Name()] = store.user.LastReadId();
        }
    }
    NoteLeftOut(users, reading);
    if (filter.forUser && !lastRead.contains(*filter.forUser)) {
        reading.userListed = false;
        return reading;
    }

    RecordFile& messages = store.messageFile;
    MessageRecord& message = store.message;
    messages.OpenForReading();
    IoCheck();
    const std::int32_t messageCount = messages.Size();
    IoCheck();
    for (std::int32_t i = 0; i < messageCount; ++i) {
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
    NoteLeftOut(messages, reading);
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
    // Opened before anything is read, and written through its own descriptor only.
    ExportOutput out = OpenExportOutput(output.toStdString());
    if (out.Status() != 0) {
        Complain(QStringLiteral("telvara: %1.\n").arg(QString::fromLocal8Bit(out.Problem().c_str())));
        return out.Status();
    }
    const AbandonedOnStop abandoned(out);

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
    // An export never writes into the folder, not even to finish a renumbering, and
    // makes no lock file.
    store.readOnly = true;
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
        const JournalCheck journal = CheckJournal();
        if (journal.verdict == JournalCheck::Verdict::Finish || journal.verdict == JournalCheck::Verdict::Undo) {
            Complain(QStringLiteral("telvara: a renumbering of the messages was stopped halfway and is not finished "
                                    "yet; nothing was exported. Start Telvara at a desk, which finishes it, then "
                                    "export again.\n"));
            return kExitRenumberingUnfinished;
        }
        if (journal.verdict == JournalCheck::Verdict::Foreign) {
            Complain(QStringLiteral("telvara: renumber.jnl in the data folder %1; it is not this folder's and was "
                                    "ignored (the next desk to start moves it aside).\n")
                         .arg(QString::fromStdString(journal.reason)));
        }
        reading = ReadMessagesForExport(store, filter);
    }
    if (!reading.userListed) {
        Complain(QStringLiteral("telvara: there is no user named '%1'.\n").arg(*request.forUser));
        return kExitUnknownName;
    }
    for (const LeftOut& partial : reading.partial) {
        Complain(QStringLiteral("telvara: the end of %1 holds part of a record (%2 bytes), left by a write that "
                                "did not finish or by another program; it was left out, and every whole record "
                                "was exported.\n")
                     .arg(QString::fromStdString(partial.fileName))
                     .arg(partial.bytes));
    }

    const QByteArray bytes = request.format == ExportRequest::Format::Csv
                                 ? QByteArray::fromStdString(MessagesCsv(reading.messages))
                                 : SlipsPdf(reading.messages);
    int code = out.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size())));
    if (code == 0) {
        code = out.Finish();
    }
    if (code != 0) {
        Complain(QStringLiteral("telvara: cannot write %1: %2\n").arg(request.output, SystemText(code)));
        return code;
    }
    return 0;
}

}  // namespace telvara
