#pragma once

#include "controls.h"
#include "data_store.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The passes over phone.dat that the phone book windows share. Every file call is
// checked: a failure stops the program.
namespace telvara {

// The Names of the entries filed under the letter, in file order, each tagged with the
// index of its record. Moves phone.dat's position.
std::vector<ui::ItemList::Line> EntriesFiledUnder(DataStore& store, char letter);

// Reads the record at the index into the shared phone record buffer and tells whether it
// is still a live entry with that Name: a line of a list or an open editor stands for the
// record only as long as it does (another window may have changed or deleted it since).
bool ReadEntryNamed(DataStore& store, std::int32_t index, std::string_view name);

// Writes the shared phone record buffer back over the record at the index.
void RewriteEntry(DataStore& store, std::int32_t index);

}  // namespace telvara
