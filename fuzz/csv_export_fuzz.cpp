// The CSV export over a folder the input makes: the messages read for the export as the
// command line reads them, with every filter, and written as CSV.
#include "data_store.h"
#include "fuzz_folder.h"
#include "io_error.h"
#include "message_csv.h"
#include "message_export.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace telvara;
    fuzz::CatchStops();
    fuzz::WriteFolder(fuzz::CutIntoFiles(data, size));
    try {
        DataStore store;
        ExportReading all = ReadMessagesForExport(store, {});
        MessagesCsv(all.messages);
        if (!all.messages.empty()) {
            const MessageRecord& first = all.messages.front().record;
            ReadMessagesForExport(store, {first.ForUser(), first.Date()});
        }
    } catch (const fuzz::Stopped&) {
        fuzz::ClearAfterStop();
    }
    return 0;
}
