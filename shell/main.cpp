#include "command_line.h"
#include "cp1252.h"
#include "desk_user.h"
#include "forward_command.h"
#include "message_app.h"
#include "message_export.h"
#include "phone_book_export.h"
#include "phone_book_import.h"
#include "user_list.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <utility>

namespace {

// Reads the options before any window system is needed, so that --help, --version and a
// wrong option work without a display and open no window.
telvara::CommandLine ReadCommandLine(int argc, char* argv[])
{
    QCoreApplication core(argc, argv);
    return telvara::ParseCommandLineBytes(telvara::ArgumentBytes(argc, argv));
}

// --export-csv and --print-pdf: the messages written out without a window. A PDF's fonts
// need a QGuiApplication, on the offscreen platform unless the caller chose one.
int RunExport(int argc, char* argv[], const telvara::CommandLine& line)
{
    using telvara::ExportRequest;
    const ExportRequest request{
        line.action == telvara::CommandLine::Action::ExportCsv ? ExportRequest::Format::Csv
                                                               : ExportRequest::Format::Pdf,
        line.exportFile, line.dataFolder, line.exportFor, line.exportDate};
    if (request.format == ExportRequest::Format::Csv) {
        QCoreApplication core(argc, argv);
        return telvara::RunExport(request);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication gui(argc, argv);
    return telvara::RunExport(request);
}

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// --import-phone-book and --export-phone-book: the phone book in or out, without a window.
int RunPhoneBookCommand(int argc, char* argv[], const telvara::CommandLine& line)
{
    QCoreApplication core(argc, argv);
    if (line.action == telvara::CommandLine::Action::ImportPhoneBook) {
        // The file is named from where the program was started, before it enters the folder.
        const QByteArray& file = line.exportFile.Bytes();
        const bool standardInput = file == "-";
        const QByteArray started = QByteArray::fromStdString(std::filesystem::current_path().native());
        const telvara::PhoneBookImportRequest request{
            standardInput || file.startsWith('/') ? file : started + '/' + file,
            standardInput ? QStringLiteral("standard input") : line.exportFile.Shown()};
        if (!line.dataFolder.isEmpty()) {
            QString error;
            if (const int code = telvara::EnterDataFolder(line.dataFolder, &error); code != 0) {
                Print(stderr, error);
                return code;
            }
        }
        return telvara::RunPhoneBookImport(request);
    }
    using telvara::PhoneBookExportRequest;
    return telvara::RunPhoneBookExport(
        {line.phoneBookCsv ? PhoneBookExportRequest::Format::Csv : PhoneBookExportRequest::Format::VCard,
         line.vcard3 ? telvara::VCardVersion::V3 : telvara::VCardVersion::V4, line.exportFile, line.dataFolder});
}

// While the window system is being reached: Qt's warnings are held back, and its fatal
// error (no platform could be started) becomes a plain message and a status of its own,
// in place of an abort.
QStringList heldWarnings;

void DisplayMissingHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        heldWarnings << message;
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QString where;
    if (display.isEmpty() && wayland.isEmpty()) {
        where = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    } else {
        where = QStringLiteral("none could be reached at %1")
                    .arg(QString::fromLocal8Bit(!display.isEmpty() ? "DISPLAY=" + display : "WAYLAND_DISPLAY=" + wayland));
    }
    Print(stderr, QStringLiteral("telvara: Telvara needs a desktop session: no display found (%1).\n"
                                 "Start it from the desktop, or in a terminal of the desktop session.\n")
                      .arg(where));
    std::_Exit(telvara::kExitNoDisplay);
}

}  // namespace

int main(int argc, char* argv[])
{
    using telvara::CommandLine;
    const CommandLine line = ReadCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        Print(stdout, line.output);
        return 0;
    case CommandLine::Action::Refuse:
        Print(stderr, line.output);
        return telvara::kExitBadCommandLine;
    case CommandLine::Action::ExportCsv:
    case CommandLine::Action::PrintPdf:
        return RunExport(argc, argv, line);
    case CommandLine::Action::ImportPhoneBook:
    case CommandLine::Action::ExportPhoneBook:
        return RunPhoneBookCommand(argc, argv, line);
    case CommandLine::Action::Forward: {
        QCoreApplication core(argc, argv);
        return telvara::RunForwardCommand({line.forwardId, line.forwardTo, line.forwardNote, line.dataFolder});
    }
    case CommandLine::Action::Run:
        break;
    }
    if (!line.dataFolder.isEmpty()) {
        QString error;
        if (const int code = telvara::EnterDataFolder(line.dataFolder, &error); code != 0) {
            Print(stderr, error);
            return code;
        }
    }

    // A desk named for a user that user.dat does not hold is refused like a wrong option,
    // before any window system is needed.
    if (line.deskUser && !telvara::UserDatLists(telvara::ui::ToCp1252(*line.deskUser))) {
        Print(stderr, telvara::DeskUserRefusal(*line.deskUser));
        return telvara::kExitBadCommandLine;
    }

    const QtMessageHandler usual = qInstallMessageHandler(DisplayMissingHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(usual);
    for (const QString& warning : std::exchange(heldWarnings, {})) {
        qWarning("%s", qPrintable(warning));
    }
    // Lets the desktop match the window to its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TELVARA_DESKTOP_ID));
    telvara::MessageApp app(QString::fromLatin1(telvara::kProgramName));
    if (line.deskUser) {
        app.SetDeskForThisRun(telvara::ui::ToCp1252(*line.deskUser));
    }
    return app.Run();
}
