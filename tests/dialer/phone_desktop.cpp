#include "phone_desktop.h"

#include "file_bytes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace telvara::test {
namespace {

// What xdg-open and xdg-mime run on a desktop that is none of the known ones.
const char* const kTools[] = {"awk",  "basename", "cat",  "cut",  "dirname", "egrep", "env",  "grep", "head",
                              "mkdir", "mv",      "readlink", "rm", "sed",   "sort",  "tail", "touch", "tr",
                              "uname", "which"};

void WriteText(const std::filesystem::path& file, const std::string& text, bool executable = false)
{
    // The unnamed stream closes at the end of this statement, so a script is complete before it is
    // made executable or run.
    std::ofstream(file, std::ios::binary) << text;
    if (executable) {
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
}

// A missing tool is recorded as a test failure without stopping the caller, which gets an empty
// string.
std::string Found(const char* tool)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (path.isEmpty()) {
        ADD_FAILURE() << tool << " is not installed (package xdg-utils for xdg-open and xdg-mime)";
    }
    return path.toStdString();
}

// A file that does not exist yet reads as empty text, which lets callers poll before anything is
// written.
std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

PhoneDesktop::PhoneDesktop(Options options)
{
    const std::filesystem::path root = root_.path().toStdString();
    for (const char* folder : {"data/applications", "config", "system-data", "system-config", "bin", "out"}) {
        std::filesystem::create_directories(root / folder);
    }
    links_ = root / "out/links";
    xdgOpenCalls_ = root / "out/xdg-open-calls";

    // Found before the PATH changes.
    for (const char* tool : kTools) {
        // This folder becomes the whole PATH, so a tool the xdg scripts look up there must be
        // linked here.
        std::filesystem::create_symlink(Found(tool), root / "bin" / tool);
    }
    // The real path is kept so that MakeDefault works without the delay, and also when the desktop
    // is given no xdg-mime.
    xdgMime_ = Found("xdg-mime");
    sleep_ = Found("sleep");
    // Not looked up through Found, because a missing GNOME Calls is no failure: InstallGnomeCalls
    // reports it as a reason.
    gnomeCalls_ = QStandardPaths::findExecutable(QStringLiteral("gnome-calls")).toStdString();
    // A delay takes precedence over the xdgMime option. With 2, the script sleeps two seconds,
    // then becomes the real xdg-mime with the same arguments.
    if (options.queryDelaySeconds > 0) {
        WriteText(root / "bin/xdg-mime",
                  "#!/bin/sh\n'" + Found("sleep") + "' " + std::to_string(options.queryDelaySeconds) + "\nexec '" +
                      xdgMime_ + "' \"$@\"\n",
                  true);
    } else if (options.xdgMime) {
        std::filesystem::create_symlink(xdgMime_, root / "bin/xdg-mime");
    }
    if (options.xdgOpen) {
        // The call is noted before the real xdg-open takes over, so it counts even when the
        // hand-over then fails.
        WriteText(root / "bin/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + xdgOpenCalls_.string() + "'\nexec '" + Found("xdg-open") +
                      "' \"$@\"\n",
                  true);
    }

    const std::map<std::string, std::string> environment = {
        {"PATH", (root / "bin").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_DATA_DIRS", (root / "system-data").string()},
        {"XDG_CONFIG_DIRS", (root / "system-config").string()},
    };
    for (const auto& [name, value] : environment) {
        const char* was = std::getenv(name.c_str());
        // An unset variable is kept as nullopt, apart from one set to empty, so the destructor can
        // unset it again.
        saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A desktop named in the environment would send xdg-open to that desktop's own tools.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "BROWSER"}) {
        const char* was = std::getenv(name);
        saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        ::unsetenv(name);
    }
}

PhoneDesktop::~PhoneDesktop()
{
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

bool PhoneDesktop::InstallPhoneApp(const PhoneApp& phoneApp)
{
    const std::filesystem::path root = root_.path().toStdString();
    const std::filesystem::path app = root / "out/phone-app";
    // The link is written before the sleep and the exit, so it can be read while the app still
    // runs or after it fails.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + links_.string() + "'\n";
    if (phoneApp.runSeconds > 0) {
        script += "'" + sleep_ + "' " + std::to_string(phoneApp.runSeconds) + "\n";
    }
    script += "exit " + std::to_string(phoneApp.exitCode) + "\n";
    WriteText(app, script, true);
    const std::string program = phoneApp.programMissing ? "telvara-test-no-such-phone-app" : app.string();
    WriteText(root / "data/applications" / phoneApp.desktopFile,
              "[Desktop Entry]\nType=Application\nName=Test phone\nExec=" + program +
                  " %u\nMimeType=x-scheme-handler/tel;\nNoDisplay=true\n");
    return MakeDefault(phoneApp.desktopFile);
}

std::optional<std::string> PhoneDesktop::InstallGnomeCalls()
{
    const std::filesystem::path entry = "/usr/share/applications/org.gnome.Calls.desktop";
    if (gnomeCalls_.empty() || !std::filesystem::exists(entry)) {
        return "GNOME Calls is not installed (package gnome-calls)";
    }
    const std::filesystem::path root = root_.path().toStdString();
    // The copy throws if the entry is already there, so this can succeed only once per object.
    std::filesystem::copy_file(entry, root / "data/applications/org.gnome.Calls.desktop");
    std::filesystem::create_symlink(gnomeCalls_, root / "bin/gnome-calls");
    if (!MakeDefault("org.gnome.Calls.desktop")) {
        return "xdg-mime did not make GNOME Calls the default";
    }
    return std::nullopt;
}

bool PhoneDesktop::MakeDefault(const std::string& desktopFile)
{
    QProcess mime;
    mime.start(QString::fromStdString(xdgMime_),
               {"default", QString::fromStdString(desktopFile), "x-scheme-handler/tel"});
    if (!mime.waitForFinished(20000) || mime.exitStatus() != QProcess::NormalExit || mime.exitCode() != 0) {
        ADD_FAILURE() << "xdg-mime default failed: " << mime.readAllStandardError().toStdString();
        return false;
    }
    // The default is asked back, since a zero exit status alone does not show that the entry took
    // effect.
    QProcess query;
    query.start(QString::fromStdString(xdgMime_), {"query", "default", "x-scheme-handler/tel"});
    query.waitForFinished(20000);
    const QByteArray answer = query.readAllStandardOutput().trimmed();
    EXPECT_EQ(answer.toStdString(), desktopFile) << "the stand-in is not the default";
    return answer.toStdString() == desktopFile;
}

// Waiting for the closing newline keeps a half-written link from being returned. It ends at the
// first complete line; on time-out the text so far is returned, empty if none came.
std::string PhoneDesktop::LinksWaitedFor(int waitMs) const
{
    // The caller checks what came, also when nothing did.
    static_cast<void>(QTest::qWaitFor([this] { return FileText(links_).ends_with('\n'); }, waitMs));
    return FileText(links_);
}

// A false answer takes the full wait; 0 just checks the present state. Calls since construction
// count.
bool PhoneDesktop::XdgOpenRan(int waitMs) const
{
    return QTest::qWaitFor([this] { return std::filesystem::exists(xdgOpenCalls_); }, waitMs);
}

}  // namespace telvara::test
