// The renumbering journal and renumber.dat as another desk, another folder or nobody left
// them: start-up finishes or refuses the journal, a hold looks at it again, and a window
// that remembers ids follows the last renumbering by renumber.dat. What start-up did with the
// journal is checked against the input: set aside as it was, or applied only when it belongs.
#include "data_store.h"
#include "fuzz_folder.h"
#include "io_error.h"
#include "renumbering.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

std::uint64_t Value(const Bytes& bytes, std::size_t word, int words)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 2 * words; ++i) {
        value |= static_cast<std::uint64_t>(bytes[2 * word + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return value;
}

constexpr std::size_t kHeaderWords = 15;
constexpr std::size_t kChecksumWords = 4;

// The journal's checksum written anew over the rest of it, so that the fuzzer reaches what a
// journal is checked for after its checksum.
void Reseal(Bytes& journal)
{
    const Bytes rest(journal.begin(), journal.end() - 8);
    const std::uint64_t checksum = telvara::fuzz::Fnv1a64(rest);
    for (int i = 0; i < 8; ++i) {
        journal[journal.size() - 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(checksum >> (8 * i));
    }
}

// Whether a journal proves it belongs to the folder the input made, as the journal's format
// says: tag, version and checksum hold, its counts are those of its size and of user.dat's
// records, and message.dat's first n records have the digest of the old or the new numbering.
bool Belongs(const Bytes& journal, const Files& input)
{
    const std::size_t words = journal.size() / 2;
    if (journal.size() % 2 != 0 || words < kHeaderWords + kChecksumWords || Value(journal, 1, 1) != 0xA7E1 ||
        Value(journal, 2, 1) != 1) {
        return false;
    }
    if (telvara::fuzz::Fnv1a64(Bytes(journal.begin(), journal.end() - 8)) != Value(journal, words - 4, 4)) {
        return false;
    }
    const std::uint64_t messages = Value(journal, 3, 2);
    const std::uint64_t lastReads = Value(journal, 5, 2);
    const auto given = [&](const std::string& name) { return input.count(name) != 0 ? input.at(name) : Bytes(); };
    if (messages > 32766 || words != kHeaderWords + messages + lastReads + kChecksumWords ||
        lastReads != given("user.dat").size() / 38) {
        return false;
    }
    const Bytes records = given("message.dat");
    if (records.size() < messages * 416) {
        return false;
    }
    const std::uint64_t digest =
        telvara::fuzz::Fnv1a64(Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(messages * 416)));
    return digest == Value(journal, 7, 4) || digest == Value(journal, 11, 4);
}

// After start-up: no journal is left; one that was set aside is kept byte for byte under
// renumber.jnl.set-aside with the messages and users as they were, and one that was applied
// proved it belongs.
void CheckJournalOutcome(const Files& input)
{
    using telvara::fuzz::Expect;
    using telvara::fuzz::FileBytes;
    Expect(!telvara::fuzz::FileExists("renumber.jnl"), "renumber.jnl is left after start-up");
    if (input.count("renumber.jnl") == 0) {
        return;
    }
    const Bytes& journal = input.at("renumber.jnl");
    if (telvara::fuzz::FileExists("renumber.jnl.set-aside")) {
        Expect(FileBytes("renumber.jnl.set-aside") == journal, "renumber.jnl.set-aside is not the journal as it was");
        for (const auto& [name, size] : {std::pair<std::string, std::size_t>{"message.dat", 416}, {"user.dat", 38}}) {
            const Bytes bytes = input.count(name) != 0 ? input.at(name) : Bytes();
            // Start-up sets a torn record aside in any case.
            Expect(FileBytes(name) == telvara::fuzz::SoundRecords(name, telvara::fuzz::WholeRecords(bytes, size)),
                   name + " changed though the journal was set aside");
        }
    } else {
        Expect(Belongs(journal, input), "a renumber.jnl that does not prove it belongs was applied");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace telvara;
    fuzz::CatchStops();
    auto files = fuzz::CutIntoFiles(data, size);
    if (const auto journal = files.find("renumber.jnl");
        journal != files.end() && size % 2 == 1 && journal->second.size() >= 2 * (kHeaderWords + kChecksumWords)) {
        Reseal(journal->second);
    }
    fuzz::WriteFolder(files);
    try {
        DataStore store;
        if (!store.OpenAll()) {
            return 0;
        }
        CheckJournalOutcome(files);
        {
            const auto hold = store.Exclusive();
            const std::uint16_t count = RenumberingCount(store);
            RenumberingWatch watch;
            watch.Count(store);
            for (const std::uint16_t seen : {count, static_cast<std::uint16_t>(count - 1)}) {
                for (const std::int16_t id : {1, 2, 3, 100, 32766, 32767, -1}) {
                    RenumberedId(store, seen, id);
                    RenumberedPlace(store, seen, id);
                }
            }
        }
        store.CloseAll();
    } catch (const fuzz::Stopped&) {
        fuzz::ClearAfterStop();
    }
    return 0;
}
