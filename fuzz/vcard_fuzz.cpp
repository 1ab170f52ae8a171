// libFuzzer target: the vCard reader on any bytes. Needs contacts/vcard.cpp and
// contacts/contact_text.cpp, nothing else.
#include "vcard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    telvara::contacts::LooksLikeVCard(bytes);
    const telvara::contacts::ParsedContacts parsed = telvara::contacts::ReadVCards(bytes);
    // Every card and problem is named by a line of the file.
    for (const auto& contact : parsed.contacts) {
        if (contact.line < 1 || static_cast<std::size_t>(contact.line) > size) {
            std::abort();
        }
    }
    for (const auto& problem : parsed.problems) {
        if (problem.line < 1 || static_cast<std::size_t>(problem.line) > size) {
            std::abort();
        }
    }
    return 0;
}
