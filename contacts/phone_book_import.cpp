/*
 * Turns the bytes of a vCard or CSV file into phone book records and appends those the book does
 * not hold yet. ReadContactFile recognises and parses the bytes, PlanEntries makes entries and
 * refusals of the contacts without touching the store, and SortOut compares that plan with
 * phone.dat. PreviewImport does the comparison under the shared lock and writes nothing;
 * ImportEntries does it afresh under the exclusive lock and then writes. The messages and status
 * codes are made from these results afterwards. RunPhoneBookImport takes the whole path for the
 * command line.
 */
#include "phone_book_import.h"

#include "contact_text.h"
#include "contacts_csv.h"
#include "phone_number.h"
#include "cp1252.h"
#include "io_error.h"
#include "latin_letters.h"
#include "vcard.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvara {
namespace {

using contacts::Contact;
using contacts::ContactText;

// The most bytes an entry may put in each field, one fewer than the field's width. The messages
// further down spell out 35 characters for name and company, so a changed width has to be changed
// there too.
constexpr std::size_t kNameMost = PhoneRecord::kNameWidth - 1;
constexpr std::size_t kCompanyMost = PhoneRecord::kCompanyWidth - 1;
constexpr std::size_t kNumberMost = PhoneRecord::kPhoneWidth - 1;

// The charset a text names decides only when it is one of the single-byte ones listed here, which
// are all read as Windows-1252. Otherwise valid UTF-8 is read as UTF-8, whatever the charset says,
// and bytes that are not valid UTF-8 fall back to Windows-1252.
QString Decoded(const ContactText& text)
{
    const std::string charset = contacts::UpperCase(text.charset);
    const bool windows = charset == "WINDOWS-1252" || charset == "CP1252" || charset == "ISO-8859-1" ||
                         charset == "ISO8859-1" || charset == "LATIN1" || charset == "US-ASCII" || charset == "ASCII";
    if (!windows && contacts::IsUtf8(text.bytes)) {
        return QString::fromUtf8(text.bytes.data(), static_cast<qsizetype>(text.bytes.size()));
    }
    return ui::FromCp1252(text.bytes);
}

// Whether Windows-1252 has a byte for each character of the Basic Multilingual Plane.
const std::vector<bool>& HeldCharacters()
{
    // Built on the first call by a round trip: all 65,536 code units go to Windows-1252 and back,
    // and one is held when it returns unchanged. Comparing by index needs a conversion that gives
    // exactly one character for each it takes.
    static const std::vector<bool> held = [] {
        QString all(0x10000, Qt::Uninitialized);
        for (int u = 0; u < 0x10000; ++u) {
            all[u] = QChar(static_cast<char16_t>(u));
        }
        const QString back = ui::FromCp1252(ui::ToCp1252(all));
        std::vector<bool> table(0x10000);
        for (int u = 0; u < 0x10000; ++u) {
            table[static_cast<std::size_t>(u)] = back[u] == all[u];
        }
        return table;
    }();
    return held;
}

// The text in Windows-1252: every character it has no byte for becomes "?" and is noted.
std::string Held(const QString& text, QString& unheld)
{
    const std::vector<bool>& held = HeldCharacters();
    QString single;
    single.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An emoji is two code units but one character, so the pair becomes a single "?" and is
        // noted whole. A surrogate without its partner goes to the table like any other unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            unheld += text.mid(i, 2);
            single += QLatin1Char('?');
            ++i;
        } else if (!held[text[i].unicode()]) {
            unheld += text[i];
            single += QLatin1Char('?');
        } else {
            single += text[i];
        }
    }
    return ui::ToCp1252(single);
}

// The text with what Windows-1252 cannot hold written in Latin letters, where a script
// has them.
QString Latin(const QString& text)
{
    const std::vector<bool>& held = HeldCharacters();
    return InLatinLetters(text, [&held](QChar c) { return held[c.unicode()]; });
}

// The first letter of a text folded to A to Z: accents dropped (É is E), a few letters
// of their own taken for the Latin letter they are written as; none for anything else.
std::optional<char> FoldedLetter(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
    if (at == text.size()) {
        return std::nullopt;
    }
    QChar c = text[at];
    // Only a canonical decomposition is followed: É is E and an accent, and the E is kept.
    // Compatibility forms such as a circled digit stay as they are and end up without a letter.
    const QString decomposed = c.decomposition();
    if (!decomposed.isEmpty() && c.decompositionTag() == QChar::Canonical) {
        c = decomposed[0];
    }
    // These have no canonical decomposition, so the step above leaves them unchanged and they need
    // a table.
    static const std::map<char16_t, char> kOwnLetters = {
        {u'ß', 'S'}, {u'Æ', 'A'}, {u'æ', 'A'}, {u'Ø', 'O'}, {u'ø', 'O'}, {u'Œ', 'O'}, {u'œ', 'O'},
        {u'Ł', 'L'}, {u'ł', 'L'}, {u'Đ', 'D'}, {u'đ', 'D'}, {u'Þ', 'T'}, {u'þ', 'T'}, {u'ı', 'I'},
    };
    if (const auto own = kOwnLetters.find(c.unicode()); own != kOwnLetters.end()) {
        return own->second;
    }
    const char16_t upper = c.toUpper().unicode();
    if (upper >= u'A' && upper <= u'Z') {
        return static_cast<char>(upper);
    }
    // Only the first character that is not a blank is looked at: "3M" has no letter, and the M is
    // not searched for.
    return std::nullopt;
}

