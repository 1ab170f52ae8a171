// The PDF of message slips over a folder the input makes, through the command line's export
// into a file outside the folder.
#include "fuzz_folder.h"
#include "io_error.h"
#include "message_export.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

QApplication* application = nullptr;
QString output;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application = new QApplication(*argc, *argv);
    output = QString::fromLocal8Bit(telvara::fuzz::ScratchFolder("pdf")) + QStringLiteral("/slips.pdf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace telvara;
    // Slips are a page each: a folder of a few messages shows every path of the drawing.
    if (size > 6 * 416 + 400) {
        return 0;
    }
    fuzz::CatchStops();
    fuzz::WriteFolder(fuzz::CutIntoFiles(data, size));
    try {
        ExportRequest request;
        request.format = ExportRequest::Format::Pdf;
        request.output = output;
        RunExport(request);
    } catch (const fuzz::Stopped&) {
        fuzz::ClearAfterStop();
    }
    return 0;
}
