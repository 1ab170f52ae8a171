#include "dialog_units.h"

#include <QFontMetrics>

namespace telvara::ui {

// The average width is taken over the 52 letters. It is kept unrounded: rounding it down
// to whole pixels, as the old dialog managers did, makes every box a little narrower than
// its text.
DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    averageWidth_ = letters / 52.0;
    height_ = metrics.height();
}

int DialogUnits::X(int units) const
{
    return qRound(units * averageWidth_ / 4);
}

int DialogUnits::Y(int units) const
{
    return qRound(units * height_ / 8.0);
}

QRect DialogUnits::ToPixels(const QRect& units) const
{
    return QRect(X(units.x()), Y(units.y()), X(units.width()), Y(units.height()));
}

}  // namespace telvara::ui
