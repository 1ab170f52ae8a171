#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Test entry for the phone-app tests. Qt's offscreen platform cannot hand a link to the
// desktop at all (its services open nothing), so these dialogs run on the X11 platform
// against a private X server that this program starts and ends: headless, and no real
// display is ever reached. No session bus is reachable either.
namespace {

// Starts Xvfb on a free display; its number, or -1.
int StartXServer(pid_t& server)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    server = ::fork();
    if (server == 0) {
        ::close(pipeEnds[0]);
        const std::string fd = std::to_string(pipeEnds[1]);
        // The server ends with this program, however it ends, and keeps no output of ours open.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (server < 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    std::string number;
    char c;
    ssize_t got;
    while ((got = ::read(pipeEnds[0], &c, 1)) == 1 && c != '\n') {
        number.push_back(c);
    }
    ::close(pipeEnds[0]);
    return number.empty() ? -1 : std::stoi(number);
}

}  // namespace

int main(int argc, char* argv[])
{
    pid_t server = -1;
    const int display = StartXServer(server);
    if (display < 0) {
        std::fprintf(stderr, "phone-app tests: the private X server (Xvfb, package xvfb) did not start\n");
        return 1;
    }
    const QTemporaryDir run;
    if (!run.isValid()) {
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", (":" + std::to_string(display)).c_str());
    qputenv("XDG_CONFIG_HOME", (run.path() + "/config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", run.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + run.path() + "/no-bus").toLocal8Bit());
    qunsetenv("WAYLAND_DISPLAY");
    int result = 1;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        result = RUN_ALL_TESTS();
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return result;
}
