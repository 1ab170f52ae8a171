#include "dialog_units.h"

#include <QFontMetrics>

namespace telvara::ui {

// The average width is taken over the 52 letters, rounded, as dialog managers do.
DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    averageWidth_ = (letters / 26 + 1) / 2;
    height_ = metrics.height();
}

QRect DialogUnits::ToPixels(const QRect& units) const
{
    return QRect(X(units.x()), Y(units.y()), X(units.width()), Y(units.height()));
}

}  // namespace telvara::ui
