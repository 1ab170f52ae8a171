/*
 * Turns the process environment into a small private desktop and back. The constructor links the
 * needed tools into a temporary folder, points PATH and the XDG variables there and notes the old
 * values in saved_, which the destructor writes back. Installing a mail program writes a .desktop
 * entry and has xdg-mime make it the default; the script behind it appends its links to the file
 * that LinksWaitedFor polls. The environment belongs to the whole process, so objects that overlap
 * must end in reverse order.
 */
#include "mail_desktop.h"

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

// The stream is a temporary, closed at the end of its statement, so the text is written out before
// the file is made executable or run.
void WriteText(const std::filesystem::path& file, const std::string& text, bool executable = false)
{
    std::ofstream(file, std::ios::binary) << text;
    if (executable) {
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
}

// Searches PATH as it stands at the call, so the constructor must finish its lookups before it
// points PATH at the new bin folder.
std::string Found(const char* tool)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (path.isEmpty()) {
        ADD_FAILURE() << tool << " is not installed (package xdg-utils for xdg-open and xdg-mime)";
    }
    return path.toStdString();
}

// A file that does not exist yet reads as an empty string, which the polling for links counts on.
std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

MailDesktop::MailDesktop()
{
    const std::filesystem::path root = root_.path().toStdString();
    for (const char* folder : {"data/applications", "config", "system-data", "system-config", "bin", "out"}) {
        std::filesystem::create_directories(root / folder);
    }
    links_ = root / "out/links";
    for (const char* tool : kTools) {
        std::filesystem::create_symlink(Found(tool), root / "bin" / tool);
    }
    xdgMime_ = Found("xdg-mime");
    std::filesystem::create_symlink(xdgMime_, root / "bin/xdg-mime");
    std::filesystem::create_symlink(Found("xdg-open"), root / "bin/xdg-open");

    const std::map<std::string, std::string> environment = {
        {"PATH", (root / "bin").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_DATA_DIRS", (root / "system-data").string()},
        {"XDG_CONFIG_DIRS", (root / "system-config").string()},
        // xdg-open hands a link to a program only on a display; none is opened here.
        {"DISPLAY", ":telvara-test"},
    };
    for (const auto& [name, value] : environment) {
        const char* was = std::getenv(name.c_str());
        // Copied before setenv, which may invalidate the pointer from getenv. An empty optional
        // marks a variable that was not set, so the destructor removes it instead of leaving it
        // set to an empty text.
        saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A desktop named in the environment would send xdg-open to that desktop's own tools.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "BROWSER", "WAYLAND_DISPLAY"}) {
        const char* was = std::getenv(name);
        saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        ::unsetenv(name);
    }
}

MailDesktop::~MailDesktop()
{
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

bool MailDesktop::InstallMailProgram(bool missingProgram)
{
    const std::filesystem::path root = root_.path().toStdString();
    const std::filesystem::path program = root / (missingProgram ? "out/no-such-mail-program" : "out/mail-program");
    if (!missingProgram) {
        // Appending keeps earlier links, one per line, and the quotes round $1 hold a link
        // together as one word.
        WriteText(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + links_.string() + "'\n", true);
    }
    return MakeDefault(program.string() + " %u");
}

bool MailDesktop::InstallMailProgramRunning(const std::string& exec)
{
    return MakeDefault(exec);
}

bool MailDesktop::MakeDefault(const std::string& exec)
{
    const std::filesystem::path root = root_.path().toStdString();
    WriteText(root / "data/applications/telvara-test-mail.desktop",
              "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + exec +
                  "\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
    QProcess mime;
    mime.start(QString::fromStdString(xdgMime_), {"default", "telvara-test-mail.desktop", "x-scheme-handler/mailto"});
    if (!mime.waitForFinished(20000) || mime.exitStatus() != QProcess::NormalExit || mime.exitCode() != 0) {
        ADD_FAILURE() << "xdg-mime default failed: " << mime.readAllStandardError().toStdString();
        return false;
    }
    // Asks back which entry a mailto: link would go to; the caller gets true only if it is the one
    // just written.
    QProcess query;
    query.start(QString::fromStdString(xdgMime_), {"query", "default", "x-scheme-handler/mailto"});
    query.waitForFinished(20000);
    const QByteArray answer = query.readAllStandardOutput().trimmed();
    EXPECT_EQ(answer.toStdString(), "telvara-test-mail.desktop") << "the stand-in is not the default";
    return answer == "telvara-test-mail.desktop";
}

// The wait runs the event loop, so work the reader has queued can go on. It ends at a line feed,
// so that a half-written link is not taken; if an earlier link already ended the file with one,
// the call returns at once.
std::string MailDesktop::LinksWaitedFor(int waitMs) const
{
    (void)QTest::qWaitFor([this] { return FileText(links_).ends_with('\n'); }, waitMs);
    return FileText(links_);
}

}  // namespace telvara::test
