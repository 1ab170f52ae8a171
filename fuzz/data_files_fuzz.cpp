// The record scans of every data file, over a folder the input makes: start-up (which cuts
// partial records and finishes a renumbering), the user lists, the highest message id, the
// phone book letters and the modem settings, each under the hold the program takes. Where
// the folder holds no journal, what start-up leaves is checked against the input.
#include "data_store.h"
#include "fuzz_folder.h"
#include "io_error.h"
#include "phone_book_file.h"
#include "renumbering.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// What start-up must leave of a folder without a journal: each record file its sound whole
// records as they were, byte for byte, the partial last record kept in NAME.tail and the
// torn records in NAME.torn; no scratch file;
// msgid.dat as it was when it held a counter, and a counter when it did not.
void CheckStartUp(const Files& input)
{
    using telvara::fuzz::Expect;
    using telvara::fuzz::FileBytes;
    using telvara::fuzz::FileExists;
    auto given = [&](const std::string& name) {
        const auto it = input.find(name);
        return it == input.end() ? std::vector<std::uint8_t>() : it->second;
    };
    for (const auto& [name, size] : {std::pair<std::string, std::size_t>{"user.dat", 38},
                                     {"message.dat", 416}, {"phone.dat", 89}}) {
        const auto bytes = given(name);
        Expect(FileBytes(name) == telvara::fuzz::SoundRecords(name, bytes),
               name + " after start-up is not its sound whole records as they were");
        const auto torn = telvara::fuzz::TornRecords(name, bytes);
        if (torn.empty()) {
            Expect(!FileExists(name + ".torn"), name + ".torn was made for a file without torn records");
        } else {
            Expect(FileBytes(name + ".torn") == torn, name + ".torn does not hold the torn records set aside");
        }
        const auto partial = telvara::fuzz::PartialRecord(bytes, size);
        if (partial.empty()) {
            Expect(!FileExists(name + ".tail"), name + ".tail was made for a file of whole records");
        } else {
            Expect(FileBytes(name + ".tail") == partial, name + ".tail does not hold the partial record cut off");
        }
    }
    for (const char* scratch : {"tempmess.dat", "tempuser.dat", "tempphone.dat", "renumber.tmp", "dial.tmp"}) {
        Expect(!FileExists(scratch), std::string(scratch) + " is left after start-up");
    }
    const auto counter = given("msgid.dat");
    if (counter.size() >= 2) {
        Expect(FileBytes("msgid.dat") == counter, "start-up changed a msgid.dat that held a counter");
    } else {
        Expect(FileBytes("msgid.dat").size() == 2, "start-up left msgid.dat without a counter");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace telvara;
    fuzz::CatchStops();
    const auto files = fuzz::CutIntoFiles(data, size);
    fuzz::WriteFolder(files);
    try {
        DataStore store;
        if (!store.OpenAll()) {
            return 0;
        }
        // A journal may rightly replace the files; without one, start-up only cuts.
        if (files.count("renumber.jnl") == 0) {
            CheckStartUp(files);
        }
        {
            const auto hold = store.Shared();
            ListedUserNames(store);
            ForEachUser(store, [](const UserRecord& user) { (void)user.LastReadId(); });
            HighestMessageId(store);
            for (char letter = 'A'; letter <= 'Z'; ++letter) {
                EntriesFiledUnder(store, letter);
            }
            EntriesFiledUnder(store, PhoneRecord::kDeletedLetter);
            ReadDialSettings(store);
            RenumberingCount(store);
        }
        store.CloseAll();
    } catch (const fuzz::Stopped&) {
        fuzz::ClearAfterStop();
    }
    return 0;
}
