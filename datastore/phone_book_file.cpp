/*
 * Lists, finds, appends, edits and marks deleted the records of the phone file, each public method
 * under a folder hold that lasts until it returns. All record data passes through the one shared
 * store.phone, so a read replaces whatever was there. Find, Rewrite and Delete go through
 * ReadNamed first, and the two that change a record then hand the same index to WriteAt.
 */
#include "phone_book_file.h"

#include "io_error.h"

namespace telvara {

std::vector<PhoneBookFile::Filed> EntriesFiledUnder(DataStore& store, char letter)
{
    std::vector<PhoneBookFile::Filed> entries;
    RecordFile& phones = store.phoneFile;
    // Opening puts the position at record 0; earlier calls may have left it anywhere.
    phones.Open();
    IoCheck();
    // The index counts skipped records too: with letters A, B, A, asking for A gives 0 and 2.
    for (std::int32_t index = 0; !CheckedAtEnd(phones); ++index) {
        phones.Read(store.phone);
        IoCheck();
        if (store.phone.SortLetter() == letter) {
            entries.push_back({store.phone.Name(), index});
        }
    }
    return entries;
}

std::optional<std::vector<PhoneBookFile::Filed>> PhoneBookFile::FiledUnder(char letter)
{
    const auto hold = store_.Shared();
    if (!hold) {
        return std::nullopt;
    }
    return EntriesFiledUnder(store_, letter);
}

PhoneBookFile::Found PhoneBookFile::Find(std::int32_t index, std::string_view name)
{
    const auto hold = store_.Shared();
    if (!hold) {
        return {Outcome::FolderBusy, {}};
    }
    if (!ReadNamed(index, name)) {
        return {Outcome::Gone, {}};
    }
    return {Outcome::Done, store_.phone};
}

PhoneBookFile::Outcome PhoneBookFile::Add(const PhoneRecord& entry)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    store_.phone = entry;
    RecordFile& phones = store_.phoneFile;
    const std::int32_t end = phones.Size();
    // A failed Size answers 0, so going on unchecked would write over the first record.
    IoCheck();
    WriteAt(end);
    return Outcome::Done;
}

PhoneBookFile::Outcome PhoneBookFile::Rewrite(std::int32_t index, std::string_view name,
                                              const std::function<void(PhoneRecord&)>& edit)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    if (!ReadNamed(index, name)) {
        return Outcome::Gone;
    }
    edit(store_.phone);
    WriteAt(index);
    return Outcome::Done;
}

PhoneBookFile::Outcome PhoneBookFile::Delete(std::int32_t index, std::string_view name)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    if (!ReadNamed(index, name)) {
        return Outcome::Gone;
    }
    // The record keeps its place, so the indexes other lists hold stay right.
    store_.phone.SetSortLetter(PhoneRecord::kDeletedLetter);
    store_.phone.SetName(kRemovedName);
    WriteAt(index);
    return Outcome::Done;
}

bool PhoneBookFile::ReadNamed(std::int32_t index, std::string_view name)
{
    RecordFile& phones = store_.phoneFile;
    const std::int32_t count = phones.Size();
    IoCheck();
    // With 3 records, index 3 is answered as false here; reading it would come up short and stop
    // the program.
    if (index < 0 || index >= count) {
        return false;
    }
    phones.Seek(index);
    IoCheck();
    phones.Read(store_.phone);
    IoCheck();
    return store_.phone.SortLetter() != PhoneRecord::kDeletedLetter && store_.phone.Name() == name;
}

void PhoneBookFile::WriteAt(std::int32_t index)
{
    // ReadNamed leaves the position after the record it read: without this Seek, a rewrite of
    // record 2 would land on record 3.
    store_.phoneFile.Seek(index);
    IoCheck();
    store_.phoneFile.Write(store_.phone);
    IoCheck();
}

}  // namespace telvara
