#include "phone_book_dialog.h"

#include "dialer.h"
#include "message_box.h"
#include "phone_edit_dialog.h"
#include "phone_book_file.h"
#include "phone_entry_dialog.h"
#include "phone_book_import.h"

#include "cp1252.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace telvara {
namespace {

// A line's selected text is taken whole: a Name of the full field width, which another
// program may have stored without a terminator, still finds its record.
constexpr int kNameMax = static_cast<int>(PhoneRecord::kNameWidth);

void NoMatches(ui::Dialog* owner)
{
    ui::ShowMessageBox(owner, "No Matches found", "Error", ui::MessageBoxStyle::Ok);
}

constexpr std::string_view kImportCaption = "Phone Book";

void TellImport(ui::Dialog* owner, const QString& text, ui::MessageBoxStyle style)
{
    ui::ShowMessageBox(owner, ui::ToCp1252(text), kImportCaption, style);
}

// The local files among what is dragged; a drag of anything else is not taken.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files << url.toLocalFile();
            }
        }
    }
    return files;
}

}  // namespace

PhoneBookDialog::PhoneBookDialog(DataStore& store)
    : ui::Dialog(kTemplate), store_(store), entries_(*this, kIdEntries), letters_(*this, kIdLetterA, kIdLetterZ)
{
    OnCommands(kIdLetterA, kIdLetterZ, [this](int id) { PressLetter(static_cast<char>('A' + (id - kIdLetterA))); });
    OnCommand(kIdDelete, [this] { DeleteEntry(); });
    OnCommand(kIdEdit, [this] { EditEntry(); });
    OnCommand(kIdDial, [this] { DialEntry(); });
    OnCommand(kIdAdd, [this] { ui::OpenDialog<PhoneEntryDialog>(store_); });
    OnCommand(kIdQuit, [this] { CloseWindow(kIdQuit); });
    setAcceptDrops(true);
}

void PhoneBookDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

// The files are taken once the drop is over, so that the questions do not hold up the
// file manager's drag.
void PhoneBookDialog::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            for (const QString& file : files) {
                ImportContactFile(file);
            }
        },
        Qt::QueuedConnection);
}

// A contact file: read and judged without the folder, then counted against phone.dat
// under a shared hold for the question; on Yes, imported under an exclusive hold that
// counts again, and the letter on show is listed again.
void PhoneBookDialog::ImportContactFile(const QString& path)
{
    const QFileInfo info(path);
    const QString source = info.fileName();
    // A folder, a pipe or a device would give nothing, or keep the window waiting.
    if (!info.isFile()) {
        TellImport(this, QStringLiteral("%1 is not a file; nothing was added.").arg(source),
                   ui::MessageBoxStyle::OkExclamation);
        return;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        TellImport(this, QStringLiteral("Cannot read %1: %2").arg(source, input.errorString()),
                   ui::MessageBoxStyle::OkExclamation);
        return;
    }
    const QByteArray bytes = input.readAll();
    input.close();
    const ContactFile file = ReadContactFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (const QString refusal = UnreadableFileText(file, source); !refusal.isEmpty()) {
        TellImport(this, refusal, ui::MessageBoxStyle::OkExclamation);
        return;
    }
    const EntryPlan plan = PlanEntries(file);
    const ImportOutcome preview = PreviewImport(store_, plan);
    if (preview.status == ImportOutcome::Status::Busy) {
        ui::TellFolderBusy(this);
        return;
    }
    if (preview.status == ImportOutcome::Status::OverLimit) {
        TellImport(this, QString::fromStdString(ImportSummary(preview, plan, source)).trimmed(),
                   ui::MessageBoxStyle::OkExclamation);
        return;
    }
    if (preview.added.empty()) {
        TellImport(this, NothingToAddText(preview, plan, source), ui::MessageBoxStyle::OkInformation);
        return;
    }
    if (ui::ShowMessageBox(this, ui::ToCp1252(ImportQuestion(preview, plan)), kImportCaption,
                           ui::MessageBoxStyle::YesNo) != ui::kBoxYes) {
        return;
    }
    const ImportOutcome outcome = ImportEntries(store_, plan);
    if (outcome.status == ImportOutcome::Status::Busy) {
        ui::TellFolderBusy(this);
        return;
    }
    if (outcome.status == ImportOutcome::Status::OverLimit) {
        TellImport(this, QString::fromStdString(ImportSummary(outcome, plan, source)).trimmed(),
                   ui::MessageBoxStyle::OkExclamation);
        return;
    }
    ShowLetterAgain();
}

