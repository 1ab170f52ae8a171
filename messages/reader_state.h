#pragma once

#include "shown_message.h"

#include <cstdint>
#include <string>

namespace telvara {

// What one message reader reads: whose messages, the id reached, and the caller filter.
// Each reader owns its own, filled by the selection window that opened it, so that what
// one reader does never changes what another one shows.
struct ReaderState {
    // The user whose messages are read; " " when the chosen name was not in user.dat.
    std::string CurrentUser;
    // The reader shows messages with a higher MessageId than this; 1 reads from the first.
    std::int16_t CurrentId = 0;
    // The caller name the filter compares with CallerName, while SearchActive is on.
    std::string SearchName;
    bool SearchActive = false;
};

}  // namespace telvara
