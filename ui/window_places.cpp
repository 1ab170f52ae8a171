#include "window_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace telvara::ui {
namespace {

QString PlaceKey(const QString& kind)
{
    return QStringLiteral("windows/%1/place").arg(kind.toLower());
}

}  // namespace

std::optional<QPoint> SavedPlace(const QString& kind)
{
    const QVariant saved = QSettings().value(PlaceKey(kind));
    if (!saved.canConvert<QPoint>()) {
        return std::nullopt;
    }
    // The settings file is text anyone can edit: a place far off every screen is brought
    // within Qt's own widget range first, so that a window's edges can be worked out from it
    // without overflow.
    const QPoint place = saved.toPoint();
    return QPoint(std::clamp(place.x(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                  std::clamp(place.y(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void SavePlace(const QString& kind, QPoint place)
{
    QSettings().setValue(PlaceKey(kind), place);
}

QPoint KeptOnScreen(const QRect& window)
{
    QScreen* screen = QGuiApplication::screenAt(window.topLeft());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return window.topLeft();
    }
    const QRect room = screen->availableGeometry();
    const int x = std::max(room.left(), std::min(window.left(), room.right() + 1 - window.width()));
    const int y = std::max(room.top(), std::min(window.top(), room.bottom() + 1 - window.height()));
    return {x, y};
}

}  // namespace telvara::ui
