// The record scans of every data file, over a folder the input makes: start-up (which cuts
// partial records and finishes a renumbering), the user lists, the highest message id, the
// phone book letters and the modem settings, each under the hold the program takes.
#include "data_store.h"
#include "fuzz_folder.h"
#include "io_error.h"
#include "phone_book_file.h"
#include "renumbering.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace telvara;
    fuzz::CatchStops();
    fuzz::WriteFolder(fuzz::CutIntoFiles(data, size));
    try {
        DataStore store;
        if (!store.OpenAll()) {
            return 0;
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
