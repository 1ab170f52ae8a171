#include "dialog.h"
#include "dialog_driver.h"
#include "window_places.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

// Window places under a real window manager (run by under_window_manager.sh): the frame
// it puts around each window is read back from it.
namespace telvara::test {
namespace {

// The window's frame as the window manager has it now (a widget's frameGeometry keeps the
// first one it saw).
QRect Frame(const QWidget* window)
{
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

std::string Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class UnderAWindowManager : public ::testing::Test {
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

    // A window of the kind, opened as the program opens one, on the screen inside its frame.
    static ui::Dialog* Opened(const char* kind)
    {
        auto* dialog = ui::OpenDialog<ui::Dialog>(kind);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return Frame(dialog).top() < dialog->geometry().top(); }, 20000))
            << "no title bar came from the window manager";
        // The window manager's last word on the place, before the test looks at it.
        QTest::qWait(200);
        return dialog;
    }
    // The user puts the window's frame at the place, as a drag does.
    static void MovedByTheUser(ui::Dialog* dialog, QPoint frame)
    {
        dialog->move(frame);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Frame(dialog).topLeft() == frame; }, 20000)) << Text(Frame(dialog));
        QTest::qWait(200);
    }
    static void Closed(ui::Dialog* dialog)
    {
        dialog->CloseWindow(ui::kIdCancel);
        Settle();
    }
};

TEST_F(UnderAWindowManager, AWindowMovedAndClosedComesBackWhereItWasEveryTime)
{
    ui::Dialog* reader = Opened("dialog_3");
    MovedByTheUser(reader, QPoint(300, 200));
    const QRect inside = reader->geometry();
    const QRect frame = Frame(reader);
    ASSERT_GT(inside.top(), frame.top()) << "a title bar";
    Closed(reader);
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        reader = Opened("dialog_3");
        EXPECT_EQ(reader->geometry(), inside) << Text(reader->geometry());
        EXPECT_EQ(Frame(reader), frame) << Text(Frame(reader));
        Closed(reader);
    }
}

// One more window of a kind opens a title bar's height, as the window manager draws it,
// down and as far right of the latest, inside and frame alike.
TEST_F(UnderAWindowManager, AFurtherWindowOpensATitleBarDownAndRight)
{
    ui::Dialog* first = Opened("dialog_3");
    ui::Dialog* second = Opened("dialog_3");
    const int title = first->geometry().top() - Frame(first).top();
    ASSERT_GT(title, 0);
    EXPECT_EQ(second->geometry().topLeft() - first->geometry().topLeft(), QPoint(title, title))
        << Text(first->geometry()) << " then " << Text(second->geometry());
    EXPECT_EQ(Frame(second).topLeft() - Frame(first).topLeft(), QPoint(title, title));
}

// The place the user gave a kind stays its place when the program opens, and the user
// closes, another window of the kind that nobody moved.
TEST_F(UnderAWindowManager, TheUsersPlaceOutlivesAWindowOfTheKindThatTheProgramPlaced)
{
    for (const bool stepsClosedFirst : {true, false}) {
        SCOPED_TRACE(stepsClosedFirst ? "the stepped window closed first" : "the moved window closed first");
        QSettings().clear();
        ui::Dialog* moved = Opened("dialog_3");
        MovedByTheUser(moved, QPoint(260, 180));
        const QRect chosen = moved->geometry();
        ui::Dialog* stepped = Opened("dialog_3");
        if (stepsClosedFirst) {
            Closed(stepped);
            Closed(moved);
        } else {
            Closed(moved);
            Closed(stepped);
        }
        ui::Dialog* again = Opened("dialog_3");
        EXPECT_EQ(again->geometry(), chosen) << Text(again->geometry());
        Closed(again);
    }
}

}  // namespace
}  // namespace telvara::test

int main(int argc, char* argv[])
{
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
