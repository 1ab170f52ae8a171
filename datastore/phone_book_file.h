#pragma once

#include "data_store.h"
#include "records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvara {

// phone.dat as the phone book's windows use it. Each call takes its own hold (shared to
// read, exclusive to write), finds the record it works on again under that hold, and lets
// go; the hold flushes what it wrote. A line of a list or an open editor stands for a
// record by its index and its Name: a record that no longer carries that Name (another
// window or desk changed or deleted it since) is never read as it, nor written over.
// Every file call checked: a failure stops the program.
class PhoneBookFile {
public:
    explicit PhoneBookFile(DataStore& store) : store_(store) {}

    // An entry as a list shows it: its Name and the index of its record.
    struct Filed {
        std::string name;
        std::int32_t index = 0;
    };

    enum class Outcome {
        Done,
        FolderBusy,  // another desk held the folder for the whole wait: nothing changed
        Gone,        // the record no longer carries the Name: nothing changed
    };

    // The entries filed under the letter, in file order; none when the folder stayed busy.
    std::optional<std::vector<Filed>> FiledUnder(char letter);

    // The live entry at the index, when it still carries the Name.
    struct Found {
        Outcome outcome = Outcome::Gone;
        PhoneRecord entry;
    };
    Found Find(std::int32_t index, std::string_view name);

    // Save of a new entry: it goes at the end of phone.dat.
    Outcome Add(const PhoneRecord& entry);
    // Save of an edited entry: when its record still carries the Name, edit changes the
    // record as found (so that what the editor did not change stays byte for byte), and it
    // is written over its place. edit runs inside the hold: it only copies fields.
    Outcome Rewrite(std::int32_t index, std::string_view name, const std::function<void(PhoneRecord&)>& edit);
    // Delete: the record is marked deleted (its letter "*", its Name the removed one's),
    // when it still carries the Name.
    Outcome Delete(std::int32_t index, std::string_view name);

private:
    // Under a hold: the record at the index into the shared phone record, and whether it
    // is still a live entry with that Name.
    bool ReadNamed(std::int32_t index, std::string_view name);
    // Under an exclusive hold: the shared phone record over the record at the index.
    void WriteAt(std::int32_t index);

    DataStore& store_;
};

// The pass of FiledUnder without a hold of its own, for a caller that holds the folder.
std::vector<PhoneBookFile::Filed> EntriesFiledUnder(DataStore& store, char letter);

}  // namespace telvara
