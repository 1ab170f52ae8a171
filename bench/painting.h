#pragma once

#include <functional>

class QWidget;

namespace telvara::bench {

// Runs show (which makes the window visible: show(), or a dialog's Open) and then the
// event loop until the window has painted itself; the end of a step that opens a window.
void ShowUntilPainted(QWidget& window, const std::function<void()>& show);

// Runs the action (a command that opens a window, a button press), then the event loop
// until a window the test accepts has painted: from the start of the action when it
// opens that window, only after the action when it changes a window already shown.
enum class PaintFrom { ActionStart, ActionEnd };
void RunUntilPainted(const std::function<void()>& action, const std::function<bool(QWidget* window)>& accepts,
                     PaintFrom from);

// Lets deferred deletions and other posted work run, outside the clock.
void Settle();

}  // namespace telvara::bench
