/*
 * Follows a dialog from its JSON template to the window on screen: finding the template by name,
 * parsing it, turning dialog units into pixels, and placing and wiring the controls. The expected
 * places are tables of dialog units kept here, not read from the templates, and each test converts
 * them with the font of the dialog it has built. Panels, lines and captions cannot be relied on to
 * answer to ControlWidget, so the helpers below look them up by id among bare frames or by text.
 * The last tests send real clicks through the window to show that panels neither cover controls
 * nor take over their ids.
 */
#include "dialog.h"
#include "dialog_template.h"
#include "dialog_units.h"
#include "input_dialog.h"
#include "dialog_driver.h"
#include "dialog_probe.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace telvara::test {
namespace {

using ui::ControlKind;
using ui::DialogUnits;

// A panel or line of the dialog by id: a bare QFrame, unlike the labels, lists and edits
// that derive from QFrame.
QFrame* PanelOf(const ui::Dialog& dialog, int id)
{
    // The search also returns classes derived from QFrame, so the meta object is compared for the
    // exact class. Without that, an id shared with a label or a list could give the wrong widget.
    // The result is null when no panel has the id, and callers check it before use where a missing
    // panel is possible.
    for (QFrame* frame : dialog.findChildren<QFrame*>()) {
        if (frame->metaObject() == &QFrame::staticMetaObject && ControlIdOf(frame) == id) {
            return frame;
        }
    }
    return nullptr;
}

// Finds a label by its exact text, leading blanks included, since captions have no id of their own
// to ask for. With two labels of the same text the first one found is returned; with none, null.
QLabel* LabelWithText(const ui::Dialog& dialog, const QString& text)
{
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// Converts with the dialog's own font, so the expected pixels follow whatever font the platform
// gives the dialog.
QRect Pixels(const ui::Dialog& dialog, QRect units)
{
    return DialogUnits(dialog.font()).ToPixels(units);
}

TEST(TemplateLookup, FindsTemplatesWhateverTheCaseOfTheName)
{
    EXPECT_EQ(ui::LoadDialogTemplate("DIALOG_1").caption, "Telvara 2.0");
    EXPECT_EQ(ui::LoadDialogTemplate("dialog_1").caption, "Telvara 2.0");
    EXPECT_EQ(ui::LoadDialogTemplate("Dialog_4").caption, "Settings");
    EXPECT_EQ(ui::LoadDialogTemplate("DiAlOg_2").caption, "Message Entry");
    // A name made of digits is looked up as text like any other. The count agrees with the five
    // ids that ControlPlaces lists for this template: 1, 2, 100, 101 and 102.
    EXPECT_EQ(ui::LoadDialogTemplate("32517").controls.size(), 5u);
    EXPECT_EQ(ui::LoadDialogTemplate("TEST_Controls").caption, "Control Test");
}

TEST(TemplateLookup, UnknownNameThrows)
{
    EXPECT_THROW(ui::LoadDialogTemplate("dialog_99"), std::runtime_error);
    EXPECT_THROW(ui::LoadDialogTemplate(""), std::runtime_error);
    // The constructor must let the lookup's exception through rather than build an empty dialog.
    EXPECT_THROW(ui::Dialog("no_such_dialog"), std::runtime_error);
}

TEST(TemplateLookup, MalformedTemplateInTheResourcesThrows)
{
    EXPECT_THROW(ui::LoadDialogTemplate("test_malformed"), std::runtime_error);
    // A template that failed is not kept: asking again fails again.
    EXPECT_THROW(ui::LoadDialogTemplate("TEST_MALFORMED"), std::runtime_error);
}

// Templates are kept after the first loading; each copy handed out carries the name it
// was asked by, and changing a copy leaves the kept template as it was.
TEST(TemplateLookup, ALoadedTemplateComesBackTheSameUnderTheNameAskedFor)
{
    // This copy is the one spoilt further down. It is asked for in lower case and the later ones
    // in other spellings, so that one kept template has to serve several names.
    ui::DialogTemplate first = ui::LoadDialogTemplate("dialog_4");
    // Parsed straight from the resource, past the kept templates, so the comparison below has a
    // source that spoiling the first copy cannot touch.
    const ui::DialogTemplate fresh = ui::ParseDialogTemplate("Dialog_4", [] {
        QFile file(":/dialogs/dialog_4.json");
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the bytes. If opening fails, the text is empty and the parser throws.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }());
    // Both a plain field and the list of controls are changed, so a copy that shared either with
    // the kept template would show up.
    first.caption = "changed";
    first.controls.clear();
    const ui::DialogTemplate again = ui::LoadDialogTemplate("Dialog_4");
    EXPECT_EQ(again.name, "Dialog_4");
    EXPECT_EQ(again.caption, fresh.caption);
    EXPECT_EQ(again.rect, fresh.rect);
    // The loop indexes both lists by the size of one, so unequal sizes must stop the test here.
    ASSERT_EQ(again.controls.size(), fresh.controls.size());
    for (std::size_t i = 0; i < fresh.controls.size(); ++i) {
        EXPECT_EQ(again.controls[i].id, fresh.controls[i].id) << i;
        EXPECT_EQ(again.controls[i].text, fresh.controls[i].text) << i;
        EXPECT_EQ(again.controls[i].rect, fresh.controls[i].rect) << i;
    }
    EXPECT_EQ(ui::LoadDialogTemplate("DIALOG_4").name, "DIALOG_4");
}

// A template text the parser must refuse, with a few words on what is wrong with it for the
// failure messages.
struct BadTemplate {
    const char* what;
    const char* json;
};

// GoogleTest finds PrintTo through the namespace of the argument's type, so it has to stay in the
// same namespace as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadTemplate& c, std::ostream* out)
{
    *out << c.what;
}

class TemplateParseErrors : public ::testing::TestWithParam<BadTemplate> {};

TEST_P(TemplateParseErrors, ThrowNamingTheTemplate)
{
    // Only a std::runtime_error is caught; another type of exception escapes and fails the test.
    // The message has to contain the template's name but need not say which fault was found, so a
    // case refused for another reason than its own would pass as well.
    try {
        ui::ParseDialogTemplate("broken_one", GetParam().json);
        FAIL() << GetParam().what << " was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("broken_one"), std::string::npos) << error.what();
    }
}

// To add a case, keep everything but the named fault valid, so that the fault is the reason for
// the refusal. The style 4, for example, stands in a shade control that has its id, kind and size.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateParseErrors,
    ::testing::Values(
        BadTemplate{"cut-off JSON", R"({"caption": "X", "size": [10, 10], "controls": [)"},
        BadTemplate{"empty text", ""},
        BadTemplate{"an array at the top", R"([{"caption": "X"}])"},
        BadTemplate{"unknown control kind",
                    R"({"size": [10, 10], "controls": [{"id": 1, "kind": "slider", "size": [5, 5]}]})"},
        BadTemplate{"missing control kind", R"({"size": [10, 10], "controls": [{"id": 1, "size": [5, 5]}]})"},
        BadTemplate{"unknown flag",
                    R"({"size": [10, 10], "controls": [{"id": 1, "kind": "edit", "size": [5, 5], "flags": ["wide"]}]})"},
        BadTemplate{"unknown shade style",
                    R"({"size": [10, 10], "controls": [{"id": 1, "kind": "shade", "style": 4, "size": [5, 5]}]})"},
        BadTemplate{"size with one number", R"({"size": [10], "controls": []})"},
        BadTemplate{"control without size", R"({"size": [10, 10], "controls": [{"id": 1, "kind": "edit"}]})"},
        BadTemplate{"position with three numbers",
                    R"({"size": [10, 10], "controls": [{"id": 1, "kind": "edit", "at": [1, 2, 3], "size": [5, 5]}]})"}));

TEST(TemplateParse, ReadsEveryFieldOfAControl)
{
    // Three controls that between them cover given and left-out fields: an edit with flags, a
    // static without an id, and a shade with a style number. The dialog itself has no position.
    const ui::DialogTemplate dialog = ui::ParseDialogTemplate("t", R"({
        "caption": "Caption", "size": [100, 60],
        "controls": [
            {"id": 7, "kind": "edit", "at": [3, 4], "size": [50, 12], "flags": ["readonly", "notabstop", "uppercase"]},
            {"kind": "static", "text": "Label", "at": [1, 2], "size": [30, 8], "flags": ["center", "border"]},
            {"id": 9, "kind": "shade", "style": 32769, "at": [0, 0], "size": [10, 10]}
        ]})");
    EXPECT_EQ(dialog.caption, "Caption");
    // With no position given for the dialog, only the size of its rectangle means anything.
    EXPECT_FALSE(dialog.placed);
    EXPECT_EQ(dialog.rect.size(), QSize(100, 60));
    ASSERT_EQ(dialog.controls.size(), 3u);
    const ui::ControlTemplate& edit = dialog.controls[0];
    EXPECT_EQ(edit.id, 7);
    EXPECT_EQ(edit.kind, ControlKind::Edit);
    EXPECT_EQ(edit.rect, QRect(3, 4, 50, 12));
    EXPECT_TRUE(edit.readOnly);
    EXPECT_TRUE(edit.upperCase);
    EXPECT_FALSE(edit.tabStop);
    const ui::ControlTemplate& label = dialog.controls[1];
    // A control without an id gets -1, and a static is no tab stop even though it has no flag
    // saying so. The edit above lost its tab stop through "notabstop".
    EXPECT_EQ(label.id, -1);
    EXPECT_EQ(label.text, "Label");
    EXPECT_TRUE(label.centered);
    EXPECT_TRUE(label.border);
    EXPECT_FALSE(label.tabStop);
    EXPECT_EQ(dialog.controls[2].shade, ui::ShadeStyle::RaisedPanel);
}

