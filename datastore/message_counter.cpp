/*
 * Brings the stored message id up to the given one when the counter file is empty or behind,
 * writing nothing otherwise.
 */
#include "message_counter.h"

#include "io_error.h"

namespace telvara {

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
        // The read moved past record 0; without this seek the write would land on the next record.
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
