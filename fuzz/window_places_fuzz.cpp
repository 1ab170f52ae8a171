// The settings file of the desktop login as anyone may have edited it: the input is the
// whole file, and dialogs of every size open at the places it gives, on the offscreen
// screen, as the program places them.
#include "command_line.h"
#include "dialog.h"
#include "fuzz_folder.h"
#include "settings_file.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QApplication* application = nullptr;
std::string settingsFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("XDG_CONFIG_HOME", telvara::fuzz::ScratchFolder("settings").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application = new QApplication(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Telvara"));
    QCoreApplication::setApplicationName(QString::fromLatin1(telvara::kProgramName));
    settingsFile = QSettings().fileName().toStdString();
    std::string parent = settingsFile.substr(0, settingsFile.rfind('/'));
    mkdir(parent.c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(settingsFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The settings are read again only when the file looks changed: give each input a time
    // of its own.
    static long tick = 1000000000;
    const timespec times[2] = {{++tick, 0}, {tick, 0}};
    utimensat(AT_FDCWD, settingsFile.c_str(), times, 0);
    // As the program begins: a file unfit to read is moved aside before Qt reads it.
    for (const telvara::SetAsideSettings& report : telvara::GuardSettingsFiles()) {
        std::remove(QFile::encodeName(report.keptAs).constData());
    }
    QSettings().sync();
    for (const char* name : {"dialog_1", "dialog_2", "dialog_3", "DIALOG_8"}) {
        auto* dialog = new telvara::ui::Dialog(QString::fromLatin1(name));
        dialog->show();
        QCoreApplication::processEvents();
        delete dialog;
    }
    return 0;
}
