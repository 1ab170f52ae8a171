// Another desk for the tests of a shared folder's modes: opens the folder given as its first
// argument as start-up does, then does each step named after it, each under its own hold:
//   user:NAME   adds a user record, as Setup's Add does
//   delete      deletes the first message, as a reader's Delete does
//   dial        writes the modem settings, as Setup's OK does
//   renumber    renumbers the messages
// Exits with 0 when every step was done, 2 on a wrong call, 3 when the folder stayed busy,
// and with a stop's code when a file operation failed (13 when a file cannot be written).

#include "data_store.h"
#include "io_error.h"
#include "message_delete.h"
#include "renumbering.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char* argv[])
{
    using namespace telvara;
    if (argc < 2 || ::chdir(argv[1]) != 0) {
        return 2;
    }
    DataStore store;
    if (!store.OpenAll()) {
        return 3;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        const auto hold = store.Exclusive();
        if (!hold) {
            return 3;
        }
        if (step.starts_with("user:")) {
            const std::int32_t end = store.userFile.Size();
            IoCheck();
            store.userFile.Seek(end);
            IoCheck();
            store.user.SetName(step.substr(5));
            store.user.SetLastReadId(1);
            store.userFile.Write(store.user);
            IoCheck();
        } else if (step == "delete") {
            store.messageFile.Seek(0);
            IoCheck();
            if (CheckedAtEnd(store.messageFile)) {
                return 2;
            }
            ShownMessage first{0, {}};
            store.messageFile.Read(first.record);
            IoCheck();
            if (!DeleteShown(store, first, first.record.ForUser()).removed) {
                return 2;
            }
        } else if (step == "dial") {
            store.dial.SetPort("COM2");
            ReplaceAtomically(store.dialFile, store.dialScratchFile, [&](RecordFile& scratch) {
                scratch.Write(store.dial);
                IoCheck();
            });
        } else if (step == "renumber") {
            RenumberMessages(store);
        } else {
            return 2;
        }
    }
    store.CloseAll();
    return 0;
}