TEST(DialogUnitsFromFont, QuarterOfTheAverageWidthAndEighthOfTheHeight)
{
    QFont font;
    font.setPointSize(10);
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    // The 52 letters are measured as one string and divided as a double. Whole-number division
    // would drop the fraction that the conversions below depend on.
    const double average =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    // Without a usable font the widths would be near zero and the comparisons below would hold for
    // almost any conversion.
    ASSERT_GT(average, 1.0);
    EXPECT_DOUBLE_EQ(units.AverageCharWidth(), average);
    EXPECT_EQ(units.CharHeight(), metrics.height());
    // To the nearest pixel, so that long runs of units do not drift.
    EXPECT_EQ(units.X(4), qRound(average));
    // Rounding comes last, after multiplying. With an average of 7.25 pixels, 57 units are 57 *
    // 7.25 / 4 = 103.3, so 103; rounding one unit first, 1.81 to 2, would give 114.
    EXPECT_EQ(units.X(57), qRound(57 * average / 4));
    EXPECT_EQ(units.X(230), qRound(230 * average / 4));
    EXPECT_EQ(units.Y(8), metrics.height());
    EXPECT_EQ(units.Y(15), qRound(15 * metrics.height() / 8.0));
    // Negative positions occur: the vertical line of dialog_4 starts at -2. With a height of 17
    // this is -4.25, so -4.
    EXPECT_EQ(units.Y(-2), qRound(-2 * metrics.height() / 8.0));
    EXPECT_EQ(units.X(0), 0);
    // Each of the four numbers is converted by itself, so the width does not depend on the
    // position. With an average of 7, x 3 and width 3 give 5 and 5, although X(6) is 11 and the
    // difference of the two edges would be 6.
    EXPECT_EQ(units.ToPixels(QRect(24, 19, 57, 15)),
              QRect(units.X(24), units.Y(19), units.X(57), units.Y(15)));
}

