#pragma once

#include "file_name.h"

#include <QString>

#include <cstdint>

namespace telvara {

// --forward ID --to USER [--note TEXT]: the message with the id passed on to the user, as
// the reader's Forward does it, without a window.
struct ForwardCommand {
    std::int16_t id = 0;
    QString to;
    QString note;
    FileName dataFolder;  // empty: the working directory
};

// The statuses of a forward from the command line beside 0 (forwarded) and the system's
// code of a failed file operation.
inline constexpr int kForwardRefused = 2;  // no message with the id, no such user, a note that does not fit
inline constexpr int kForwardFull = 4;     // every message id is in use: nothing was stored

// Opens the data files as start-up does and forwards in one exclusive hold; says what it
// did on standard output, a refusal on standard error. EBUSY when another desk held the
// folder all the while. Needs a QCoreApplication.
int RunForwardCommand(const ForwardCommand& command);

}  // namespace telvara
