#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_units.h"
#include "window_places.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStyle>

#include <gtest/gtest.h>

#include <limits>

namespace telvara::test {
namespace {

// Each test starts from settings that hold no window place and no window open.
class WindowPlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        CloseAllDialogs();
    }
    void TearDown() override
    {
        CloseAllDialogs();
        QSettings().clear();
    }

    static QPoint TemplatePlace(const ui::Dialog& dialog)
    {
        const ui::DialogUnits units(dialog.font());
        const QRect rect = dialog.Template().rect;
        return {units.X(rect.x()), units.Y(rect.y())};
    }
    static QPoint Step(const ui::Dialog& dialog)
    {
        const int title = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
        return {title, title};
    }
    // The user puts the window's inside at the place.
    static void MoveInside(ui::Dialog* dialog, QPoint place) { dialog->setGeometry(QRect(place, dialog->size())); }
    static void Close(ui::Dialog* dialog)
    {
        dialog->CloseWindow(ui::kIdCancel);
        Settle();
    }
};

TEST_F(WindowPlaces, OneMoreOfAKindStepsDownAndRightOfTheLatestSoThatEachCanBeSeen)
{
    auto* first = ui::OpenDialog<ui::Dialog>("dialog_3");
    auto* second = ui::OpenDialog<ui::Dialog>("DIALOG_3");
    auto* other = ui::OpenDialog<ui::Dialog>("dialog_6");
    auto* third = ui::OpenDialog<ui::Dialog>("dialog_3");
    ASSERT_GT(Step(*first).x(), 0);
    EXPECT_EQ(first->geometry().topLeft(), TemplatePlace(*first));
    EXPECT_EQ(second->geometry().topLeft(), first->geometry().topLeft() + Step(*first));
    EXPECT_EQ(third->geometry().topLeft(), second->geometry().topLeft() + Step(*first));
    EXPECT_EQ(other->geometry().topLeft(), TemplatePlace(*other)) << "another kind is placed on its own";

    // With the latest one gone, the next steps from the latest still open.
    Close(third);
    auto* fourth = ui::OpenDialog<ui::Dialog>("dialog_3");
    EXPECT_EQ(fourth->geometry().topLeft(), second->geometry().topLeft() + Step(*first));
    // With all of them gone, the next one opens at the template place again.
    for (ui::Dialog* dialog : {first, second, fourth}) {
        Close(dialog);
    }
    auto* again = ui::OpenDialog<ui::Dialog>("dialog_3");
    EXPECT_EQ(again->geometry().topLeft(), TemplatePlace(*again));
}

TEST_F(WindowPlaces, AKindOpensWhereOneOfItsKindWasLastMoved)
{
    auto* reader = ui::OpenDialog<ui::Dialog>("dialog_3");
    MoveInside(reader, {200, 150});
    MoveInside(reader, {240, 170});
    Close(reader);
    auto* book = ui::OpenDialog<ui::Dialog>("dialog_7");
    EXPECT_EQ(book->geometry().topLeft(), TemplatePlace(*book)) << "the place is kept per kind";
    Close(book);

    auto* next = ui::OpenDialog<ui::Dialog>("dialog_3");
    EXPECT_EQ(next->geometry().topLeft(), QPoint(240, 170));
    auto* beside = ui::OpenDialog<ui::Dialog>("dialog_3");
    EXPECT_EQ(beside->geometry().topLeft(), QPoint(240, 170) + Step(*next));
    // A window that opens stepped and is never moved leaves the kind's place alone.
    Close(beside);
    Close(next);
    EXPECT_EQ(ui::SavedPlace("dialog_3"), QPoint(240, 170));
}

TEST_F(WindowPlaces, AWindowNeverMovedSavesNoPlace)
{
    auto* reader = ui::OpenDialog<ui::Dialog>("dialog_3");
    Close(reader);
    EXPECT_FALSE(ui::SavedPlace("dialog_3").has_value());
    EXPECT_FALSE(QSettings().contains("windows/dialog_3/place"));
}

// A place saved on a screen that is no longer there, or a step past the screen's edge,
// still opens the whole window on a screen that exists.
TEST_F(WindowPlaces, AWindowIsKeptOnAScreenThatExists)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    constexpr int kMost = std::numeric_limits<int>::max();
    constexpr int kLeast = std::numeric_limits<int>::min();
    // The extremes are what a settings file edited by hand can say (@Point(2147483647
    // 2147483647)): working out a window's edges from them must not overflow.
    for (const QPoint saved : {QPoint(5000, 4000), QPoint(-3000, 20), QPoint(screen.right() - 10, 30),
                               QPoint(kMost, kMost), QPoint(kLeast, kLeast), QPoint(kMost, kLeast),
                               QPoint(kLeast + 1, kMost - 1)}) {
        ui::SavePlace("dialog_3", saved);
        auto* reader = ui::OpenDialog<ui::Dialog>("dialog_3");
        EXPECT_TRUE(screen.contains(reader->geometry()))
            << saved.x() << "," << saved.y() << " opened at " << reader->geometry().topLeft().x() << "," << reader->geometry().topLeft().y();
        Close(reader);
    }
}

TEST_F(WindowPlaces, ThePlacesAreThoseOfTheLoginsSettings)
{
    auto* reader = ui::OpenDialog<ui::Dialog>("dialog_3");
    MoveInside(reader, {120, 90});
    Close(reader);
    EXPECT_EQ(QSettings().value("windows/dialog_3/place").toPoint(), QPoint(120, 90));
    // The tests' settings are a folder of their own, never the login's real ones.
    EXPECT_TRUE(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/"));
}

}  // namespace
}  // namespace telvara::test
