/*
 * Reads and writes the one-record id counter through the shared store.messageId record, whose
 * previous value each function overwrites, so callers must hold the folder exclusively.
 */
#include "message_counter.h"

#include "io_error.h"

#include <algorithm>

namespace telvara {

std::int16_t LastMessageId(DataStore& store, std::int16_t highest)
{
    RecordFile& ids = store.idFile;
    const std::int32_t records = ids.Size();
    IoCheck();
    ids.Open();
    IoCheck();
    if (records > 0) {
        ids.Read(store.messageId);
        IoCheck();
        // The file is not corrected here: with 7 stored and highest 9 this returns 9, and
        // msgid.dat keeps 7 until CountMessageId writes the next id.
        return std::max(store.messageId.Value(), highest);
    }
    store.messageId.SetValue(highest);
    ids.Write(store.messageId);
    IoCheck();
    return highest;
}

void CountMessageId(DataStore& store, std::int16_t id)
{
    store.idFile.Open();
    IoCheck();
    store.messageId.SetValue(id);
    store.idFile.Write(store.messageId);
    IoCheck();
}

void RaiseCounterTo(DataStore& store, std::int16_t highest)
{
    RecordFile& counter = store.idFile;
    counter.Open();
    IoCheck();
    const std::int32_t records = counter.Size();
    IoCheck();
    if (records > 0) {
        counter.Read(store.messageId);
        IoCheck();
        if (store.messageId.Value() >= highest) {
            counter.Seek(0);
            IoCheck();
            return;
        }
        // Read moved past record 0; without this seek the write would land after the old counter
        // instead of replacing it.
        counter.Seek(0);
        IoCheck();
    }
    store.messageId.SetValue(highest);
    counter.Write(store.messageId);
    IoCheck();
    counter.Sync();
    IoCheck();
    counter.Seek(0);
    IoCheck();
}

}  // namespace telvara