// Cuts bytes to at most `most`; true when something was cut.
bool CutTo(std::string& bytes, std::size_t most)
{
    if (bytes.size() <= most) {
        return false;
    }
    // The bytes are Windows-1252, one to a character, so a cut at any place leaves whole
    // characters.
    bytes.resize(most);
    return true;
}

// The name of a further number's entry: the name, cut to leave room, and the kind.
std::string NamedFor(const std::string& name, const std::string& suffix, bool& cut)
{
    if (name.size() + suffix.size() <= kNameMost) {
        return name + suffix;
    }
    // With room for 35 bytes, a 30-byte name and " (mobile)" of 9 would need 39: the name is cut
    // to 26 and the suffix stays whole, since it is what tells the entries apart.
    cut = true;
    // A suffix that fills the field by itself would leave the name no room, and a longer one would
    // make the subtraction below wrap round. The joined text is simply cut instead.
    if (suffix.size() >= kNameMost) {
        return (name + suffix).substr(0, kNameMost);
    }
    return name.substr(0, kNameMost - suffix.size()) + suffix;
}

// A text of a contact, at most 1 KiB of it: every field is cut far shorter in the end,
// and a hostile file's megabytes are never decoded, compared or quoted in the summary.
// The cut falls between two UTF-8 characters.
ContactText Shortened(const ContactText& text)
{
    constexpr std::size_t kMost = 1024;
    if (text.bytes.size() <= kMost) {
        return text;
    }
    // bytes[cut] is the first byte to go. While it continues a character, the cut moves back: a
    // two-byte character at 1023 and 1024 gives a cut at 1023, and the character is dropped whole.
    std::size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text.bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return ContactText{text.bytes.substr(0, cut), text.charset};
}

// A number as the phone book stores it: a contact of our own keeps its number as it
// stands when it fits; every number is fitted without losing a digit, or refused.
contacts::FittedNumber FittedFor(const std::string& number, bool ours)
{
    if (ours && number.size() <= kNumberMost) {
        return {contacts::FittedNumber::Outcome::AsGiven, number, false};
    }
    return contacts::FitPhoneNumber(number, kNumberMost);
}

