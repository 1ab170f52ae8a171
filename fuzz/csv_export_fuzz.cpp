// The CSV export over a folder the input makes: the messages read for the export as the
// command line reads them, with every filter, and written as CSV.
#include "data_store.h"
#include "fuzz_folder.h"
#include "io_error.h"
#include "message_csv.h"
#include "message_export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace telvara;
    fuzz::CatchStops();
    fuzz::WriteFolder(fuzz::CutIntoFiles(data, size));
    try {
        DataStore store;
        MessageCsv csv;
        std::optional<MessageRecord> first;
        ReadMessagesForExport(store, {}, [&](std::span<const std::uint8_t> record, bool read) {
            csv.Add(record, read);
            if (!first) {
                std::ranges::copy(record, first.emplace().Bytes().begin());
            }
        });
        if (first) {
            ReadMessagesForExport(store, {first->ForUser(), first->Date()}, [&](std::span<const std::uint8_t> record, bool read) {
                csv.Add(record, read);
            });
        }
    } catch (const fuzz::Stopped&) {
        fuzz::ClearAfterStop();
    }
    return 0;
}
