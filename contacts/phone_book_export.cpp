#include "phone_book_export.h"

#include "cp1252.h"
#include "io_error.h"
#include "data_store.h"
#include "export_output.h"


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <unistd.h>

namespace telvara {
namespace {

constexpr std::size_t kLineMost = 75;

std::string Utf8(const std::string& stored)
{
    return ui::FromCp1252(stored).toStdString();
}

// A vCard text value: backslash, comma and semicolon escaped, a line feed written \n.
// Other bytes stay as they are, a carriage return too, so that every stored byte
// comes back. A number keeps its commas and semicolons, which dial as pauses and waits.
std::string Escaped(const std::string& utf8, bool number = false)
{
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\\' || (!number && (c == ',' || c == ';'))) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// One content line, folded after every 75 bytes (a blank begins each continuation) and
// never inside a UTF-8 character.
void AppendLine(std::string& out, const std::string& line)
{
    std::size_t start = 0;
    std::size_t room = kLineMost;
    while (line.size() - start > room) {
        std::size_t cut = start + room;
        while (cut > start + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.append(line, start, cut - start);
        out += "\r\n ";
        start = cut;
        room = kLineMost - 1;
    }
    out.append(line, start, std::string::npos);
    out += "\r\n";
}

// What a spreadsheet would run as a formula, and the apostrophe that guards it.
bool NeedsGuard(const std::string& cell)
{
    return !cell.empty() && std::string_view("=+-@\t\r'").find(cell.front()) != std::string_view::npos;
}

void AppendCell(std::string& row, const std::string& stored)
{
    std::string cell = Utf8(stored);
    if (NeedsGuard(cell)) {
        cell.insert(0, 1, '\'');
    }
    const bool quoted = cell.find_first_of("\",\r\n") != std::string::npos ||
                        (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quoted) {
        row += cell;
        return;
    }
    row += '"';
    for (const char c : cell) {
        if (c == '"') {
            row += '"';
        }
        row += c;
    }
    row += '"';
}

void Complain(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::vector<PhoneRecord> LivePhoneEntries(DataStore& store)
{
    std::vector<PhoneRecord> entries;
    RecordFile& phones = store.phoneFile;
    phones.OpenForReading();
    IoCheck();
    while (!CheckedAtEnd(phones)) {
        phones.Read(store.phone);
        IoCheck();
        const char letter = store.phone.SortLetter();
        if (letter >= 'A' && letter <= 'Z') {
            entries.push_back(store.phone);
        }
    }
    phones.Close();
    IoCheck();
    return entries;
}

std::string PhoneBookVCards(std::span<const PhoneRecord> entries, VCardVersion version)
{
    std::string out;
    out.reserve(entries.size() * 128);
    const bool four = version == VCardVersion::V4;
    for (const PhoneRecord& entry : entries) {
        const std::string name = Escaped(Utf8(entry.Name()));
        AppendLine(out, "BEGIN:VCARD");
        AppendLine(out, four ? "VERSION:4.0" : "VERSION:3.0");
        AppendLine(out, "FN:" + name);
        if (!four) {
            // 3.0 requires N; the whole name goes in as the given name.
            AppendLine(out, "N:;" + name + ";;;");
        }
        const std::string company = entry.Company();
        if (!company.empty()) {
            AppendLine(out, "ORG:" + Escaped(Utf8(company)));
        }
        AppendLine(out, (four ? "TEL;VALUE=text:" : "TEL:") + Escaped(Utf8(entry.Phone()), true));
        AppendLine(out, std::string("X-TELVARA-LETTER:") + entry.SortLetter());
        AppendLine(out, "END:VCARD");
    }
    return out;
}

std::string PhoneBookCsv(std::span<const PhoneRecord> entries)
{
    std::string csv = "Name,Company,Phone,Letter\r\n";
    for (const PhoneRecord& entry : entries) {
        AppendCell(csv, entry.Name());
        csv += ',';
        AppendCell(csv, entry.Company());
        csv += ',';
        AppendCell(csv, entry.Phone());
        csv += ',';
        csv += entry.SortLetter();
        csv += "\r\n";
    }
    return csv;
}

int RunPhoneBookExport(const PhoneBookExportRequest& request)
{
    // Opened before anything is read, and written through its own descriptor only.
    ExportOutput out = StartExport(request.output.Bytes().toStdString(), request.dataFolder.Bytes().toStdString());
    if (out.Status() != 0) {
        Complain(QStringLiteral("telvara: %1\n").arg(ShownText(out.Problem())));
        return out.Status();
    }
    const AbandonedOnStop abandoned(out);
    DataStore store;
    store.readOnly = true;
    store.folderLock.ReadOnly();
    std::vector<PhoneRecord> entries;
    {
        // Under the folder's shared lock, as every desk reads: no desk writes meanwhile.
        const auto hold = store.Shared();
        if (!hold) {
            Complain(QStringLiteral("telvara: another desk is changing the phone book; nothing was exported. "
                                    "Try again in a moment.\n"));
            return EBUSY;
        }
        entries = LivePhoneEntries(store);
    }
    const std::string bytes = request.format == PhoneBookExportRequest::Format::Csv
                                  ? PhoneBookCsv(entries)
                                  : PhoneBookVCards(entries, request.version);
    int code = out.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (code == 0) {
        code = out.Finish();
    }
    if (code != 0) {
        Complain(QStringLiteral("telvara: cannot write %1: %2\n")
                     .arg(request.output.Shown(), QString::fromLocal8Bit(std::strerror(code))));
        return code;
    }
    return 0;
}

}  // namespace telvara
