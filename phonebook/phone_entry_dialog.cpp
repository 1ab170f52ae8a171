#include "phone_entry_dialog.h"

#include "message_box.h"
#include "phone_book_file.h"
#include "phone_prefill.h"

#include <string>

namespace telvara {
namespace {

// Only the first character of Store Under is looked at.
constexpr int kFirstCharacterOnly = 2;
// Whatever length Store Under was given, for telling whether it changed.
constexpr int kStoreUnderWhole = 256;

bool IsSortingLetter(const std::string& text)
{
    return text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z';
}

}  // namespace

PhoneEntryDialog::PhoneEntryDialog(DataStore& store)
    : ui::Dialog(kTemplate), store_(store), fields_(*this), storeUnder_(*this, kIdStoreUnder)
{
    OnCommands(kIdLetterA, kIdLetterZ, [this](int id) { PutLetter(id); });
    OnCommand(kIdSave, [this] { SaveEntry(); });
    OnCommand(kIdCancel, [this] { CloseWindow(kIdCancel); });
}

// Opening: the caller last handed on by a reader, if any, as the new entry's Name and Phone.
void PhoneEntryDialog::SetUp()
{
    const PhonePrefill& prefill = ThePhonePrefill();
    fields_.Show(prefill.Name(), prefill.Phone(), {});
    stored_ = Typed();
}

std::vector<std::string> PhoneEntryDialog::Typed() const
{
    std::vector<std::string> typed = fields_.Texts();
    typed.push_back(storeUnder_.GetText(kStoreUnderWhole));
    return typed;
}

bool PhoneEntryDialog::HoldsUnstoredText() const
{
    return Typed() != stored_;
}

// A letter button: Store Under holds that letter and nothing else.
void PhoneEntryDialog::PutLetter(int id)
{
    storeUnder_.SetText(std::string(1, static_cast<char>('A' + (id - kIdLetterA))));
}

// Save: refused without a sorting letter; otherwise the entry goes at the end of
// phone.dat, the user is told, and the dialog closes.
void PhoneEntryDialog::SaveEntry()
{
    const std::string letter = storeUnder_.GetText(kFirstCharacterOnly);
    if (!IsSortingLetter(letter)) {
        ui::ShowMessageBox(this, "You must enter a sorting letter", "ERROR", ui::MessageBoxStyle::OkExclamation);
        return;
    }
    PhoneRecord entry;
    entry.SetSortLetter(letter[0]);
    fields_.CopyInto(entry);
    if (PhoneBookFile(store_).Add(entry) == PhoneBookFile::Outcome::FolderBusy) {
        ui::TellFolderBusy(this);
        return;
    }
    stored_ = Typed();

    ui::ShowMessageBox(this, "Name and Number has been saved", " ", ui::MessageBoxStyle::OkInformation);
    CloseWindow(kIdSave);
}

}  // namespace telvara
