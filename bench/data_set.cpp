/*
 * Builds the same office of data files on each run and puts single files back between
 * measurements. The constructor shuffles the name list and picks from it the users the messages go
 * to; the writers then derive each record from its index and that list, so a restored file holds
 * the same records as before. Each writer gathers its whole file in memory, then replaces the one
 * on disk. user.dat and message.dat agree through the shared names, message.dat and msgid.dat
 * through the highest id.
 */
#include "data_set.h"

#include "records.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace telvara::bench {
namespace {

namespace fs = std::filesystem;

// Windows-1252 bytes: e acute, o umlaut, c cedilla, n tilde.
constexpr std::array<const char*, 16> kGiven = {"Ann", "Bob", "Chlo\xe9", "David", "Eve", "Fran\xe7ois", "Grace",
                                                "Henrik", "Ines", "J\xf6rg", "Karen", "Luis", "Mar\xed" "a", "Nils",
                                                "Oona", "Pe\xf1" "a"};
// A literal is split where a hex escape is followed by a letter that is itself a hex digit:
// unsplit, the "a" after \xed would be read as part of the escape.
constexpr std::array<const char*, 16> kFamily = {"Adams", "brown", "Clark", "Dubois", "Evans", "Fischer",
                                                 "Garc\xed" "a", "Hughes", "Ivanova", "Jones", "Kowalski", "Lopez",
                                                 "M\xfcller", "Novak", "O'Brien", "Smith"};

// 30,720 different names of up to 35 characters, mixed in case and order as people add them.
std::vector<std::string> OfficeNames(int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    // The three parts work as digits of i, so no name repeats: i = 273 gives given 1, family 17 %
    // 16 = 1 and number 1, "Bob brown 1".
    for (int i = 0; static_cast<int>(names.size()) < count; ++i) {
        const std::string given = kGiven[static_cast<std::size_t>(i % 16)];
        const std::string family = kFamily[static_cast<std::size_t>(i / 16 % 16)];
        names.push_back(given + " " + family + " " + std::to_string(i / 256));
    }
    // The fixed seed gives the same order on each run with the same standard library, which keeps
    // the record positions picked by index comparable.
    std::mt19937 random(9);
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

template <class Record>
void Append(std::vector<std::uint8_t>& bytes, const Record& record)
{
    bytes.insert(bytes.end(), record.Bytes().begin(), record.Bytes().end());
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through the write, so this check covers a missing
    // folder too.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string Caller(int i)
{
    // Both indexes depend on i % 16 alone, so 16 callers recur; i = 1 gives "Henrik Fischer". None
    // of them equals LastCaller.
    return std::string(kGiven[static_cast<std::size_t>(i * 7 % 16)]) + " " + kFamily[static_cast<std::size_t>(i * 5 % 16)];
}

// Live names sit in every record but each sixteenth: the record of live name n.
int RecordOfName(int n)
{
    // Each block of 16 records holds 15 names: name 8000 is 533 blocks and 5 over, record 8533.
    // WriteUsers must keep the same layout.
    return n / 15 * 16 + n % 15;
}

}  // namespace

DataSet::DataSet(fs::path folder) : folder_(std::move(folder)), names_(OfficeNames(kLiveUsers))
{
    // Readers spread over user.dat; the far reader's record is the last live one, so that
    // finding it crosses user.dat too.
    for (const int at : {3, 5000, 11000, 17000, 24000, kLiveUsers - 2}) {
        readers_.push_back(names_[static_cast<std::size_t>(at)]);
    }
    farReader_ = names_[kLiveUsers - 1];
    farReaderRecord_ = RecordOfName(kLiveUsers - 1);
    stepper_ = names_[8000];
    stepperRecord_ = RecordOfName(8000);
}

void DataSet::WriteAll() const
{
    WriteUsers();
    WriteMessages();
    WriteCounter();
    WritePhoneBook();
    WriteDialConfig();
}

void DataSet::RestoreMessages() const
{
    // Both files go back together, since the counter has to match the highest id in message.dat.
    WriteMessages();
    WriteCounter();
}

void DataSet::RemoveCounter() const
{
    // A file that is already gone is no error here; other failures throw.
    fs::remove(folder_ / "msgid.dat");
}

void DataSet::RestoreCounter() const
{
    WriteCounter();
}

void DataSet::RestoreUsers() const
{
    WriteUsers();
}

// Every sixteenth record is a removed user, so 30,720 of the 32,768 are live.
void DataSet::WriteUsers() const
{
    std::vector<std::uint8_t> bytes;
    std::size_t next = 0;
    for (int i = 0; i < kUserRecords; ++i) {
        UserRecord user;
        // The index moves on for live records only, so it uses up the names exactly at the last
        // live record.
        user.SetName(i % 16 == 15 ? std::string(" ") : names_[next++]);
        user.SetLastReadId(i == farReaderRecord_ ? kFarReaderLastRead : 1);
        Append(bytes, user);
    }
    WriteFile(folder_ / "user.dat", bytes);
}

void DataSet::WriteMessages() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(kMessages) * MessageRecord::kSize);
    for (int i = 0; i < kMessages; ++i) {
        MessageRecord message;
        // The far reader's two records never fall on a stepper's: 0 and 32765 leave 0 and 509 when
        // divided by 512, not 256. A stepper's record takes the place of the reader whose turn it
        // was.
        const bool far = i == 0 || i == kMessages - 1;
        const bool stepper = i % kStepperEvery == kStepperFirst;
        message.SetForUser(far       ? farReader_
                           : stepper ? stepper_
                                     : readers_[static_cast<std::size_t>(i) % readers_.size()]);
        message.SetCallerName(i == kMessages - 1 ? LastCaller() : Caller(i));
        message.SetPhone("555-" + std::to_string(1000 + i % 9000));
        message.SetText("Called about the order of " + std::to_string(i) +
                        ".\r\nPlease ring back before five; the line is busy in the morning.");
        message.SetPostedBy("Reception");
        message.SetPleaseCall(i % 3 == 0 ? 1 : 0);
        message.SetUrgent(i % 11 == 0 ? 1 : 0);
        char time[12];
        std::snprintf(time, sizeof time, "%d:%02d %s", i % 12 + 1, i % 60, i % 2 == 0 ? "AM" : "PM");
        message.SetTime(time);
        message.SetDate("12/22/2026");
        // Ids start at 2, above the last-read id 1 of the other users, and end at 32767, the
        // largest a 16-bit id can hold. One more message would overflow it.
        message.SetMessageId(static_cast<std::int16_t>(i + 2));
        Append(bytes, message);
    }
    WriteFile(folder_ / "message.dat", bytes);
}

