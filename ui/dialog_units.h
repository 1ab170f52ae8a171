#pragma once

#include <QFont>
#include <QRect>

namespace telvara::ui {

// Dialog units scale with the dialog's font: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect ToPixels(const QRect& units) const;

    double AverageCharWidth() const { return averageWidth_; }
    int CharHeight() const { return height_; }

private:
    double averageWidth_;
    int height_;
};

}  // namespace telvara::ui