// Adds one entry for each usable number of a contact to the plan, and a refusal for what cannot be
// stored. A contact that carries a letter is taken as the program's own: its texts are not trimmed
// or transliterated, and it goes in even without a name or a number.
void PlanContact(const Contact& contact, const std::string& unit, EntryPlan& plan)
{
    const bool ours = contact.letter.has_value();
    auto shown = [ours](const ContactText& text) {
        // Composed form matters for what follows: an "e" with a separate combining accent becomes
        // é, which Windows-1252 has, where the accent alone would turn into a "?".
        const QString decoded = Decoded(Shortened(text)).normalized(QString::NormalizationForm_C);
        return ours ? decoded : decoded.trimmed();
    };
    QString name = shown(contact.name);
    const QString company = shown(contact.company);
    // A contact with only a company is filed under the company's name; the refusal below is for
    // one that has neither.
    if (!ours && name.isEmpty()) {
        name = company;
    }
    if (!ours && name.isEmpty()) {
        plan.refused.push_back({contact.line, contact.numbers.empty() ? "a " + unit + " without a name or number"
                                                                       : "a " + unit + " without a name"});
        return;
    }
    // Each number as it will be stored; one that cannot be stored whole is refused, and
    // the contact's other numbers still go in.
    struct Number {
        // Points into contact.numbers, which outlives this list, so label and preference need no
        // copy.
        const contacts::ContactNumber* given;
        std::string bytes;
        QString unheld;
        contacts::FittedNumber fitted;
    };
    std::vector<Number> numbers;
    bool refusedNumber = false;
    for (const contacts::ContactNumber& number : contact.numbers) {
        // A blank number is passed over without a refusal. If nothing else is left, the contact is
        // refused once, as one without a number.
        if (!ours && Decoded(number.number).trimmed().isEmpty()) {
            continue;
        }
        Number one{&number, {}, {}, {}};
        one.bytes = Held(shown(number.number), one.unheld);
        one.fitted = FittedFor(one.bytes, ours);
        if (!one.fitted.Fits()) {
            plan.refused.push_back({contact.line, "a number too long for the phone book (\"" + name.toStdString() +
                                                      "\"): " + ui::FromCp1252(contacts::TooLongReason(one.bytes, kNumberMost)).toStdString()});
            refusedNumber = true;
            continue;
        }
        numbers.push_back(std::move(one));
    }
    // Each number that did not fit already has its own refusal, so a second one for a missing
    // number would count the contact twice.
    if (numbers.empty() && refusedNumber) {
        return;
    }
    if (numbers.empty() && !ours) {
        plan.refused.push_back({contact.line, "a " + unit + " without a number (\"" + name.toStdString() + "\")"});
        return;
    }
    // The preferred number goes first, under the name itself; the others keep their order.
    std::stable_partition(numbers.begin(), numbers.end(), [](const Number& number) { return number.given->preferred; });

    char letter = kNoLetterFiling;
    if (ours) {
        letter = *contact.letter;
    } else {
        // Transliterated before it is folded, so that "Иван" is filed under I. The full name is
        // used only when the family name is empty; a family name that starts with a digit gets no
        // letter even if the name has one.
        const QString family = Latin(shown(contact.familyName));
        letter = FoldedLetter(family.isEmpty() ? Latin(name) : family).value_or(kNoLetterFiling);
    }

    // What all entries of the contact share: line, company, letter and the notes on both texts.
    // Each number below starts from a copy and adds its own name, phone and notes.
    PlannedEntry base;
    base.line = contact.line;
    // Ours are stored exactly; another file's names of other scripts in Latin letters.
    const QString latinName = ours ? name : Latin(name);
    const QString latinCompany = ours ? company : Latin(company);
    // Compared before Held runs, so that a "?" put in for a missing character does not count as a
    // transliteration.
    base.inLatin = latinName != name || latinCompany != company;
    base.exact = ours;
    std::string nameBytes = Held(latinName, base.unheld);
    std::string companyBytes = Held(latinCompany, base.unheld);
    base.companyCut = CutTo(companyBytes, kCompanyMost);
    // Kept before the cut, because an entry with a suffix is cut afresh from the full name. Adding
    // the suffix to the cut name would hide from NamedFor how much was lost.
    const std::string fullName = nameBytes;
    base.nameCut = CutTo(nameBytes, kNameMost);
    base.record.SetSortLetter(letter);
    base.record.SetCompany(companyBytes);

    std::map<std::string, int> kinds;
    // Only a contact of our own gets here without numbers; the others were refused above. It
    // becomes a single entry with no phone set.
    if (numbers.empty()) {
        PlannedEntry entry = base;
        entry.shownName = name.toStdString();
        entry.record.SetName(nameBytes);
        plan.entries.push_back(std::move(entry));
        return;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        PlannedEntry entry = base;
        entry.unheld += numbers[i].unheld;
        if (i > 0) {
            // Names such as "Ann Smith (mobile)", "Ann Smith (mobile 2)" or "Ann Smith (2)".
            const std::string& kind = numbers[i].given->label;
            // The first entry shows no kind in its name but still counts as one of its kind. With
            // the labels mobile, mobile, work the second number is "(mobile 2)" and the third
            // "(work)"; with work, mobile, mobile they are "(mobile)" and "(mobile 2)".
            const int seen = ++kinds[kind] + (numbers[0].given->label == kind ? 1 : 0);
            // A number without a label is called by its place in the reordered list, so the second
            // is "(2)".
            std::string suffix = kind.empty() ? std::to_string(i + 1)
                                              : (seen > 1 ? kind + " " + std::to_string(seen) : kind);
            suffix = " (" + suffix + ")";
            // The flag copied from base tells of the name without a suffix. NamedFor sets it again
            // if this longer name had to be cut.
            entry.nameCut = false;
            entry.record.SetName(NamedFor(fullName, suffix, entry.nameCut));
            entry.shownName = name.toStdString() + suffix;
        } else {
            entry.record.SetName(nameBytes);
            entry.shownName = name.toStdString();
        }
        const contacts::FittedNumber& fitted = numbers[i].fitted;
        entry.numberCut = fitted.outcome == contacts::FittedNumber::Outcome::Compacted;
        entry.trunkZeroDropped = fitted.trunkZeroDropped;
        // The number as it came is kept beside the fitted one, so that the summary can show both.
        entry.givenNumber = numbers[i].bytes;
        entry.record.SetPhone(fitted.number);
        plan.entries.push_back(std::move(entry));
    }
}

