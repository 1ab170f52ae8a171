#include "phone_book_export.h"

#include "contact_text.h"
#include "cp1252.h"
#include "person_name.h"
#include "io_error.h"
#include "data_store.h"
#include "export_output.h"


#include <QCryptographicHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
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

// A UID that is the same on every export of the same entry: a name-based UUID (RFC 4122
// version 5, SHA-1, in a namespace of our own) of the entry's 89 bytes as phone.dat holds
// them; the second and later of identical entries also hash how many came before, so that
// no two cards of one export share a UID.
std::string UidOf(const PhoneRecord& entry, int twinsBefore)
{
    static const QByteArray kNamespace = QByteArray::fromHex("6f1c7e4a2b8d4c3e9a510d7e2f4b8c19");
    QCryptographicHash sha(QCryptographicHash::Sha1);
    sha.addData(kNamespace);
    const auto bytes = entry.Bytes();
    sha.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (twinsBefore > 0) {
        sha.addData(QByteArray::number(twinsBefore));
    }
    QByteArray uuid = sha.result().left(16);
    uuid[6] = static_cast<char>((uuid[6] & 0x0F) | 0x50);
    uuid[8] = static_cast<char>((uuid[8] & 0x3F) | 0x80);
    const QByteArray hex = uuid.toHex();
    return "urn:uuid:" + hex.mid(0, 8).toStdString() + "-" + hex.mid(8, 4).toStdString() + "-" +
           hex.mid(12, 4).toStdString() + "-" + hex.mid(16, 4).toStdString() + "-" + hex.mid(20).toStdString();
}

// The TYPE of an entry's number, from the kind its name gives ("Ann Smith (mobile)"); a
// number that says nothing is a work number, as an office's phone book holds them.
std::string TelTypeOf(const std::string& name, bool four)
{
    const std::string kind = contacts::NumberKindOf(name);
    std::string type = kind == "mobile" ? "cell"
                       : kind == "home" ? "home,voice"
                       : kind == "home fax" ? "home,fax"
                       : kind == "fax" || kind == "work fax" ? "work,fax"
                       : kind == "pager" ? "pager"
                                         : "work,voice";
    return four ? type : contacts::UpperCase(type);
}

// N: family; given; additional; prefixes; suffixes, as address books split the name. An
// entry named after its company (the import's way with a contact that has no name) has no
// person's name.
std::string StructuredName(const std::string& name, const std::string& company)
{
    if (!company.empty() && name == company) {
        return ";;;;";
    }
    const contacts::PersonName split = contacts::SplitPersonName(name);
    return Escaped(split.family) + ";" + Escaped(split.given) + ";" + Escaped(split.additional) + ";" +
           Escaped(split.prefixes) + ";" + Escaped(split.suffixes);
}

// A field whose control characters the card leaves out is kept whole, for our own import,
// in a property that other programs ignore.
void AppendExact(std::string& out, const char* property, const std::string& utf8)
{
    if (contacts::WithoutControls(utf8) != utf8) {
        AppendLine(out, std::string("X-TELVARA-EXACT-") + property + ":" + contacts::PercentEncodedControls(utf8));
    }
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
    out.reserve(entries.size() * 256);
    const bool four = version == VCardVersion::V4;
    std::map<std::string, int> seen;
    for (const PhoneRecord& entry : entries) {
        const auto bytes = entry.Bytes();
        const int twinsBefore = seen[std::string(bytes.begin(), bytes.end())]++;
        const std::string name = Utf8(entry.Name());
        const std::string company = Utf8(entry.Company());
        const std::string phone = Utf8(entry.Phone());
        const std::string shownName = contacts::WithoutControls(name);
        const std::string shownCompany = contacts::WithoutControls(company);
        const std::string shownPhone = contacts::WithoutControls(phone);
        AppendLine(out, "BEGIN:VCARD");
        AppendLine(out, four ? "VERSION:4.0" : "VERSION:3.0");
        AppendLine(out, "UID:" + UidOf(entry, twinsBefore));
        AppendLine(out, "FN:" + Escaped(shownName));
        AppendLine(out, "N:" + StructuredName(shownName, shownCompany));
        if (!company.empty()) {
            AppendLine(out, "ORG:" + Escaped(shownCompany));
        }
        // 4.0 reads a number that looks like a tel: link as one unless told it is text.
        const bool looksLikeLink = contacts::EqualsIgnoringCase(std::string_view(shownPhone).substr(0, 4), "tel:");
        AppendLine(out, "TEL;TYPE=" + TelTypeOf(shownName, four) + (four && looksLikeLink ? ";VALUE=text" : "") + ":" +
                            Escaped(shownPhone, true));
        AppendLine(out, std::string("X-TELVARA-LETTER:") + entry.SortLetter());
        AppendExact(out, "FN", name);
        AppendExact(out, "ORG", company);
        AppendExact(out, "TEL", phone);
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
