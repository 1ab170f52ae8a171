// Another desk for the tests: opens the folder given as its argument as start-up does,
// types a caller into Message Entry, presses OK and quits. Exits with 0 when the message
// was stored (the dialog closed), 1 when the dialog stayed open, 2 on a wrong call and 3
// when the folder could not be opened.

#include "data_store.h"
#include "dialog_driver.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"

#include <QApplication>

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
        telvara::test::Click(*entry, telvara::ui::kIdOk);
        stored = !entry.StillOpen();
    }
    store.CloseAll();
    return stored ? 0 : 1;
}
