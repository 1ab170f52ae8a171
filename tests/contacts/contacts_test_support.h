#pragma once

#include "data_store.h"
#include "file_bytes.h"
#include "stop_catcher.h"
#include "temp_folder.h"

#include <string>
#include <vector>

namespace telvara::test {

// A phone book entry laid out by hand the way phone.dat holds it.
struct Entry {
    char letter;
    std::string name;
    std::string company;
    std::string phone;

    Bytes Record() const
    {
        return Concat({Bytes{static_cast<std::uint8_t>(letter)}, TextField(name, 36), TextField(company, 36),
                       TextField(phone, 16)});
    }
};

inline Bytes PhoneBytes(const std::vector<Entry>& entries)
{
    Bytes all;
    for (const Entry& entry : entries) {
        const Bytes one = entry.Record();
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// A working folder whose phone.dat holds the bytes, opened as start-up does.
class ContactsOffice {
public:
    explicit ContactsOffice(const Bytes& phones = {})
    {
        WriteFileBytes(folder_.Path() / "phone.dat", phones);
        store_.OpenAll();
    }
    DataStore& Store() { return store_; }
    Bytes Phones() const { return ReadFileBytes(folder_.Path() / "phone.dat"); }
    const std::filesystem::path& Path() const { return folder_.Path(); }

private:
    StopCatcher stops_;
    TempFolder folder_;
    DataStore store_;
};

}  // namespace telvara::test