// The key that tells whether two entries are the same: their Name and Phone as stored.
std::string KeyOf(const PhoneRecord& record)
{
    // The zero byte keeps the two fields apart: without it, "Ann1" with "23" and "Ann" with "123"
    // would give the same key. Company and letter are not part of it, so an entry that differs
    // only in those counts as already there.
    std::string key = record.Name();
    key += '\0';
    key += record.Phone();
    return key;
}

// Which planned entries phone.dat does not hold yet; reads phone.dat, every call checked.
ImportOutcome SortOut(DataStore& store, const EntryPlan& plan, std::int64_t limit)
{
    // Both callers hold the folder's lock while this runs. It uses store.phone as its read buffer,
    // so what was in there is lost, and it leaves the phone file open, which ImportEntries relies
    // on to append.
    ImportOutcome outcome;
    outcome.limit = limit;
    std::unordered_set<std::string> present;
    RecordFile& phones = store.phoneFile;
    phones.Open();
    IoCheck();
    while (!CheckedAtEnd(phones)) {
        phones.Read(store.phone);
        IoCheck();
        // Deleted records are counted here, since they still take up room in the file, but their
        // keys are left out below, so that a deleted entry can be imported again.
        ++outcome.recordsBefore;
        if (store.phone.SortLetter() != PhoneRecord::kDeletedLetter) {
            present.insert(KeyOf(store.phone));
        }
    }
    for (const PlannedEntry& entry : plan.entries) {
        // Inserting the key as it is tested also catches repeats within the plan: the second of
        // two equal entries counts as already there.
        if (present.insert(KeyOf(entry.record)).second) {
            outcome.added.push_back(entry);
        } else {
            ++outcome.alreadyThere;
        }
    }
    // A book that ends up exactly at the limit is accepted. The added entries stay in the outcome
    // so that the message can say how many there would have been.
    if (outcome.recordsBefore + static_cast<std::int64_t>(outcome.added.size()) > limit) {
        outcome.status = ImportOutcome::Status::OverLimit;
    }
    return outcome;
}

