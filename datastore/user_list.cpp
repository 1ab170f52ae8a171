/*
 * Reads and changes user.dat and dial.cfg through the store's own files. The UserList and
 * DialSettingsFile calls first take a hold, shared to read and exclusive to change, and without it
 * give their busy answer before any record is read or written. Records pass through the store's
 * user and dial buffers, which these calls overwrite. UserDatLists stands apart, with a file and a
 * record of its own.
 */
#include "user_list.h"

#include "io_error.h"

#include <cerrno>

namespace telvara {

std::optional<std::vector<std::string>> UserList::Names()
{
    const auto hold = store_.Shared();
    if (!hold) {
        return std::nullopt;
    }
    return ListedUserNames(store_);
}

std::optional<std::vector<std::string>> UserList::NamesLeavingFailurePending()
{
    const auto hold = store_.Shared();
    if (!hold) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    RecordFile& users = store_.userFile;
    // The open is left unchecked too: an IoCheck here or after the loop would stop the program at
    // once instead of leaving the failure for the caller.
    users.Open();
    while (ReadNextUnchecked(users, store_.user)) {
        if (!store_.user.NameIs(kRemovedName)) {
            names.push_back(store_.user.Name());
        }
    }
    return names;
}

UserList::Outcome UserList::Add(const std::string& name)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    // Positioned only now: other windows and desks may have lengthened user.dat since the
    // name was asked for, and the new record must go at its end.
    RecordFile& users = store_.userFile;
    const std::int32_t end = users.Size();
    IoCheck();
    users.Seek(end);
    IoCheck();
    store_.user.SetName(name);
    store_.user.SetLastReadId(1);
    users.Write(store_.user);
    IoCheck();
    return Outcome::Done;
}

UserList::Outcome UserList::Remove(const std::string& name)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return Outcome::FolderBusy;
    }
    RecordFile& users = store_.userFile;
    users.Open();
    IoCheck();
    const std::int32_t count = users.Size();
    IoCheck();
    for (std::int32_t i = 0; i < count; ++i) {
        users.Read(store_.user);
        IoCheck();
        if (store_.user.Name() == name) {
            store_.user.SetName(kRemovedName);
            // The read has moved on to record i + 1, so the position goes back first; the write
            // then ends at i + 1 again, where the next read belongs.
            users.Seek(i);
            IoCheck();
            users.Write(store_.user);
            IoCheck();
        }
    }
    return Outcome::Done;
}

std::optional<DialConfig> DialSettingsFile::Read()
{
    {
        // This hold ends with the block, so that the exclusive one below is asked for with no
        // shared hold of this call in the way.
        const auto hold = store_.Shared();
        if (!hold) {
            return std::nullopt;
        }
        if (ReadDialSettings(store_)) {
            return store_.dial;
        }
    }
    const auto hold = store_.Exclusive();
    if (!hold) {
        return std::nullopt;
    }
    if (!ReadDialSettings(store_)) {
        store_.dial.SetDefaults();
        store_.dialFile.Write(store_.dial);
        IoCheck();
        ReadDialSettings(store_);
    }
    return store_.dial;
}

bool DialSettingsFile::Save(const DialConfig& settings)
{
    const auto hold = store_.Exclusive();
    if (!hold) {
        return false;
    }
    store_.dial = settings;
    // The callback fills only the scratch file; a failed write stops the program there, before
    // dial.cfg is replaced.
    ReplaceAtomically(store_.dialFile, store_.dialScratchFile, [this](RecordFile& scratch) {
        scratch.Write(store_.dial);
        IoCheck();
    });
    return true;
}

bool UserDatLists(const std::string& name)
{
    // Removed records carry this very name, so the search below would otherwise find one.
    if (name == kRemovedName) {
        return false;
    }
    RecordFile users("user.dat", UserRecord::kSize);
    users.Open();
    // Takes the pending error instead of calling IoCheck, which would stop the program for a
    // missing file as well.
    if (const int code = TakeIoError(); code == ENOENT) {
        return false;
    } else if (code != 0) {
        FatalStop(code, users.Name());
    }
    UserRecord user;
    while (!CheckedAtEnd(users)) {
        users.Read(user);
        IoCheck();
        if (user.NameIs(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace telvara
