// The main menu's place is kept however the program ends normally, under a real window
// manager (run by tests/ui/under_window_manager.sh). Each way of ending runs the real
// program's application object in a child process of this test, since the program ends
// at once without returning; the test then reads the place from the settings file.
#include "desk.h"
#include "desk_tray.h"
#include "main_menu_dialog.h"
#include "message_entry_dialog.h"
#include "message_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace telvara::test {
namespace {

QRect Frame(const QWidget* window)
{
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

// Presses keys as the keyboard does, through the X server and the window manager.
void PressKeys(const char* keys)
{
    QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
}

// Waits until the window manager has framed the window, then moves its frame by the offset
// as the user would; the inside's place before and after, or nothing when that failed.
std::optional<std::pair<QPoint, QPoint>> MovedByTheUser(QWidget* window, QPoint by)
{
    if (!QTest::qWaitForWindowExposed(window) ||
        !QTest::qWaitFor([window] { return Frame(window).top() < window->geometry().top(); }, 20000)) {
        return std::nullopt;
    }
    QTest::qWait(200);
    const QPoint opened = window->geometry().topLeft();
    const QPoint frame = Frame(window).topLeft() + by;
    window->move(frame);
    if (!QTest::qWaitFor([&] { return Frame(window).topLeft() == frame; }, 20000)) {
        return std::nullopt;
    }
    QTest::qWait(200);
    return std::pair(opened, window->geometry().topLeft());
}

// The child: the program on the working directory, its main menu moved by the user, then
// ended the way asked. It prints where the main menu was placed and where it was moved to
// (and the same of a Message Entry moved beside it, for "entry").
[[noreturn]] void RunChild(const std::string& how)
{
    MessageApp app(QStringLiteral("Telvara"));
    if (!app.Start()) {
        std::_Exit(10);
    }
    MainMenuDialog* menu = app.MainWindow();
    const auto place = MovedByTheUser(menu, QPoint(137, 91));
    if (!place) {
        std::_Exit(11);
    }
    std::printf("opened %d %d\nmoved %d %d\n", place->first.x(), place->first.y(), place->second.x(),
                place->second.y());
    if (how == "entry") {
        menu->Command(MainMenuDialog::kIdEnterMessage);
        QWidget* entry = QApplication::activeWindow();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<MessageEntryDialog*>(window) != nullptr) {
                entry = window;
            }
        }
        const auto entryPlace = MovedByTheUser(entry, QPoint(-61, 43));
        if (!entryPlace) {
            std::_Exit(12);
        }
        std::printf("entry opened %d %d\nentry moved %d %d\n", entryPlace->first.x(), entryPlace->first.y(),
                    entryPlace->second.x(), entryPlace->second.y());
    }
    std::fflush(stdout);

    if (how == "quit" || how == "entry") {
        QTest::mouseClick(menu->ControlWidget(MainMenuDialog::kIdQuit), Qt::LeftButton);
    } else if (how == "tray") {
        app.StartDesk();
        for (QAction* entry : app.DeskWatch()->Tray().Menu()->actions()) {
            if (entry->text() == QStringLiteral("&Quit")) {
                entry->trigger();
            }
        }
    } else {
        menu->activateWindow();
        if (!QTest::qWaitFor([menu] { return QApplication::activeWindow() == menu; }, 20000)) {
            std::_Exit(13);
        }
        PressKeys(how == "escape" ? "Escape" : "alt+F4");
    }
    // The end comes from the event loop; a program still running has not ended.
    QTest::qWait(20000);
    std::_Exit(14);
}

struct EndCase {
    const char* name;
    const char* how;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainMenuPlace : public ::testing::TestWithParam<EndCase> {};

TEST_P(MainMenuPlace, IsKeptWhenTheProgramEnds)
{
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data")));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(root.filePath(QStringLiteral("data")));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(GetParam().how)});
    ASSERT_TRUE(child.waitForFinished(90000)) << "the program did not end";
    const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << said.toStdString();

    int openedX = 0, openedY = 0, movedX = 0, movedY = 0;
    ASSERT_EQ(std::sscanf(said.toLatin1().constData(), "opened %d %d\nmoved %d %d", &openedX, &openedY, &movedX,
                          &movedY),
              4)
        << said.toStdString();
    ASSERT_NE(QPoint(openedX, openedY), QPoint(movedX, movedY)) << "the move did not happen";
    const QSettings saved(root.filePath(QStringLiteral("config/Telvara/Telvara.conf")), QSettings::IniFormat);
    const QVariant place = saved.value(QStringLiteral("windows/dialog_1/place"));
    ASSERT_TRUE(place.isValid()) << "no place kept";
    EXPECT_EQ(place.toPoint(), QPoint(movedX, movedY));
    if (std::string(GetParam().how) == "entry") {
        const QStringList lines = said.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 4) << said.toStdString();
        ASSERT_EQ(std::sscanf(lines[2].toLatin1().constData(), "entry opened %d %d", &openedX, &openedY), 2);
        ASSERT_EQ(std::sscanf(lines[3].toLatin1().constData(), "entry moved %d %d", &movedX, &movedY), 2);
        ASSERT_NE(QPoint(openedX, openedY), QPoint(movedX, movedY)) << "the entry's move did not happen";
        EXPECT_EQ(saved.value(QStringLiteral("windows/dialog_2/place")).toPoint(), QPoint(movedX, movedY))
            << "Message Entry's place";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, MainMenuPlace,
                         ::testing::Values(EndCase{"quit_button", "quit"}, EndCase{"escape", "escape"},
                                           EndCase{"alt_f4", "altf4"}, EndCase{"trays_quit", "tray"},
                                           EndCase{"quit_beside_an_open_message_entry", "entry"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvara::test

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        QApplication application(argc, argv);
        telvara::test::RunChild(argv[2]);
    }
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