// English grouping whatever the user's locale, to match the English messages: 1234 is "1,234".
QString Number(std::int64_t n)
{
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

// The singular is for exactly 1: "0 entries", "1 entry", "2 entries".
QString Counted(std::int64_t n, const QString& one, const QString& many)
{
    return Number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// How many entries each kind of change touched. One entry may be counted in several of the fields.
struct Counts {
    int names = 0, companies = 0, numbers = 0, unheld = 0, latin = 0, apart = 0;
};

Counts CountsOf(const std::vector<PlannedEntry>& entries)
{
    Counts counts;
    for (const PlannedEntry& entry : entries) {
        counts.names += entry.nameCut;
        counts.companies += entry.companyCut;
        // An entry counts once here even when its number lost both its separators and a trunk
        // zero, whereas a cut name and a cut company are counted apart.
        counts.numbers += entry.numberCut || entry.trunkZeroDropped;
        counts.unheld += !entry.unheld.isEmpty();
        counts.latin += entry.inLatin;
        counts.apart += entry.keptApart;
    }
    return counts;
}

// Flushed at once, so that what goes to stderr and to stdout appears in the order it was said.
void Say(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// The whole content of a file, or of standard input for "-", up to `most` bytes: a larger
// file, a device or a pipe that does not end sets tooLarge once one byte more has come, so
// that nothing past the limit is held. 0 or the system's code.
int ReadWhole(const QByteArray& path, std::size_t most, std::string& bytes, bool& tooLarge)
{
    tooLarge = false;
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // A regular file tells its size beforehand, so one past the limit is turned away without
        // reading a byte. The loop below tests the limit all the same, since a file can grow while
        // it is read.
        if (static_cast<std::uint64_t>(status.st_size) > most) {
            tooLarge = true;
            if (!standardInput) {
                ::close(fd);
            }
            return 0;
        }
        bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    } else {
        // A pipe or a device: room for the most it may bring, taken once, so that growing
        // never holds two copies. Pages that are not written to take no memory.
        bytes.reserve(most + 1);
    }
    int code = 0;
    char buffer[64 * 1024];
    for (;;) {
        if (bytes.size() > most) {
            tooLarge = true;
            bytes.clear();
            bytes.shrink_to_fit();
            break;
        }
        // Room for one byte past the limit and no more. With a limit of 10 and 10 bytes read, one
        // more byte is asked for: if it comes the input is too large, and if the end comes the 10
        // bytes are the whole of it.
        const std::size_t room = std::min(sizeof buffer, most + 1 - bytes.size());
        const ssize_t got = ::read(fd, buffer, room);
        // A signal can interrupt a read before any byte has come; that is no failure, and the read
        // is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Taken before the file is closed, as close may set errno itself.
            code = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput) {
        ::close(fd);
    }
    return code;
}

// Two different names never become one in the phone book, whether a transliteration, a
// "?" or a cut made them alike: the later one gets a count, "Li Xiaolong 2".
void KeepNamesApart(EntryPlan& plan)
{
    std::unordered_map<std::string, std::string> nameOf;  // stored name -> the name it stands for
    for (PlannedEntry& entry : plan.entries) {
        const std::string stored = entry.record.Name();
        const auto [at, isNew] = nameOf.emplace(stored, entry.shownName);
        // An equal shown name is the same name again, not a clash; SortOut deals with repeats. An
        // exact entry keeps its stored name even if another has it, because it has to come back as
        // it was.
        if (isNew || at->second == entry.shownName || entry.exact) {
            continue;
        }
        // Tries 2, 3 and so on until a name is free or already stands for this same shown name, so
        // all entries of one name share one count. Each count gives a different text, so the
        // search ends. Counts follow file order: importing the same file again gives the same
        // names, which SortOut then finds in the book.
        for (int count = 2;; ++count) {
            const std::string suffix = " " + std::to_string(count);
            // The stored name gives way to the count: 35 bytes and " 2" become the first 33 bytes
            // and " 2".
            std::string other = stored.substr(0, std::min(stored.size(), kNameMost - suffix.size())) + suffix;
            const auto [taken, free] = nameOf.emplace(other, entry.shownName);
            if (free || taken->second == entry.shownName) {
                entry.record.SetName(other);
                entry.keptApart = true;
                break;
            }
        }
    }
}

}  // namespace

// Finds out what the bytes are and has them parsed as vCards or CSV. Failure shows in the result:
// tooMany when the parser stopped at `most`, and otherwise a kind that UnreadableFileText has a
// message for.
ContactFile ReadContactFile(std::string_view bytes, std::size_t most)
{
    // Windows programs write UTF-16 with its byte-order mark: read as the same text in UTF-8.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        auto decode = QStringDecoder(bytes.starts_with("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                    : QStringConverter::Utf16BE);
        const QString text = decode(QByteArrayView(bytes.data() + 2, static_cast<qsizetype>(bytes.size() - 2)));
        const std::string utf8 = text.toStdString();
        // UTF-8 contains neither the byte 0xFF nor 0xFE, so the second call cannot take this
        // branch again.
        return ReadContactFile(utf8, most);
    }
    ContactFile file;
    if (contacts::LooksLikeVCard(bytes)) {
        file.kind = ContactFile::Kind::VCard;
        file.parsed = contacts::ReadVCards(bytes, most);
        file.tooMany = file.parsed.stoppedAtLimit;
        return file;
    }
    // A file with zero bytes in it is no text, and text without a separator or a known
    // column in its first row is no table.
    if (bytes.find('\0') != std::string_view::npos) {
        return file;
    }
    contacts::CsvContacts csv = contacts::ReadContactsCsv(bytes, most);
    // Set whether or not the table is usable, since the messages need the limit flag and the
    // header of a refused file as well.
    file.tooMany = csv.parsed.stoppedAtLimit;
    file.header = csv.header;
    if (csv.usable) {
        file.kind = ContactFile::Kind::Csv;
        file.parsed = std::move(csv.parsed);
    } else if (csv.header.find_first_of(",;\t") != std::string::npos) {
        // A separator in the first row suggests a table whose columns are not known, and the user
        // is told which names to give them. Without one the file is reported as neither format.
        file.kind = ContactFile::Kind::CsvWithoutColumns;
    }
    return file;
}

// Works on the parsed file alone, without the store, so one plan can serve both a preview and the
// import after it.
EntryPlan PlanEntries(const ContactFile& file)
{
    EntryPlan plan;
    plan.unit = file.kind == ContactFile::Kind::Csv ? "row" : "card";
    for (const Contact& contact : file.parsed.contacts) {
        PlanContact(contact, plan.unit, plan);
    }
    // Needs every contact planned first, as a clash can be between any two entries of the file.
    KeepNamesApart(plan);
    for (const contacts::ContactProblem& problem : file.parsed.problems) {
        plan.refused.push_back({problem.line, problem.what});
    }
    // Refusals from planning and problems from parsing are brought into line order. ImportQuestion
    // and NothingToAddText quote the front one as the first in the file, and the stable sort keeps
    // the order of several on one line.
    std::stable_sort(plan.refused.begin(), plan.refused.end(),
                     [](const RefusedContact& a, const RefusedContact& b) { return a.line < b.line; });
    return plan;
}

// Tells what an import would do at this moment. The lock is let go on return, so the answer may no
// longer hold when the user agrees; ImportEntries therefore does not take it over.
ImportOutcome PreviewImport(DataStore& store, const EntryPlan& plan, std::int64_t limit)
{
    const auto hold = store.Shared();
    if (!hold) {
        ImportOutcome busy;
        busy.status = ImportOutcome::Status::Busy;
        return busy;
    }
    return SortOut(store, plan, limit);
}

