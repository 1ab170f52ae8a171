#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace telvara::test {

// A desktop of the test's own for dialling through a phone app: XDG data and config
// folders with empty system parts, and a PATH of exactly the commands xdg-utils needs, so
// that neither a real phone app nor a browser can be reached. xdg-open on that PATH is a
// wrapper that notes each call and runs the real one. The environment is put back at the end.
class PhoneDesktop {
public:
    struct Options {
        bool xdgOpen = true;        // false: xdg-open is not on the PATH
        bool xdgMime = true;        // false: xdg-mime is not on the PATH
        int queryDelaySeconds = 0;  // xdg-mime on the PATH answers this much later
    };
    PhoneDesktop() : PhoneDesktop(Options{}) {}
    explicit PhoneDesktop(Options options);
    ~PhoneDesktop();
    PhoneDesktop(const PhoneDesktop&) = delete;
    PhoneDesktop& operator=(const PhoneDesktop&) = delete;

    // The stand-in phone app: what its .desktop file is called and how its program behaves.
    struct PhoneApp {
        std::string desktopFile = "telvara-test-phone.desktop";
        bool programMissing = false;  // Exec names a program that is nowhere
        int runSeconds = 0;           // how long it stays after it noted the link
        int exitCode = 0;             // and the status it ends with then
    };
    // A stand-in phone app, a .desktop file of this test's own that takes tel: links and
    // writes each one it is given to a file, made the default through the real xdg-mime.
    // False, with the reason in the test's failures, when xdg-mime refused.
    bool InstallPhoneApp() { return InstallPhoneApp(PhoneApp{}); }
    bool InstallPhoneApp(const PhoneApp& app);

    // The real GNOME Calls as the default app for tel: links: its own .desktop file, and its
    // program on this desktop's PATH. The reason when it is not installed or xdg-mime refused.
    std::optional<std::string> InstallGnomeCalls();

    // Every link the phone app was given, each followed by a line feed, once one has come
    // within the wait; what has come when the wait ends.
    std::string LinksWaitedFor(int waitMs = 20000) const;
    // Whether xdg-open was run at all within the wait.
    bool XdgOpenRan(int waitMs) const;

private:
    bool MakeDefault(const std::string& desktopFile);

    QTemporaryDir root_;
    std::string xdgMime_;     // the real one
    std::string gnomeCalls_;  // the real one, or empty
    std::string sleep_;
    std::filesystem::path links_;
    std::filesystem::path xdgOpenCalls_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace telvara::test
