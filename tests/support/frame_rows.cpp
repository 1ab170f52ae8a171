/*
 * Renders the field and sorts its pixel rows into frame, text and background by counting dark
 * pixels. One scan finds the text's bounds, then two walks inwards from the top and bottom find
 * the frame's; whatever is not found stays -1.
 */
#include "frame_rows.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace telvara::test {

QString FrameRows::Describe() const
{
    return QStringLiteral("frame rows %1 and %2, text rows %3 to %4").arg(frameTop).arg(frameBottom).arg(textTop).arg(textBottom);
}

FrameRows RowsOf(QWidget& field)
{
    const QImage image = field.grab().toImage().convertToFormat(QImage::Format_RGB32);
    FrameRows rows;
    // Keeps the frame's side lines from counting as text: a pixel ratio of 1.5 rounds to 2, giving
    // a margin of 6 pixels.
    const int edge = 3 * static_cast<int>(field.devicePixelRatioF() + 0.5);
    std::vector<bool> frame(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        int inner = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++dark;
                inner += x >= edge && x < image.width() - edge ? 1 : 0;
            }
        }
        // At a width of 100, 76 dark pixels make a frame row and 75 do not.
        frame[static_cast<std::size_t>(y)] = dark > image.width() * 3 / 4;
        if (!frame[static_cast<std::size_t>(y)] && inner > 0) {
            rows.textTop = rows.textTop < 0 ? y : rows.textTop;
            rows.textBottom = y;
        }
    }
    // The frame's lines may be more than one row thick: their inner rows count.
    for (int y = 0; y < image.height() && frame[static_cast<std::size_t>(y)]; ++y) {
        rows.frameTop = y;
    }
    for (int y = image.height() - 1; y >= 0 && frame[static_cast<std::size_t>(y)]; --y) {
        rows.frameBottom = y;
    }
    return rows;
}

}  // namespace telvara::test