ImportOutcome ImportEntries(DataStore& store, const EntryPlan& plan, std::int64_t limit)
{
    // Held from the comparison to the last write, so that no other desk can add the same entry or
    // use up the room in between.
    const auto hold = store.Exclusive();
    if (!hold) {
        ImportOutcome busy;
        busy.status = ImportOutcome::Status::Busy;
        return busy;
    }
    ImportOutcome outcome = SortOut(store, plan, limit);
    // Past the limit nothing is written at all, rather than as many entries as would fit.
    if (outcome.status != ImportOutcome::Status::Done) {
        return outcome;
    }
    RecordFile& phones = store.phoneFile;
    const std::int32_t end = phones.Size();
    IoCheck();
    // SortOut has read through the file, and new records go after its last one; the places of
    // deleted records are not filled again.
    phones.Seek(end);
    IoCheck();
    for (const PlannedEntry& entry : outcome.added) {
        phones.Write(entry.record);
        IoCheck();
    }
    return outcome;
}

// Refused contacts change the status only when the import itself went through: the other entries
// are in the book by then.
int ImportStatus(const ImportOutcome& outcome, const EntryPlan& plan)
{
    if (outcome.status == ImportOutcome::Status::Busy) {
        return EBUSY;
    }
    if (outcome.status == ImportOutcome::Status::OverLimit) {
        return kImportOverLimit;
    }
    return plan.refused.empty() ? kImportAllIn : kImportSomeRefused;
}

