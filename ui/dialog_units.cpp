#include "dialog_units.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <vector>

namespace telvara::ui {
namespace {

// Measuring the letters shapes a run of text, which costs more than building a small
// dialog's widgets; every dialog uses the same font or one of a few, so each is measured
// once. The font's line height joins the key: a font asks for a size in points, and the
// pixels it gets, so its measures, follow the resolution of the screen it is made for.
struct Measured {
    QFont font;
    qreal lineHeight;
    double averageWidth;
    int height;
};

std::vector<Measured>& MeasuredFonts()
{
    static std::vector<Measured> fonts;
    return fonts;
}

// The fonts go with the application: a font must not outlive the font engines it holds.
void ForgetMeasuredFonts()
{
    MeasuredFonts().clear();
}

}  // namespace

// The average width is taken over the 52 letters. It is kept unrounded: rounding it down
// to whole pixels, as the old dialog managers did, makes every box a little narrower than
// its text.
DialogUnits::DialogUnits(const QFont& font)
{
    const qreal lineHeight = QFontMetricsF(font).height();
    std::vector<Measured>& fonts = MeasuredFonts();
    for (const Measured& known : fonts) {
        if (known.lineHeight == lineHeight && known.font == font) {
            averageWidth_ = known.averageWidth;
            height_ = known.height;
            return;
        }
    }
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    averageWidth_ = letters / 52.0;
    height_ = metrics.height();
    if (fonts.empty()) {
        qAddPostRoutine(ForgetMeasuredFonts);
    }
    fonts.push_back({font, lineHeight, averageWidth_, height_});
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
