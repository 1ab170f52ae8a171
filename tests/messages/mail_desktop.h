#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace telvara::test {

// A desktop of the test's own for Send by E-mail: XDG data and config folders with empty
// system parts, a PATH of exactly the commands xdg-utils needs, and no desktop named, so
// that xdg-open takes the program xdg-mime names and no real mail program or browser can
// be reached. The environment is put back at the end.
class MailDesktop {
public:
    MailDesktop();
    ~MailDesktop();
    MailDesktop(const MailDesktop&) = delete;
    MailDesktop& operator=(const MailDesktop&) = delete;

    // A stand-in mail program, a .desktop file of this test's own that takes mailto: links
    // and writes each one it is given to a file, made the default through the real xdg-mime.
    // With a missing program, the .desktop file names one that does not exist.
    bool InstallMailProgram(bool missingProgram = false);
    // A real mail program as the default, started with the command line (its %u the link).
    bool InstallMailProgramRunning(const std::string& exec);

    // Every link the stand-in was given, each followed by a line feed, once one has come
    // within the wait; what has come when the wait ends.
    std::string LinksWaitedFor(int waitMs = 20000) const;

private:
    bool MakeDefault(const std::string& exec);

    QTemporaryDir root_;
    std::string xdgMime_;
    std::filesystem::path links_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace telvara::test
