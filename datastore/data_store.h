#pragma once

#include "record_file.h"
#include "records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telvara {

// A data file whose last record was cut short, as start-up found it: the partial record's
// bytes were moved to a file of their own beside it, and the data file keeps its whole records.
struct TailCut {
    std::string fileName;
    std::string keptIn;  // the name of the file that now holds the cut bytes
    std::size_t bytes = 0;
};

// The data files of the working directory and the one shared record buffer per record
// type that every dialog reads and writes through. One instance lives for the whole run.
struct DataStore {
    RecordFile userFile{"user.dat", UserRecord::kSize};
    RecordFile messageFile{"message.dat", MessageRecord::kSize};
    RecordFile dialFile{"dial.cfg", DialConfig::kSize};
    RecordFile phoneFile{"phone.dat", PhoneRecord::kSize};
    RecordFile idFile{"msgid.dat", MessageIdCounter::kSize};
    // Scratch copy of the surviving messages while messages are deleted.
    RecordFile tempMessageFile{"tempmess.dat", MessageRecord::kSize};
    // The new dial.cfg while it is written, before it takes the old one's place.
    RecordFile dialScratchFile{"dial.tmp", DialConfig::kSize};

    UserRecord user;
    MessageRecord message;
    MessageRecord copyMessage;
    PhoneRecord phone;
    DialConfig dial;
    MessageIdCounter messageId;

    // Start-up: removes a scratch file left by an interrupted replacement, then opens the
    // five data files, creating the missing ones, and cuts a partial last record off
    // user.dat, message.dat and phone.dat (the cuts made are returned, in file order). A new or empty msgid.dat starts above
    // every id that message.dat already holds.
    std::vector<TailCut> OpenAll();
    // Quit: closes the five data files in order, each call checked.
    void CloseAll();
};

// The names the lists of users show, in file order: every user.dat record's name but the
// removed ones. Every call checked; moves user.dat's position.
std::vector<std::string> ListedUserNames(DataStore& store);

// The highest MessageId in message.dat, or 1 when it holds no message (the counter value
// before the first message). Every call checked; moves message.dat's position.
std::int16_t HighestMessageId(DataStore& store);

// Replaces the whole content of target by what fill writes into scratch, so that at
// every moment the file under target's name holds either the old content or the new one:
// fill writes into the empty scratch file, which is flushed to the disk and renamed over
// target. Every step is checked; target is open at record 0 afterwards.
void ReplaceAtomically(RecordFile& target, RecordFile& scratch, const std::function<void(RecordFile&)>& fill);

// Removes a file that may or may not exist; any failure but its absence stops the program.
void RemoveIfPresent(RecordFile& file);

}  // namespace telvara
