#pragma once

#include "data_store.h"

#include <optional>
#include <string>
#include <vector>

namespace telvara {

// user.dat as Setup uses it: one record per user ever added, in file order, a removed user's
// record keeping its place under the name " ". Each call takes its own hold and lets go;
// the hold flushes what it wrote. Every file call checked: a failure stops the program.
class UserList {
public:
    explicit UserList(DataStore& store) : store_(store) {}

    enum class Outcome { Done, FolderBusy };

    // The names the lists of users show, in file order, removed users left out; none when
    // the folder stayed busy.
    std::optional<std::vector<std::string>> Names();
    // As Names, with unchecked reads: a failure shows as a shorter list and is left pending,
    // to stop the program at the caller's next checked call (Message Entry's OK), before a
    // shortened list could be taken for the list of users.
    std::optional<std::vector<std::string>> NamesLeavingFailurePending();
    // Add: the new user at the end of user.dat (wherever that is now), with nothing read
    // yet (LastReadId 1).
    Outcome Add(const std::string& name);
    // Remove: every record that holds the name now is marked removed; records that another
    // desk renamed or removed meanwhile are left alone.
    Outcome Remove(const std::string& name);

private:
    DataStore& store_;
};

// Whether user.dat of the working directory lists the name (a removed user's " " is not a
// name), through a descriptor of its own, without a hold (the desk asks before a store is
// open). A missing user.dat lists nobody; any other failure stops the program.
bool UserDatLists(const std::string& name);

// The modem settings in dial.cfg.
class DialSettingsFile {
public:
    explicit DialSettingsFile(DataStore& store) : store_(store) {}

    // The settings, written first as the defaults when dial.cfg holds none (another desk
    // may have written them between the look and the write: they are looked at again under
    // the exclusive hold). None when the folder stayed busy.
    std::optional<DialConfig> Read();
    // Settings' OK: dial.cfg is replaced by these settings in one step. False when the
    // folder stayed busy, with nothing written.
    bool Save(const DialConfig& settings);

private:
    DataStore& store_;
};

}  // namespace telvara
