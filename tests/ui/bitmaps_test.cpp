/*
 * Checks the pictures a bitmap button loads and the one it draws in each state. The first tests
 * build buttons straight from their ids and compare the loaded bitmaps with the resource images.
 * The fixture tests use button 115 in a shown dialog, change its state by calls, mouse or
 * keyboard, and grab the drawn widget. At the bitmaps' own size a grab must match exactly; at the
 * template size the closest scaled face counts as the one shown.
 */
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"
#include "widgets.h"

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace telvara::test {
namespace {

using ui::BitmapButton;

// Brings every picture to one pixel format, because QImage's equality also compares the formats.
QImage Image(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

int ColourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// Mean difference per channel between two images of one size, 0 for identical.
double Difference(const QImage& a, const QImage& b)
{
    // Both images are read at a's coordinates, so b must be at least as large. Two pixels side by
    // side that differ only by 30 in one red value give 30 / (3 * 2 * 1) = 5.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

class ButtonBitmaps : public ::testing::TestWithParam<int> {};

TEST_P(ButtonBitmaps, LoadsItsThreeBitmapsByIdEach64By32)
{
    const int id = GetParam();
    BitmapButton button(id);
    // The resource number is the id plus 1000, 3000 or 5000: button 115 uses 1115, 3115 and 5115.
    const std::vector<std::pair<BitmapButton::Face, int>> faces = {
        {BitmapButton::Normal, 1000 + id}, {BitmapButton::Pressed, 3000 + id}, {BitmapButton::Focused, 5000 + id}};
    for (const auto& [face, resource] : faces) {
        const QPixmap& bitmap = button.Bitmap(face);
        ASSERT_FALSE(bitmap.isNull()) << "bitmap " << resource;
        EXPECT_EQ(bitmap.size(), QSize(64, 32)) << "bitmap " << resource;
        // The resource is read again without the button, so a face loaded from another number
        // shows up as a difference.
        const QImage stored(QStringLiteral(":/bitmaps/%1.png").arg(resource));
        ASSERT_FALSE(stored.isNull()) << "no resource " << resource;
        EXPECT_EQ(Image(bitmap), stored.convertToFormat(QImage::Format_RGB32)) << "face from the wrong bitmap";
        EXPECT_LE(ColourCount(Image(bitmap)), 16) << "bitmap " << resource;
    }
    // The three faces are three different pictures.
    EXPECT_NE(Image(button.Bitmap(BitmapButton::Normal)), Image(button.Bitmap(BitmapButton::Pressed)));
    EXPECT_NE(Image(button.Bitmap(BitmapButton::Normal)), Image(button.Bitmap(BitmapButton::Focused)));
    EXPECT_NE(Image(button.Bitmap(BitmapButton::Pressed)), Image(button.Bitmap(BitmapButton::Focused)));
}

INSTANTIATE_TEST_SUITE_P(Ids, ButtonBitmaps, ::testing::Values(115, 116, 125, 127));

TEST(ButtonBitmaps, DifferentButtonsShowDifferentPictures)
{
    const std::vector<int> ids = {115, 116, 125, 127};
    // Starting j after i compares each pair once: four ids give six pairs.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        for (std::size_t j = i + 1; j < ids.size(); ++j) {
            EXPECT_NE(Image(BitmapButton(ids[i]).Bitmap(BitmapButton::Normal)),
                      Image(BitmapButton(ids[j]).Bitmap(BitmapButton::Normal)))
                << ids[i] << " and " << ids[j];
        }
    }
}

TEST(ProgramIcon, Is32By32WithSixteenColoursAtMost)
{
    const QImage icon(":/bitmaps/100.png");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_LE(ColourCount(icon.convertToFormat(QImage::Format_RGB32)), 16);
}

// The template's button captioned "Button" with id 115, in the active dialog.
class BitmapButtonFaces : public ::testing::Test {
protected:
    // Recording comes first so that a click on 115 lands in commands. The focus must start
    // elsewhere, or the tests that expect the normal face would begin with the focused one.
    void SetUp() override
    {
        dialog.Record(115);
        ASSERT_TRUE(ShowActive(&dialog));
        button = ControlOf<BitmapButton>(dialog, 115);
        ASSERT_NE(dialog.focusWidget(), button);
    }

    // Difference needs images of one size, so the face is stretched to the button's current size
    // without keeping its proportions.
    QImage Face(BitmapButton::Face face) const
    {
        return Image(button->Bitmap(face)).scaled(button->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // The face the drawn button is closest to.
    BitmapButton::Face Shown() const
    {
        const QImage drawn = Image(button->grab());
        BitmapButton::Face best = BitmapButton::Normal;
        // A mean difference is at most 255, so the first face compared always replaces this start
        // value. On a tie the earlier face stays.
        double bestDifference = 1e9;
        for (const BitmapButton::Face face : {BitmapButton::Normal, BitmapButton::Pressed, BitmapButton::Focused}) {
            const double difference = Difference(drawn, Face(face));
            if (difference < bestDifference) {
                best = face;
                bestDifference = difference;
            }
        }
        return best;
    }

    ProbeDialog dialog{"test_controls"};
    BitmapButton* button = nullptr;
};

TEST_F(BitmapButtonFaces, AtItsBitmapsOwnSizeTheButtonIsDrawnPixelForPixel)
{
    button->resize(64, 32);
    EXPECT_EQ(Image(button->grab()), Image(button->Bitmap(BitmapButton::Normal)));
    // setDown changes the look without a click, so no command is involved here.
    button->setDown(true);
    EXPECT_EQ(Image(button->grab()), Image(button->Bitmap(BitmapButton::Pressed)));
    button->setDown(false);
    button->setFocus();
    // Without real focus the next comparison would fail for a reason that has nothing to do with
    // drawing.
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(Image(button->grab()), Image(button->Bitmap(BitmapButton::Focused)));
    // Pressed wins over focused while the button is held down.
    button->setDown(true);
    EXPECT_EQ(Image(button->grab()), Image(button->Bitmap(BitmapButton::Pressed)));
}

TEST_F(BitmapButtonFaces, AtItsTemplateSizeThePictureIsScaledToTheButton)
{
    ASSERT_NE(button->size(), QSize(64, 32));
    EXPECT_EQ(Shown(), BitmapButton::Normal);
    // The limit of 8 out of 255 leaves room for small differences between the button's scaling and
    // the scaling in Face.
    EXPECT_LT(Difference(Image(button->grab()), Face(BitmapButton::Normal)), 8.0);
    button->setDown(true);
    EXPECT_EQ(Shown(), BitmapButton::Pressed);
    button->setDown(false);
    button->setFocus();
    EXPECT_EQ(Shown(), BitmapButton::Focused);
}

TEST_F(BitmapButtonFaces, AMouseClickShowsThePressedFaceWhileDownAndSendsTheCommand)
{
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(Shown(), BitmapButton::Pressed);
    QTest::mouseRelease(button, Qt::LeftButton);
    // One entry shows that press and release together send the command once.
    EXPECT_EQ(dialog.commands, std::vector<int>{115});
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(Shown(), BitmapButton::Focused);  // a click leaves the focus on it
}

TEST_F(BitmapButtonFaces, TabbingOntoTheButtonShowsTheFocusedFace)
{
    EXPECT_EQ(Shown(), BitmapButton::Normal);
    // Control 212 has to come directly before the button in the tab order; the assertion after the
    // key press checks that.
    QWidget* before = dialog.ControlWidget(212);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(dialog.focusWidget(), button);
    EXPECT_EQ(Shown(), BitmapButton::Focused);
}

}  // namespace
}  // namespace telvara::test
