#pragma once

#include <functional>

class QWidget;

namespace telvara::bench {

// Runs show (which makes the window visible: show(), or a dialog's Open) and then the
// event loop until the window has painted itself; the end of a step that opens a window.
void ShowUntilPainted(QWidget& window, const std::function<void()>& show);

// Lets deferred deletions and other posted work run, outside the clock.
void Settle();

}  // namespace telvara::bench