// Each font is measured once; a font measured again gets its own figures back, not those
// of the font measured in between.
TEST(DialogUnitsFromFont, AFontMeasuredAgainKeepsItsOwnUnits)
{
    QFont small;
    small.setPixelSize(11);
    QFont big = small;
    big.setPixelSize(23);
    // Same family and size as the small font, different only in letter spacing. Units kept by
    // family and size alone would hand this font the small one's width and fail the last check.
    QFont spaced = small;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const DialogUnits first(small);
    const DialogUnits other(big);
    const DialogUnits wider(spaced);
    const DialogUnits again(small);
    EXPECT_DOUBLE_EQ(again.AverageCharWidth(), first.AverageCharWidth());
    EXPECT_EQ(again.CharHeight(), first.CharHeight());
    EXPECT_DOUBLE_EQ(other.AverageCharWidth(),
                     QFontMetrics(big).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
    EXPECT_GT(wider.AverageCharWidth(), first.AverageCharWidth());
}

// At 100 units the difference between the two sizes is far larger than the rounding to whole
// pixels.
TEST(DialogUnitsFromFont, ABiggerFontGivesBiggerUnits)
{
    QFont small;
    small.setPixelSize(10);
    QFont big;
    big.setPixelSize(20);
    EXPECT_GT(DialogUnits(big).X(100), DialogUnits(small).X(100));
    EXPECT_GT(DialogUnits(big).Y(100), DialogUnits(small).Y(100));
}

// One control's expected rectangle, as x, y, width and height in dialog units.
struct Placed {
    const char* templateName;
    int id;
    QRect units;  // from the dialog's template as the program's templates give it
};

void PrintTo(const Placed& placed, std::ostream* out)
{
    *out << placed.templateName << " control " << placed.id;
}

class ControlPlaces : public ::testing::TestWithParam<Placed> {};

TEST_P(ControlPlaces, ControlSitsAtItsTemplatePlaceInPixels)
{
    const Placed& placed = GetParam();
    ui::Dialog dialog(placed.templateName);
    // The control that owns the id comes first, and a panel is tried only when there is none. In
    // dialog_4, where a button and a panel share 121, the row for 121 therefore describes the
    // button.
    QWidget* control = dialog.ControlWidget(placed.id);
    if (control == nullptr) {
        control = PanelOf(dialog, placed.id);
    }
    ASSERT_NE(control, nullptr);
    const QRect expected = Pixels(dialog, placed.units);
    // Guards against a conversion that gives nothing: two empty rectangles would agree.
    ASSERT_GT(expected.width(), 0);
    EXPECT_EQ(control->geometry(), expected);
}

// Drop-down lists and lines are missing on purpose, as their widgets do not take the template's
// height or width: 126 and 128 of dialog_4 are checked in DropDownLists, 119 of dialog_2 and 124
// of dialog_4 in DipLines.
INSTANTIATE_TEST_SUITE_P(
    RealTemplates, ControlPlaces,
    ::testing::Values(
        Placed{"dialog_1", 101, {24, 19, 57, 15}}, Placed{"dialog_1", 175, {25, 47, 56, 14}},
        Placed{"dialog_1", 330, {24, 74, 57, 14}}, Placed{"dialog_1", 103, {24, 101, 57, 14}},
        Placed{"dialog_1", 104, {24, 127, 57, 14}}, Placed{"dialog_1", 102, {20, 14, 66, 132}},
        Placed{"dialog_2", 105, {12, 14, 90, 41}}, Placed{"dialog_2", 106, {120, 13, 99, 12}},
        Placed{"dialog_2", 153, {11, 69, 91, 12}}, Placed{"dialog_2", 108, {12, 89, 84, 12}},
        Placed{"dialog_2", 109, {12, 99, 84, 12}}, Placed{"dialog_2", 110, {12, 109, 84, 12}},
        Placed{"dialog_2", 111, {12, 120, 84, 12}}, Placed{"dialog_2", 107, {118, 42, 102, 56}},
        Placed{"dialog_2", 112, {118, 119, 99, 12}}, Placed{"dialog_2", 1, {121, 143, 34, 21}},
        Placed{"dialog_2", 2, {174, 143, 32, 19}}, Placed{"dialog_2", 166, {17, 151, 37, 12}},
        Placed{"dialog_2", 167, {62, 151, 41, 12}}, Placed{"dialog_2", 113, {118, 12, 103, 15}},
        Placed{"dialog_2", 114, {117, 41, 105, 60}}, Placed{"dialog_2", 115, {10, 13, 95, 43}},
        Placed{"dialog_2", 116, {10, 87, 95, 46}}, Placed{"dialog_2", 117, {116, 117, 106, 16}},
        Placed{"dialog_2", 118, {10, 68, 95, 15}}, Placed{"dialog_2", 120, {11, 141, 207, 25}},
        Placed{"dialog_2", 121, {2, 2, 226, 133}},
        Placed{"dialog_4", 119, {127, 18, 32, 19}}, Placed{"dialog_4", 121, {127, 47, 31, 20}},
        Placed{"dialog_4", 120, {167, 18, 34, 20}}, Placed{"dialog_4", 2, {167, 47, 33, 20}},
        Placed{"dialog_4", 122, {17, 17, 94, 63}}, Placed{"dialog_4", 123, {14, 15, 100, 69}},
        Placed{"dialog_4", 127, {7, 101, 53, 15}}, Placed{"dialog_4", 129, {76, 101, 44, 15}},
        Placed{"dialog_4", 130, {145, 102, 54, 12}}, Placed{"dialog_4", 131, {143, 101, 58, 15}},
        Placed{"32517", 100, {10, 8, 160, 10}}, Placed{"32517", 101, {10, 20, 160, 12}},
        Placed{"32517", 102, {6, 5, 168, 32}}, Placed{"32517", 1, {42, 44, 36, 24}},
        Placed{"32517", 2, {102, 44, 36, 24}}));

// Each instantiation of the same suite needs a prefix of its own, hence the second name.
INSTANTIATE_TEST_SUITE_P(
    ReaderTemplates, ControlPlaces,
    ::testing::Values(
        Placed{"dialog_6", 175, {6, 7, 94, 8}}, Placed{"dialog_6", 176, {9, 17, 96, 50}},
        Placed{"dialog_6", 102, {42, 78, 35, 20}}, Placed{"dialog_6", 2, {81, 77, 33, 22}},
        Placed{"dialog_6", 103, {6, 15, 102, 53}}, Placed{"dialog_6", 240, {5, 78, 32, 20}},
        Placed{"dialog_3", 115, {104, 142, 32, 18}}, Placed{"dialog_3", 116, {56, 142, 33, 19}},
        Placed{"dialog_3", 118, {69, 162, 55, 14}}, Placed{"dialog_3", 127, {9, 142, 32, 17}},
        Placed{"dialog_3", 125, {151, 142, 34, 17}}, Placed{"dialog_3", 117, {9, 162, 56, 14}},
        Placed{"dialog_3", 135, {128, 162, 56, 14}}, Placed{"dialog_3", 108, {113, 31, 75, 12}},
        Placed{"dialog_3", 109, {113, 42, 73, 12}}, Placed{"dialog_3", 110, {113, 54, 68, 12}},
        Placed{"dialog_3", 111, {113, 65, 70, 12}}, Placed{"dialog_3", 112, {107, 94, 83, 10}},
        Placed{"dialog_3", 105, {6, 13, 91, 10}}, Placed{"dialog_3", 107, {6, 62, 92, 70}},
        Placed{"dialog_3", 106, {107, 13, 86, 10}}, Placed{"dialog_3", 152, {107, 121, 39, 12}},
        Placed{"dialog_3", 153, {6, 37, 91, 10}}, Placed{"dialog_3", 119, {107, 29, 85, 51}},
        Placed{"dialog_3", 114, {5, 11, 93, 14}}, Placed{"dialog_3", 120, {5, 36, 94, 13}},
        Placed{"dialog_3", 121, {4, 60, 96, 74}}, Placed{"dialog_3", 122, {105, 93, 88, 13}},
        Placed{"dialog_3", 123, {105, 120, 87, 15}}, Placed{"dialog_3", 124, {106, 11, 88, 14}},
        Placed{"dialog_3", 165, {150, 121, 40, 12}}));

// A caption's expected place in dialog units. The text is also the key it is found by, so it must
// match the template to the blank.
struct PlacedLabel {
    const char* templateName;
    const char* text;
    QRect units;
};

void PrintTo(const PlacedLabel& placed, std::ostream* out)
{
    *out << placed.templateName << " label \"" << placed.text << "\"";
}

class LabelPlaces : public ::testing::TestWithParam<PlacedLabel> {};

TEST_P(LabelPlaces, LabelSitsAtItsTemplatePlaceInPixels)
{
    const PlacedLabel& placed = GetParam();
    ui::Dialog dialog(placed.templateName);
    QLabel* label = LabelWithText(dialog, placed.text);
    // Null here means the text has changed or is gone, which is told apart from a caption in the
    // wrong place.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), Pixels(dialog, placed.units));
}

INSTANTIATE_TEST_SUITE_P(
    RealTemplates, LabelPlaces,
    ::testing::Values(PlacedLabel{"dialog_2", " Callers Name:", {118, 4, 102, 8}},
                      PlacedLabel{"dialog_2", " Phone Number:", {10, 60, 94, 8}},
                      PlacedLabel{"dialog_2", " Message Text:", {117, 32, 104, 8}},
                      PlacedLabel{"dialog_2", " Enter Your Name:", {116, 108, 106, 9}},
                      PlacedLabel{"dialog_2", "Who is this message for?", {9, 4, 95, 8}},
                      PlacedLabel{"dialog_2", "Time:", {17, 143, 36, 8}},
                      PlacedLabel{"dialog_2", "Date:", {62, 143, 41, 8}},
                      PlacedLabel{"dialog_4", " Current Users:", {13, 7, 100, 8}},
                      PlacedLabel{"dialog_4", "Comm Port", {7, 93, 52, 8}},
                      PlacedLabel{"dialog_4", "Baud Rate", {75, 93, 45, 8}},
                      PlacedLabel{"dialog_4", " Dial String", {143, 93, 57, 8}}));

INSTANTIATE_TEST_SUITE_P(
    ReaderTemplates, LabelPlaces,
    ::testing::Values(PlacedLabel{"dialog_3", " Callers Name:", {106, 3, 87, 8}},
                      PlacedLabel{"dialog_3", " Your Message:", {4, 51, 95, 8}},
                      PlacedLabel{"dialog_3", " Posted By:", {105, 85, 86, 8}},
                      PlacedLabel{"dialog_3", " For:", {5, 3, 92, 8}},
                      // " Time:             Date:" stands as two labels over their fields: see
                      // FieldNames.TimeAndDateUnderOneCaptionAreEachLabelled.
                      PlacedLabel{"dialog_3", " Phone Number", {5, 28, 93, 8}}));

// A dialog's expected position and size in dialog units. When placed is false the template gives
// no position, and the x and y of the row are not compared.
struct PlacedDialog {
    const char* templateName;
    QRect units;
    bool placed;
};

void PrintTo(const PlacedDialog& placed, std::ostream* out)
{
    *out << placed.templateName;
}

class DialogPlaces : public ::testing::TestWithParam<PlacedDialog> {};

TEST_P(DialogPlaces, DialogHasItsTemplateSizeAndOpensAtItsTemplatePosition)
{
    const PlacedDialog& placed = GetParam();
    ui::Dialog dialog(placed.templateName);
    dialog.show();
    const DialogUnits units(dialog.font());
    EXPECT_EQ(dialog.size(), QSize(units.X(placed.units.width()), units.Y(placed.units.height())));
    // The size is fixed, as a dialog frame does not resize.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    if (placed.placed) {
        // geometry() leaves out the frame the window manager adds, so it is the corner of the
        // dialog's contents that must be at the template position.
        EXPECT_EQ(dialog.geometry().topLeft(), QPoint(units.X(placed.units.x()), units.Y(placed.units.y())));
    }
}

