#include "message_compaction.h"

#include "io_error.h"

namespace telvara {

Compaction CompactWithout(DataStore& store, std::int16_t messageId, std::string_view forUser)
{
    Compaction around;
    RecordFile& messages = store.messageFile;
    MessageRecord& record = store.copyMessage;
    ReplaceAtomically(messages, store.tempMessageFile, [&](RecordFile& scratch) {
        // The kept records go out in stretches of 64 KiB, not one system call each.
        RecordBatchWriter kept(scratch);
        messages.Open();
        IoCheck();
        bool past = false;  // past the place of the message to remove
        bool removed = false;
        while (!CheckedAtEnd(messages)) {
            messages.Read(record);
            IoCheck();
            if (!removed && record.MessageId() == messageId) {
                removed = past = true;
                continue;
            }
            // Ids rise in file order, so a higher id means the message's place is behind us.
            past = past || record.MessageId() > messageId;
            if (record.Deleted() != 0) {
                continue;
            }
            record.SetReserved(0);
            kept.Add(record);
            IoCheck();
            if (!record.ForUserIs(forUser)) {
                continue;
            }
            if (!past) {
                around.previousForUser = record;
            } else if (!around.nextForUser) {
                around.nextForUser = record;
            }
        }
        kept.Flush();
        IoCheck();
    });
    return around;
}

}  // namespace telvara
