#pragma once

#include "records.h"

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace telvara {

// The message a reader shows, or none while its displays are empty.
using MessageOnShowSource = std::function<std::optional<MessageRecord>()>;

// Gives a reader Ctrl+P and a "Print…" entry in a context menu anywhere in it (an edit
// box keeps its own entries, with Print… below them): the message on show is printed as
// a slip through the desktop's print dialog, which also prints to a PDF file. Returns the
// action, owned by the reader.
QAction* AttachSlipPrinting(QWidget& reader, MessageOnShowSource onShow);

}  // namespace telvara