std::optional<PhoneBookDialog::Line> PhoneBookDialog::SelectedLine() const
{
    std::string name;
    if (entries_.SelectedText(name, kNameMax) < 0) {
        return std::nullopt;
    }
    const int row = entries_.SelectedIndex();
    return Line{name, entries_.Tag(row)};
}

int PhoneBookDialog::RowOf(const Line& line) const
{
    // A record is listed once at most: its tag finds its line.
    for (int row = 0; row < entries_.Count(); ++row) {
        if (entries_.Tag(row) == line.index && entries_.ItemText(row) == line.name) {
            return row;
        }
    }
    return -1;
}

// The list is rebuilt from phone.dat with the entries filed under the letter, whose button
// stays down while they are listed. When the folder stays busy, the window stays as it was.
bool PhoneBookDialog::ShowLetter(char letter)
{
    const std::optional<std::vector<PhoneBookFile::Filed>> filed = PhoneBookFile(store_).FiledUnder(letter);
    if (!filed) {
        ui::TellFolderBusy(this);
        return false;
    }
    std::vector<ui::ItemList::Line> lines;
    lines.reserve(filed->size());
    for (const PhoneBookFile::Filed& entry : *filed) {
        lines.push_back({entry.name, entry.index});
    }
    letter_ = letter;
    letters_.HoldDown(kIdLetterA + (letter - 'A'));
    entries_.Clear();
    entries_.AddAll(lines);
    return true;
}

// A letter button: its entries are listed, and the keyboard goes on in the list.
void PhoneBookDialog::PressLetter(char letter)
{
    if (ShowLetter(letter)) {
        entries_.Focus();
    }
}

// An edit dialog opened here saved: the list shows what phone.dat now holds.
void PhoneBookDialog::ShowLetterAgain()
{
    if (letter_) {
        ShowLetter(*letter_);
    }
}

// Delete: after the user's OK, the line's record is marked deleted and the line goes;
// a record that no longer carries the line's name is left alone, and so is the line.
void PhoneBookDialog::DeleteEntry()
{
    const std::optional<Line> line = SelectedLine();
    if (!line) {
        return;
    }
    if (ui::ShowMessageBox(this, "Are you sure you want to delete " + line->name + "?", "DELETE?",
                           ui::MessageBoxStyle::OkCancel) != ui::kBoxOk) {
        return;
    }
    // Found again only now: other windows and desks may have changed phone.dat while the
    // question was open.
    switch (PhoneBookFile(store_).Delete(line->index, line->name)) {
    case PhoneBookFile::Outcome::FolderBusy:
        ui::TellFolderBusy(this);
        return;
    case PhoneBookFile::Outcome::Gone:
        return;
    case PhoneBookFile::Outcome::Done:
        break;
    }
    entries_.Delete(RowOf(*line));
}

// Edit: an edit dialog on the line's record, which tells this window when it saved.
void PhoneBookDialog::EditEntry()
{
    const std::optional<Line> line = SelectedLine();
    if (!line) {
        return;
    }
    const PhoneBookFile::Found found = PhoneBookFile(store_).Find(line->index, line->name);
    if (found.outcome == PhoneBookFile::Outcome::FolderBusy) {
        ui::TellFolderBusy(this);
        return;
    }
    if (found.outcome == PhoneBookFile::Outcome::Gone) {
        NoMatches(this);
        return;
    }
    const PhoneEditBuffer entry{line->index, line->name, found.entry.Phone(), found.entry.Company(),
                                found.entry.SortLetter()};
    auto* editor = ui::OpenDialog<PhoneEditDialog>(store_, entry);
    // Connected with this window as context: once it has closed, a save tells nobody.
    connect(editor, &PhoneEditDialog::Saved, this, &PhoneBookDialog::ShowLetterAgain);
}

// Dial: the line's record's number, once the user says yes, the way Settings chose.
void PhoneBookDialog::DialEntry()
{
    const std::optional<Line> line = SelectedLine();
    if (!line) {
        return;
    }
    Dialer(store_, *this).Dial([this, &line]() -> std::optional<std::string> {
        const PhoneBookFile::Found found = PhoneBookFile(store_).Find(line->index, line->name);
        if (found.outcome == PhoneBookFile::Outcome::FolderBusy) {
            ui::TellFolderBusy(this);
            return std::nullopt;
        }
        if (found.outcome == PhoneBookFile::Outcome::Gone) {
            NoMatches(this);
            return std::nullopt;
        }
        const std::string number = found.entry.Phone();
        if (ui::ShowMessageBox(this, "OK to dial " + number + "?", "DIAL", ui::MessageBoxStyle::YesNo) != ui::kBoxYes) {
            return std::nullopt;
        }
        return number;
    });
}

}  // namespace telvara
