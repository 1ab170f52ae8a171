// libFuzzer target: the contacts CSV reader on any bytes. Needs contacts/contacts_csv.cpp
// and contacts/contact_text.cpp, nothing else.
#include "contacts_csv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const telvara::contacts::CsvContacts csv = telvara::contacts::ReadContactsCsv(bytes);
    // A file without the columns yields no contact; every row is named by a line of the file.
    if (!csv.usable && !csv.parsed.contacts.empty()) {
        std::abort();
    }
    for (const auto& contact : csv.parsed.contacts) {
        if (contact.line < 1 || static_cast<std::size_t>(contact.line) > size) {
            std::abort();
        }
    }
    return 0;
}
