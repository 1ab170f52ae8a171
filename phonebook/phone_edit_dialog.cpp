#include "phone_edit_dialog.h"

#include "phone_entries.h"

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
// The dialog closes either way, without a message.
void PhoneEditDialog::SaveChanges()
{
    if (ReadEntryNamed(store_, entry_.index, entry_.oldName)) {
        store_.phone.SetSortLetter(entry_.sortLetter);
        fields_.CopyInto(store_.phone);
        RewriteEntry(store_, entry_.index);
        emit Saved();
    }
    CloseWindow(kIdSave);
}

}  // namespace telvara
