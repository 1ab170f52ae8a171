// Another desk for the tests: opens the folder given as its argument as start-up does,
// types a caller into Message Entry, presses OK and quits. Exits with 0 when the message
// was stored (the dialog closed), 1 when the dialog stayed open, 2 on a wrong call and 3
// when the folder could not be opened. With TELVARA_KILL_AT_OPERATION=N in the
// environment, the process kills itself with SIGKILL at OK's N-th file operation, before
// that operation does anything.

#include "data_store.h"
#include "io_error.h"
#include "dialog_driver.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2 || ::chdir(argv[1]) != 0) {
        return 2;
    }
    telvara::DataStore store;
    if (!store.OpenAll()) {
        return 3;
    }
    bool stored = false;
    {
        telvara::test::EntryWindow entry(store, telvara::test::FixedClock(telvara::test::kOpening));
        if (telvara::test::FocusOn(*entry, telvara::MessageEntryDialog::kIdCallerName) == nullptr) {
            return 2;
        }
        telvara::test::TypeIntoFocus("Dana Cole");
        if (const char* killAt = std::getenv("TELVARA_KILL_AT_OPERATION"); killAt != nullptr) {
            telvara::SetStopReporter([](const telvara::StopReport&) { std::raise(SIGKILL); });
            telvara::fault::FailOperation(std::atol(killAt), EIO);
        }
        telvara::test::Click(*entry, telvara::ui::kIdOk);
        stored = !entry.StillOpen();
    }
    store.CloseAll();
    return stored ? 0 : 1;
}
