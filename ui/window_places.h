#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace telvara::ui {

// Where the user last moved a window of a kind (a template's name, case ignored), kept
// per login in the desktop's settings; none before the first move. Each coordinate is
// clamped to Qt's widget range (QWIDGETSIZE_MAX either way), whatever the file says.
std::optional<QPoint> SavedPlace(const QString& kind);
void SavePlace(const QString& kind, QPoint place);

// The top-left corner that puts a window of this rectangle wholly on a screen that exists:
// the screen under its corner (the first screen when none is), moved in from the edges it
// crosses; a window larger than the screen keeps its top-left corner on it.
QPoint KeptOnScreen(const QRect& window);

}  // namespace telvara::ui