std::string ImportSummary(const ImportOutcome& outcome, const EntryPlan& plan, const QString& source)
{
    QStringList lines;
    // Nothing was written in this case, so the lists of cuts and changes are left out and the one
    // sentence is the whole summary.
    if (outcome.status == ImportOutcome::Status::OverLimit) {
        lines << QStringLiteral("Nothing was added from %1: the phone book holds %2 records, and %3 would "
                                "take it past its limit of %4.")
                     .arg(source, Number(outcome.recordsBefore),
                          Counted(static_cast<std::int64_t>(outcome.added.size()), QStringLiteral("new entry"),
                                  QStringLiteral("new entries")),
                          Number(outcome.limit));
        return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString();
    }
    // Counted over the added entries alone: what would have been cut or changed in an entry
    // already there is not reported.
    const Counts counts = CountsOf(outcome.added);
    lines << QStringLiteral("Added to the phone book from %1: %2")
                 .arg(source, Number(static_cast<std::int64_t>(outcome.added.size())));
    lines << QStringLiteral("Already there: %1").arg(Number(outcome.alreadyThere));
    // Counts cuts, not entries: one with both its name and its company cut adds two, and a contact
    // with three numbers and a long company adds three.
    lines << QStringLiteral("Cut to fit: %1").arg(Number(counts.names + counts.companies));
    for (const PlannedEntry& entry : outcome.added) {
        const QString name = QString::fromStdString(entry.shownName);
        if (entry.nameCut) {
            // Both texts go into one arg() call, which fills %2 and %3 together. In two calls, a
            // "%3" within a name would be taken for a place to fill.
            lines << QStringLiteral("  line %1: name cut to 35 characters: \"%2\" is \"%3\"")
                         .arg(entry.line)
                         .arg(name, ui::FromCp1252(entry.record.Name()));
        }
        if (entry.companyCut) {
            lines << QStringLiteral("  line %1: company cut to 35 characters: \"%2\" (\"%3\")")
                         .arg(entry.line)
                         .arg(ui::FromCp1252(entry.record.Company()), name);
        }
    }
    lines << QStringLiteral("Numbers stored without their separators or a (0), every digit kept: %1")
                 .arg(Number(counts.numbers));
    for (const PlannedEntry& entry : outcome.added) {
        // The same test as in CountsOf, so that the lines listed agree with the number above them.
        if (entry.numberCut || entry.trunkZeroDropped) {
            lines << QStringLiteral("  line %1: %2 is %3 (\"%4\")")
                         .arg(entry.line)
                         .arg(ui::FromCp1252(entry.givenNumber), ui::FromCp1252(entry.record.Phone()),
                              QString::fromStdString(entry.shownName));
        }
    }
    lines << QStringLiteral("Written in Latin letters: %1")
                 .arg(Counted(counts.latin, QStringLiteral("entry"), QStringLiteral("entries")));
    for (const PlannedEntry& entry : outcome.added) {
        if (entry.inLatin) {
            lines << QStringLiteral("  line %1: \"%2\" is \"%3\"")
                         .arg(entry.line)
                         .arg(QString::fromStdString(entry.shownName), ui::FromCp1252(entry.record.Name()));
        }
    }
    lines << QStringLiteral("Given a count, since another name would have become the same: %1")
                 .arg(Counted(counts.apart, QStringLiteral("entry"), QStringLiteral("entries")));
    for (const PlannedEntry& entry : outcome.added) {
        if (entry.keptApart) {
            lines << QStringLiteral("  line %1: \"%2\" is \"%3\"")
                         .arg(entry.line)
                         .arg(QString::fromStdString(entry.shownName), ui::FromCp1252(entry.record.Name()));
        }
    }
    lines << QStringLiteral("Characters the phone book cannot hold, written as \"?\": %1")
                 .arg(Counted(counts.unheld, QStringLiteral("entry"), QStringLiteral("entries")));
    for (const PlannedEntry& entry : outcome.added) {
        if (!entry.unheld.isEmpty()) {
            lines << QStringLiteral("  line %1: \"%2\": %3")
                         .arg(entry.line)
                         .arg(QString::fromStdString(entry.shownName), entry.unheld);
        }
    }
    // Refusals come from the plan, not the outcome, so they are listed even when no entry was
    // added.
    lines << QStringLiteral("Refused: %1").arg(Number(static_cast<std::int64_t>(plan.refused.size())));
    for (const RefusedContact& refused : plan.refused) {
        lines << QStringLiteral("  line %1: %2").arg(refused.line).arg(QString::fromStdString(refused.reason));
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString();
}

// The question to ask after a preview, followed by one sentence of the notes that apply: "Add 12
// entries to the phone book? 3 are already there; 1 name will be cut to 35 characters."
QString ImportQuestion(const ImportOutcome& preview, const EntryPlan& plan)
{
    const Counts counts = CountsOf(preview.added);
    QString question = QStringLiteral("Add %1 to the phone book?")
                           .arg(Counted(static_cast<std::int64_t>(preview.added.size()), QStringLiteral("entry"),
                                        QStringLiteral("entries")));
    QStringList notes;
    if (preview.alreadyThere > 0) {
        notes << (preview.alreadyThere == 1 ? QStringLiteral("1 is already there")
                                            : QStringLiteral("%1 are already there").arg(Number(preview.alreadyThere)));
    }
    if (counts.names > 0) {
        notes << QStringLiteral("%1 will be cut to 35 characters")
                     .arg(Counted(counts.names, QStringLiteral("name"), QStringLiteral("names")));
    }
    if (counts.companies > 0) {
        notes << QStringLiteral("%1 will be cut to 35 characters")
                     .arg(Counted(counts.companies, QStringLiteral("company"), QStringLiteral("companies")));
    }
    if (counts.numbers > 0) {
        notes << QStringLiteral("%1 will lose separators or a (0) but keep every digit dialled")
                     .arg(Counted(counts.numbers, QStringLiteral("number"), QStringLiteral("numbers")));
    }
    if (counts.latin > 0) {
        notes << QStringLiteral("%1 will be written in Latin letters")
                     .arg(Counted(counts.latin, QStringLiteral("name"), QStringLiteral("names")));
    }
    if (counts.apart > 0) {
        notes << QStringLiteral("%1 will be given a count to keep it apart from another")
                     .arg(Counted(counts.apart, QStringLiteral("name"), QStringLiteral("names")));
    }
    if (counts.unheld > 0) {
        notes << QStringLiteral("%1 characters the phone book cannot hold, shown as \"?\"")
                     .arg(counts.unheld == 1 ? QStringLiteral("1 entry has") : QStringLiteral("%1 entries have").arg(counts.unheld));
    }
    if (!plan.refused.empty()) {
        // Only the first refusal is quoted, to keep the question short; the summary lists them
        // all. An "s" makes the plural of the unit: "1 row is refused", "2 cards are refused".
        notes << QStringLiteral("%1 (line %2: %3)")
                     .arg(Counted(static_cast<std::int64_t>(plan.refused.size()),
                                  QString::fromStdString(plan.unit + " is refused"),
                                  QString::fromStdString(plan.unit + "s are refused")))
                     .arg(plan.refused.front().line)
                     .arg(QString::fromStdString(plan.refused.front().reason));
    }
    if (!notes.isEmpty()) {
        question += QLatin1Char(' ') + notes.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    return question;
}

// Meant for a preview that adds nothing. SortOut puts each planned entry either among the added or
// the ones already there, so with both at zero the plan had no entries at all.
QString NothingToAddText(const ImportOutcome& preview, const EntryPlan& plan, const QString& source)
{
    QString text = preview.alreadyThere == 0
                       ? QStringLiteral("Nothing to add from %1: it holds no contact with a name and a number.").arg(source)
                       : QStringLiteral("Nothing to add from %1: %2 already in the phone book.")
                             .arg(source, preview.alreadyThere == 1
                                              ? QStringLiteral("its entry is")
                                              : QStringLiteral("its %1 entries are").arg(Number(preview.alreadyThere)));
    if (!plan.refused.empty()) {
        text += QStringLiteral(" %1 (line %2: %3).")
                    .arg(Counted(static_cast<std::int64_t>(plan.refused.size()),
                                 QString::fromStdString(plan.unit + " is refused"),
                                 QString::fromStdString(plan.unit + "s are refused")))
                    .arg(plan.refused.front().line)
                    .arg(QString::fromStdString(plan.refused.front().reason));
    }
    return text;
}

// The limit is given in whole MiB, rounded down by the integer division.
QString TooLargeFileText(const QString& source)
{
    return QStringLiteral("%1 is larger than one import takes (%2 MiB); nothing was added. Split it into "
                          "smaller files and import each.")
        .arg(source)
        .arg(kImportMostBytes / (1024 * 1024));
}

// Has a meaning only when UnreadableFileText gives a message; for a readable file it would still
// return a failure.
int UnreadableFileStatus(const ContactFile& file)
{
    return file.tooMany ? kImportOverLimit : kImportNotContacts;
}

// An empty text means the file can be imported, and RunPhoneBookImport goes by that.
QString UnreadableFileText(const ContactFile& file, const QString& source)
{
    // Tested before the kind, because a file stopped at the limit may well be a proper vCard or
    // CSV and would otherwise pass as readable.
    if (file.tooMany) {
        return QStringLiteral("%1 gives more than %2 entries, more than one import takes; nothing was added. "
                              "Split it into smaller files and import each.")
            .arg(source, Number(static_cast<std::int64_t>(kImportMostEntries)));
    }
    switch (file.kind) {
    case ContactFile::Kind::Neither:
        return QStringLiteral("%1 is neither a vCard nor a CSV file; nothing was added.").arg(source);
    case ContactFile::Kind::CsvWithoutColumns:
        return QStringLiteral("%1 has no column for the name or no column for a phone number in its header "
                              "\"%2\"; nothing was added. Name the columns Name (or First Name and Last Name), "
                              "Company and Phone.")
            .arg(source, QString::fromStdString(file.header).left(300));
    case ContactFile::Kind::VCard:
    case ContactFile::Kind::Csv:
        break;
    }
    return {};
}

// Reads and plans the whole file before the store is opened, so input that cannot be used leaves
// the data files alone. Only the summary of a finished import goes to stdout; every other message
// goes to stderr.
int RunPhoneBookImport(const PhoneBookImportRequest& request)
{
    const QString& source = request.source;
    EntryPlan plan;
    {
        // The file and its contacts are let go once the entries are planned.
        std::string bytes;
        bool tooLarge = false;
        if (const int code = ReadWhole(request.input, kImportMostBytes, bytes, tooLarge); code != 0) {
            Say(stderr, QStringLiteral("telvara: cannot read %1: %2\n")
                            .arg(source, QString::fromLocal8Bit(std::strerror(code)))
                            .toStdString());
            return code;
        }
        if (tooLarge) {
            Say(stderr, "telvara: " + TooLargeFileText(source).toStdString() + "\n");
            return kImportOverLimit;
        }
        const ContactFile file = ReadContactFile(bytes);
        if (const QString refusal = UnreadableFileText(file, source); !refusal.isEmpty()) {
            Say(stderr, "telvara: " + refusal.toStdString() + "\n");
            return UnreadableFileStatus(file);
        }
        plan = PlanEntries(file);
    }

    DataStore store;
    const OpenedFolder opened = store.OpenAll();
    if (!opened) {
        Say(stderr, "telvara: another desk is changing the data files; nothing was added. Try again in a moment.\n");
        return EBUSY;
    }
    // Reports each partial record that opening the files found at the end of one, and where its
    // bytes were put, before the import's own result.
    for (const TailCut& cut : opened.cuts) {
        Say(stderr, "telvara: " + cut.fileName + " ended in a partial record of " + std::to_string(cut.bytes) +
                        " bytes, kept in " + cut.keptIn + "\n");
    }
    const ImportOutcome outcome = ImportEntries(store, plan);
    // Opening the store does not keep the lock for the import: ImportEntries asks for it anew, and
    // another desk may have it by then.
    if (outcome.status == ImportOutcome::Status::Busy) {
        Say(stderr, "telvara: another desk is changing the data files; nothing was added. Try again in a moment.\n");
    } else if (outcome.status == ImportOutcome::Status::OverLimit) {
        Say(stderr, "telvara: " + ImportSummary(outcome, plan, source));
    } else {
        Say(stdout, ImportSummary(outcome, plan, source));
    }
    store.CloseAll();
    return ImportStatus(outcome, plan);
}

}  // namespace telvara
