/*
 * Runs the dialogs' widgets at a scale factor of 2 and compares what they load or draw with the
 * stored pictures. Pixmaps, grabbed widgets and files all pass through Pixels, which brings them
 * to one format and ratio, and Mismatch then names the first difference. The tests depend on main,
 * which sets the scale and an offscreen platform before Qt starts.
 */
#include "controls.h"
#include "dialog.h"
#include "frame_rows.h"
#include "widgets.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>

// At 200 % the button bitmaps and the icon come from their @2x twins, drawn pixel for pixel.
namespace telvara::test {
namespace {

// The pixels alone, whatever scale the picture is meant for.
QImage Pixels(const QImage& image)
{
    // One format on both sides makes the values comparable. Premultiplied, fully transparent
    // pixels all become zero, so a colour hidden beneath them makes no difference.
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

QImage Pixels(const QPixmap& pixmap)
{
    return Pixels(pixmap.toImage());
}

QImage Stored(const QString& name)
{
    // QImage reads exactly the file named and does not switch to the @2x twin, so both sizes can
    // be checked. A missing file gives a null image, which Mismatch reports as a size of 0x0.
    return Pixels(QImage(name));
}

// Empty when the two pictures have the same pixels; else where they first differ.
std::string Mismatch(const QImage& a, const QImage& b)
{
    // Sizes come first, because the loop reads both pictures with the bounds of the first.
    if (a.size() != b.size()) {
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height()).toStdString();
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QStringLiteral("pixel %1,%2 is %3, not %4")
                    .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16).toStdString();
            }
        }
    }
    return {};
}

TEST(DoubleScale, TheScreenIsAt200Percent)
{
    // If this fails, the scale did not take effect and the other results here mean little.
    EXPECT_EQ(qApp->devicePixelRatio(), 2.0);
}

class ButtonBitmapAt2x : public ::testing::TestWithParam<int> {};

TEST_P(ButtonBitmapAt2x, LoadsTheTwiceAsLargeDrawing)
{
    const int number = GetParam();
    const QString name = QStringLiteral(":/bitmaps/%1").arg(number);
    // The bitmap's number holds button and face: 3115 gives button 115 and, lying between 3000 and
    // 5000, the pressed face.
    const ui::BitmapButton button(number % 1000);
    const auto face = number < 3000 ? ui::BitmapButton::Normal
                      : number < 5000 ? ui::BitmapButton::Pressed : ui::BitmapButton::Focused;
    const QPixmap& pixmap = button.Bitmap(face);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(128, 64));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(64, 32));
    EXPECT_EQ(Mismatch(Pixels(pixmap), Stored(name + "@2x.png")), "");
    EXPECT_EQ(Stored(name + ".png").size(), QSize(64, 32)) << "the picture for 100 % stays as it is";
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, ButtonBitmapAt2x,
                         ::testing::Values(1115, 3115, 5115, 1116, 3116, 5116, 1125, 3125, 5125, 1127, 3127, 5127));

TEST(ButtonAt2x, AtItsBitmapsOwnSizeIsDrawnPixelForPixelFromTheLargeDrawing)
{
    for (const int id : {115, 116, 125, 127}) {
        ui::BitmapButton button(id);
        // The size is in logical units: 64x32 at ratio 2 is 128x64 real pixels, the size of the
        // large drawing, so nothing is scaled. The button is neither pressed nor focused, hence
        // the 1000 series.
        button.resize(64, 32);
        const QPixmap drawn = button.grab();
        EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
        EXPECT_EQ(Mismatch(Pixels(drawn), Stored(QStringLiteral(":/bitmaps/%1@2x.png").arg(1000 + id))), "") << id;
    }
}

// The reader's one-line displays show their text inside their frame, descenders and all.
TEST(ReaderDisplays, ShowTheirTextInsideTheFrame)
{
    ui::Dialog reader("dialog_3");
    for (const int id : {105, 106, 153, 112}) {
        ui::Static(reader, id).SetText("Jgjy Walters");
    }
    reader.show();
    // Lets the pending layout and paint events run before the rows are measured.
    QApplication::processEvents();
    for (const int id : {105, 106, 153, 112}) {
        const FrameRows rows = RowsOf(*reader.ControlWidget(id));
        EXPECT_TRUE(rows.TextInside()) << id << ": " << rows.Describe().toStdString();
    }
}

TEST(IconAt2x, TheWindowIconHasItsLargeDrawing)
{
    const QIcon icon(QStringLiteral(":/bitmaps/100.png"));
    // 32x32 is the logical size asked for; at ratio 2 the pixmap has 64x64 pixels.
    const QPixmap pixmap = icon.pixmap(QSize(32, 32));
    EXPECT_EQ(pixmap.size(), QSize(64, 64));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(Mismatch(Pixels(pixmap), Stored(":/bitmaps/100@2x.png")), "");
}

}  // namespace
}  // namespace telvara::test

int main(int argc, char* argv[])
{
    // These variables must be set before QApplication is constructed, as Qt reads them while
    // starting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    // Window places from a folder of its own: neither the real ones nor another run's.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