INSTANTIATE_TEST_SUITE_P(RealTemplates, DialogPlaces,
                         ::testing::Values(PlacedDialog{"dialog_1", {56, 20, 104, 155}, true},
                                           PlacedDialog{"dialog_2", {3, 14, 230, 169}, true},
                                           PlacedDialog{"dialog_4", {9, 13, 213, 135}, true},
                                           PlacedDialog{"32517", {0, 0, 180, 75}, false}));

INSTANTIATE_TEST_SUITE_P(ReaderTemplates, DialogPlaces,
                         ::testing::Values(PlacedDialog{"dialog_3", {7, 10, 196, 196}, true},
                                           PlacedDialog{"dialog_6", {33, 17, 116, 103}, true}));

// A drop-down list's template height includes the list that drops down; closed, it takes
// its own height and stays inside its panel.
TEST(DropDownLists, SitAtTheirTemplatePlaceWithTheirOwnClosedHeight)
{
    ui::Dialog settings("dialog_4");
    // Each row holds the list's id, its template rectangle and the id of the panel around it.
    struct {
        int id;
        QRect units;
        int panel;
    } const lists[] = {{126, {9, 102, 49, 30}, 127}, {128, {77, 102, 41, 33}, 129}};
    for (const auto& list : lists) {
        auto* combo = ControlOf<QComboBox>(settings, list.id);
        const QRect template_ = Pixels(settings, list.units);
        EXPECT_EQ(combo->geometry().topLeft(), template_.topLeft()) << list.id;
        EXPECT_EQ(combo->width(), template_.width()) << list.id;
        EXPECT_EQ(combo->height(), combo->sizeHint().height()) << list.id;
        EXPECT_LT(combo->height(), template_.height()) << list.id;
        // This is what the closed height is for: list 126 runs in its template from 102 to 102 +
        // 30 = 132, while panel 127 ends at 101 + 15 = 116. At its template height the list would
        // hang out below the panel.
        EXPECT_LE(combo->geometry().bottom(), PanelOf(settings, list.panel)->geometry().bottom()) << list.id;
    }
}

