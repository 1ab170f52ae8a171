/*
 * Turns the stored messages into one CSV or PDF file and gives the exit code of the run. RunExport
 * opens the output first, then takes the folder's shared lock, checks the renumbering journal and
 * has ReadMessagesForExport pass over the user and message files. That pass hands the records that
 * match the filter to a callback, which either writes a CSV row or copies the record for the
 * slips. The lock is released before the slips are painted and the output is written, so those
 * steps work only on what was gathered in memory.
 */
#include "message_export.h"

#include "cp1252.h"
#include "export_output.h"
#include "io_error.h"
#include "message_csv.h"
#include "message_slip.h"
#include "renumbering.h"
#include "user_index.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>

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
    // The conversion alone doesn't say whether a character was lost, so the bytes are turned back
    // and compared. A name with a Greek omega, which Windows-1252 lacks, can't come back the same
    // and gives none.
    std::string bytes = ui::ToCp1252(text);
    if (ui::FromCp1252(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

QByteArray SlipsPdf(const std::vector<MessageRecord>& records)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives only in this block: it is gone, with whatever it still had to put into
        // the buffer, before pdf is returned.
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

// The users are indexed before the messages are opened, because both the name filter and the read
// mark need them. Records reach visit in file order, as views into the current batch and not as
// copies, so a visitor that keeps one must copy it during the call.
ExportReading ReadMessagesForExport(DataStore& store, const ExportFilter& filter, const ExportVisit& visit)
{
    ExportReading reading;
    // A repeated name: the last record's LastReadId counts, as when a reading opens.
    UserIndex users;
    RecordFile& userFile = store.userFile;
    userFile.OpenForReading();
    IoCheck();
    users.Build(userFile);
    NoteLeftOut(userFile, reading);
    // kNone also stands for no name filter here, so the tests below look at filter.forUser first.
    // Without that filter, messages for names missing from the user file are exported too.
    const int onlyFor = filter.forUser ? users.Find(*filter.forUser) : UserIndex::kNone;
    if (filter.forUser && onlyFor == UserIndex::kNone) {
        reading.userListed = false;
        return reading;
    }

    RecordFile& messages = store.messageFile;
    messages.OpenForReading();
    IoCheck();
    constexpr std::size_t size = MessageRecord::kSize;
    // Counted in records, not bytes, and taken once. With kBatch + 5 records, the loop asks for
    // kBatch and then for 5.
    std::size_t left = static_cast<std::size_t>(messages.Size());
    IoCheck();
    std::array<int, UserIndex::kBatch> forUsers;
    while (left > 0) {
        const std::span<const std::uint8_t> batch = messages.ReadInPlace(std::min(left, UserIndex::kBatch));
        IoCheck();
        if (batch.empty()) {
            // Cut shorter by something else than a desk since its length was taken.
            break;
        }
        // Lowered by the records that came, not by those asked for, so a short batch is followed
        // by another read for the rest.
        left -= batch.size() / size;
        users.FindAll(batch, size, MessageRecord::kForUserAt, forUsers);
        for (std::size_t i = 0; i < batch.size() / size; ++i) {
            const std::span<const std::uint8_t> message = batch.subspan(i * size, size);
            const int forUser = forUsers[i];
            if ((filter.forUser && forUser != onlyFor) ||
                (filter.date && !TextEquals(message, MessageRecord::kDateAt, MessageRecord::kDateWidth, *filter.date))) {
                continue;
            }
            // Read means an id up to and including the user's last read one: with 12 as the last,
            // message 12 is read and 13 is not. A message for an unlisted name counts as unread,
            // and the kNone test must come first because there is no user to look up.
            visit(message, forUser != UserIndex::kNone &&
                               GetInt16(message, MessageRecord::kMessageIdAt) <= users.LastRead(forUser));
        }
    }
    NoteLeftOut(messages, reading);
    userFile.Close();
    IoCheck();
    messages.Close();
    IoCheck();
    return reading;
}

int RunExport(const ExportRequest& request)
{
    // Opened before anything is read, and written through its own descriptor only.
    ExportOutput out = StartExport(request.output.Bytes().toStdString(), request.dataFolder.Bytes().toStdString());
    if (out.Status() != 0) {
        Complain(QStringLiteral("telvara: %1\n").arg(ShownText(out.Problem())));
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
    MessageCsv csv;
    std::vector<MessageRecord> slips;
    {
        // Under the folder's shared lock, as every desk reads: no desk writes meanwhile.
        const auto hold = store.Shared();
        if (!hold) {
            Complain(QStringLiteral("telvara: another desk is changing the messages; nothing was exported. "
                                    "Try again in a moment.\n"));
            return EBUSY;
        }
        // Checked while the lock is held, so no desk can start a renumbering between this check
        // and the reading.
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
        // The rows are written as the records pass: nothing but the CSV is kept.
        if (request.format == ExportRequest::Format::Csv) {
            reading = ReadMessagesForExport(store, filter, [&csv](std::span<const std::uint8_t> record, bool read) {
                csv.Add(record, read);
            });
        } else {
            reading = ReadMessagesForExport(store, filter, [&slips](std::span<const std::uint8_t> record, bool) {
                std::ranges::copy(record, slips.emplace_back().Bytes().begin());
            });
        }
    }
    // Only a name filter can clear userListed, so request.forUser holds a value here.
    if (!reading.userListed) {
        Complain(QStringLiteral("telvara: there is no user named '%1'.\n").arg(*request.forUser));
        return kExitUnknownName;
    }
    // A partial record is only reported; the export goes on and can still return 0.
    for (const LeftOut& partial : reading.partial) {
        Complain(QStringLiteral("telvara: the end of %1 holds part of a record (%2 bytes), left by a write that "
                                "did not finish or by another program; it was left out, and every whole record "
                                "was exported.\n")
                     .arg(QString::fromStdString(partial.fileName))
                     .arg(partial.bytes));
    }

    // Declared outside the branch because bytes is only a view: pdf, like csv, must live until the
    // write is done.
    QByteArray pdf;
    std::span<const std::uint8_t> bytes;
    if (request.format == ExportRequest::Format::Csv) {
        bytes = std::span(reinterpret_cast<const std::uint8_t*>(csv.Text().data()), csv.Text().size());
    } else {
        pdf = SlipsPdf(slips);
        bytes = std::span(reinterpret_cast<const std::uint8_t*>(pdf.constData()), static_cast<std::size_t>(pdf.size()));
    }
    // Finish runs only after a complete write, and the first error code becomes the exit code. A
    // filter that matched nothing isn't an error: the CSV then holds just its header row.
    int code = out.Write(bytes);
    if (code == 0) {
        code = out.Finish();
    }
    if (code != 0) {
        Complain(QStringLiteral("telvara: cannot write %1: %2\n").arg(request.output.Shown(), SystemText(code)));
        return code;
    }
    return 0;
}

}  // namespace telvara