void DataSet::WriteCounter() const
{
    MessageIdCounter counter;
    counter.SetValue(static_cast<std::int16_t>(kMessages + 1));
    std::vector<std::uint8_t> bytes;
    Append(bytes, counter);
    WriteFile(folder_ / "msgid.dat", bytes);
}

// 32,768 entries under one letter, the rest spread over the others, all mixed in file order.
void DataSet::WritePhoneBook() const
{
    std::vector<char> letters(kPhoneEntries, kFullLetter);
    for (int i = kPhoneUnderOneLetter; i < kPhoneEntries; ++i) {
        // Steps through 25 letters and shifts those from the full letter on by one, so none lands
        // on it: i = 32768 gives 'S', stored as 'T'.
        const char other = static_cast<char>('A' + i % 25);
        letters[static_cast<std::size_t>(i)] = other >= kFullLetter ? static_cast<char>(other + 1) : other;
    }
    std::mt19937 random(11);
    std::shuffle(letters.begin(), letters.end(), random);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(kPhoneEntries) * PhoneRecord::kSize);
    for (int i = 0; i < kPhoneEntries; ++i) {
        PhoneRecord entry;
        entry.SetSortLetter(letters[static_cast<std::size_t>(i)]);
        // The names run out after 30,720 entries; the suffix keeps those of the second round
        // different from the first.
        entry.SetName(names_[static_cast<std::size_t>(i) % names_.size()] + (i >= kLiveUsers ? " Jr" : ""));
        entry.SetCompany("Company " + std::to_string(i % 997));
        entry.SetPhone("555-" + std::to_string(10000 + i));
        Append(bytes, entry);
    }
    WriteFile(folder_ / "phone.dat", bytes);
}

void DataSet::WriteDialConfig() const
{
    DialConfig dial;
    dial.SetPort("COM1");
    dial.SetBaudRate("2400");
    dial.SetDialPrefix("ATM1DT");
    std::vector<std::uint8_t> bytes;
    Append(bytes, dial);
    WriteFile(folder_ / "dial.cfg", bytes);
}

}  // namespace telvara::bench