TEST(DialogCaption, ComesFromTheTemplate)
{
    EXPECT_EQ(ui::Dialog("dialog_1").windowTitle(), "Telvara 2.0");
    EXPECT_EQ(ui::Dialog("dialog_2").windowTitle(), "Message Entry");
    EXPECT_EQ(ui::Dialog("dialog_4").windowTitle(), "Settings");
}

TEST(DialogControls, ButtonsEditsAndListsAreTheKindsTheTemplateNames)
{
    ui::Dialog entry("dialog_2");
    // text() keeps the ampersand that marks the access key, so it belongs to the expected text.
    EXPECT_EQ(ControlOf<QPushButton>(entry, 1)->text(), "&OK");
    EXPECT_TRUE(ControlOf<QPushButton>(entry, 1)->isDefault());
    EXPECT_FALSE(ControlOf<QPushButton>(entry, 2)->isDefault());
    EXPECT_TRUE(ControlOf<QLineEdit>(entry, 166)->isReadOnly());
    EXPECT_FALSE(ControlOf<QLineEdit>(entry, 106)->isReadOnly());
    ui::Dialog settings("dialog_4");
    EXPECT_NE(qobject_cast<QComboBox*>(settings.ControlWidget(126)), nullptr);
    EXPECT_NE(qobject_cast<QComboBox*>(settings.ControlWidget(128)), nullptr);
    EXPECT_EQ(ControlOf<QPushButton>(settings, 119)->text(), "&Add");
    // Statics and panels are not commands: no id -1 control is exposed.
    EXPECT_EQ(settings.ControlWidget(-1), nullptr);
}

