#include "phone_edit_dialog.h"

#include "message_box.h"
#include "phone_book_file.h"

namespace telvara {

PhoneEditDialog::PhoneEditDialog(DataStore& store, PhoneEditBuffer entry)
    : ui::Dialog(kTemplate), store_(store), entry_(std::move(entry)), fields_(*this)
{
    OnCommand(kIdSave, [this] { SaveChanges(); });
    OnCommand(kIdCancel, [this] { CloseWindow(kIdCancel); });
}

void PhoneEditDialog::SetUp()
{
    fields_.Show(entry_.oldName, entry_.phone, entry_.company);
    opened_ = fields_.Texts();
}

bool PhoneEditDialog::HoldsUnstoredText() const
{
    return fields_.Texts() != opened_;
}

// Save: the record is rewritten in its place with the texts shown, under its own letter,
// unless another window has changed or deleted it meanwhile; then nothing is written.
// The dialog closes either way, without a message; only a folder that stays busy keeps it
// open as it is, for Save again.
void PhoneEditDialog::SaveChanges()
{
    const PhoneBookFile::Outcome outcome =
        PhoneBookFile(store_).Rewrite(entry_.index, entry_.oldName, [this](PhoneRecord& entry) {
            entry.SetSortLetter(entry_.sortLetter);
            fields_.CopyInto(entry);
        });
    if (outcome == PhoneBookFile::Outcome::FolderBusy) {
        ui::TellFolderBusy(this);
        return;
    }
    const bool saved = outcome == PhoneBookFile::Outcome::Done;
    if (saved) {
        emit Saved();
    }
    CloseWindow(kIdSave);
}

}  // namespace telvara
