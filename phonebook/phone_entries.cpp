/*
 * Lists, re-checks and rewrites phone.dat records through the one shared buffer store.phone;
 * callers take the folder hold first and keep it from ReadEntryNamed through RewriteEntry.
 */
#include "phone_entries.h"

#include "io_error.h"

namespace telvara {

std::vector<ui::ItemList::Line> EntriesFiledUnder(DataStore& store, char letter)
{
    std::vector<ui::ItemList::Line> lines;
    RecordFile& phones = store.phoneFile;
    phones.Open();
    IoCheck();
    // Records under other letters are counted too, so a tag is the record's place in phone.dat,
    // not its row.
    for (std::int32_t index = 0; !CheckedAtEnd(phones); ++index) {
        phones.Read(store.phone);
        IoCheck();
        if (store.phone.SortLetter() == letter) {
            lines.push_back({store.phone.Name(), index});
        }
    }
    return lines;
}

bool ReadEntryNamed(DataStore& store, std::int32_t index, std::string_view name)
{
    RecordFile& phones = store.phoneFile;
    const std::int32_t count = phones.Size();
    IoCheck();
    if (index < 0 || index >= count) {
        return false;
    }
    phones.Seek(index);
    IoCheck();
    phones.Read(store.phone);
    IoCheck();
    return store.phone.SortLetter() != PhoneRecord::kDeletedLetter && store.phone.Name() == name;
}

void RewriteEntry(DataStore& store, std::int32_t index)
{
    // Reading the record moved the position past it; without this seek the next record would be
    // overwritten.
    store.phoneFile.Seek(index);
    IoCheck();
    store.phoneFile.Write(store.phone);
    IoCheck();
}

}  // namespace telvara