TEST(DipLines, RunAlongTheTopOrLeftEdgeOfTheirRectangle)
{
    ui::Dialog entry("dialog_2");
    // These units also serve the settings dialog below, which relies on both dialogs having the
    // same font.
    const DialogUnits units(entry.font());
    QFrame* horizontal = PanelOf(entry, 119);
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(horizontal->frameShape(), QFrame::HLine);
    EXPECT_EQ(horizontal->geometry().topLeft(), QPoint(units.X(0), units.Y(137)));
    // The line is as wide as the whole dialog, 230 units, but only a few pixels thick whatever
    // height its rectangle has.
    EXPECT_EQ(horizontal->width(), units.X(230));
    EXPECT_LE(horizontal->height(), 3);

    ui::Dialog settings("dialog_4");
    QFrame* vertical = PanelOf(settings, 124);
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->frameShape(), QFrame::VLine);
    // The line starts 2 units above the dialog's top edge, where it is clipped, and its 90 units
    // end at 88.
    EXPECT_EQ(vertical->geometry().topLeft(), QPoint(units.X(117), units.Y(-2)));
    EXPECT_EQ(vertical->height(), units.Y(90));
    EXPECT_LE(vertical->width(), 3);
}

TEST(Panels, GroupPanelsAreSunkenAndTheHighStyleOneRaised)
{
    ui::Dialog entry("dialog_2");
    QFrame* group = PanelOf(entry, 113);
    QFrame* raised = PanelOf(entry, 121);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(group->frameShape(), QFrame::Panel);
    EXPECT_EQ(group->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(raised->frameShape(), QFrame::Panel);
    EXPECT_EQ(raised->frameShadow(), QFrame::Raised);
    // A panel that accepted focus could take the keyboard away from the controls drawn over it.
    EXPECT_EQ(group->focusPolicy(), Qt::NoFocus);
}

// The parameter is the name of the template to open.
class PanelsBehindControls : public ::testing::TestWithParam<const char*> {};

// Every control's centre, where panels overlap it, belongs to the control, not the panel.
TEST_P(PanelsBehindControls, TheCentreOfEveryControlHitsTheControl)
{
    ui::Dialog dialog(GetParam());
    // The dialog has to be shown first: childAt passes over hidden widgets, and before showing,
    // the loop would skip every child as not visible.
    dialog.show();
    int checked = 0;
    for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Bare frames are the panels and lines themselves, which are meant to lie underneath.
        if (control->metaObject() == &QFrame::staticMetaObject || !control->isVisible()) {
            continue;
        }
        // childAt returns the innermost widget, so for a control made of several widgets a hit on
        // one of its parts counts as well.
        QWidget* hit = dialog.childAt(control->geometry().center());
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
            << "control " << ControlIdOf(control) << " (" << control->metaObject()->className()
            << ") is covered by " << (hit ? hit->metaObject()->className() : "nothing");
        ++checked;
    }
    // Keeps the test from passing without having checked anything. The dialog 32517 has five
    // controls in all, so 4 leaves room for one that is skipped.
    EXPECT_GE(checked, 4);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which the template names satisfy.
INSTANTIATE_TEST_SUITE_P(RealTemplates, PanelsBehindControls,
                         ::testing::Values("dialog_1", "dialog_2", "dialog_4", "32517"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(ReaderTemplates, PanelsBehindControls, ::testing::Values("dialog_3", "dialog_6"),
                         [](const auto& info) { return std::string(info.param); });

TEST(PanelsBehindControls, AClickOnAnEditInsideAPanelReachesTheEdit)
{
    ui::Dialog entry("dialog_2");
    // Focus moves between widgets as a user sees it only in an active window, so the test stops if
    // the dialog does not become active.
    ASSERT_TRUE(ShowActive(&entry));
    auto* name = ControlOf<QLineEdit>(entry, 106);
    // If the edit already had the focus, the click below would prove nothing.
    ASSERT_NE(entry.focusWidget(), name);
    // Through the window, so that Qt picks the widget under the pointer as for a user.
    QTest::mouseClick(entry.windowHandle(), Qt::LeftButton, {}, name->geometry().center());
    EXPECT_EQ(entry.focusWidget(), name);
    // The read-only time box, deep in the bottom panel and the dip line's rectangle.
    auto* time = ControlOf<QLineEdit>(entry, 166);
    // A read-only edit still takes the focus on a click, so the focus shows that the click
    // arrived.
    QTest::mouseClick(entry.windowHandle(), Qt::LeftButton, {}, time->geometry().center());
    EXPECT_EQ(entry.focusWidget(), time);
}

TEST(PanelsBehindControls, AClickOnAButtonInsideAPanelPressesIt)
{
    ProbeDialog menu("dialog_1");
    // The range takes in 102, the panel around the buttons, as well as the buttons 101, 103 and
    // 104. A command sent under the panel's id would therefore be recorded and spoil the
    // comparison.
    menu.RecordRange(101, 104);
    menu.Record(175);
    menu.Record(330);
    ASSERT_TRUE(ShowActive(&menu));
    for (const int id : {101, 175, 330, 103, 104}) {
        QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, menu.ControlWidget(id)->geometry().center());
    }
    // The commands must come in the order of the clicks, one for each; a click caught by the panel
    // would leave a gap.
    EXPECT_EQ(menu.commands, (std::vector<int>{101, 175, 330, 103, 104}));
}

TEST(SharedIds, APanelSharingItsIdWithAButtonLeavesTheIdNamingTheButton)
{
    ProbeDialog settings("dialog_4");
    settings.Record(121);
    auto* ok = ControlOf<QPushButton>(settings, 121);
    EXPECT_EQ(ok->text(), "&OK");
    // The panel still exists under the same id and is reached through PanelOf, so the id really is
    // shared.
    EXPECT_NE(PanelOf(settings, 121), nullptr);
    ok->click();
    // Comparing the whole list also shows that one click sends the command once, not a second time
    // on the panel's behalf.
    EXPECT_EQ(settings.commands, std::vector<int>{121});
}

TEST(SharedIds, APanelBeforeAButtonOfTheSameIdStillLeavesTheIdToTheButton)
{
    // The same rule on a template made for the tests, so it does not hang on how dialog_4 happens
    // to be laid out.
    ProbeDialog dialog("test_controls");
    dialog.Record(212);
    auto* button = ControlOf<QPushButton>(dialog, 212);
    EXPECT_EQ(button->text(), "&Panel Mate");
    EXPECT_NE(PanelOf(dialog, 212), nullptr);
    button->click();
    EXPECT_EQ(dialog.commands, std::vector<int>{212});
}

}  // namespace
}  // namespace telvara::test
