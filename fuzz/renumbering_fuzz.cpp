// The renumbering journal and renumber.dat as another desk, another folder or nobody left
// them: start-up finishes or refuses the journal, a hold looks at it again, and a window
// that remembers ids follows the last renumbering by renumber.dat.
#include "data_store.h"
#include "fuzz_folder.h"
#include "io_error.h"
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
            const auto hold = store.Exclusive();
            const std::uint16_t count = RenumberingCount(store);
            RenumberingWatch watch;
            watch.Count(store);
            for (const std::uint16_t seen : {count, static_cast<std::uint16_t>(count - 1)}) {
                for (const std::int16_t id : {1, 2, 3, 100, 32766, 32767, -1}) {
                    RenumberedId(store, seen, id);
                    RenumberedPlace(store, seen, id);
                }
            }
        }
        store.CloseAll();
    } catch (const fuzz::Stopped&) {
        fuzz::ClearAfterStop();
    }
    return 0;
}
