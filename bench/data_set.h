#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telvara::bench {

// The data files of an office at the design limits, written into a folder: user.dat of
// 32,768 records (30,720 live names, in no order), message.dat of 32,766 messages
// (every id from 2 to 32767 handed out) for a few users in turn, msgid.dat at 32767,
// phone.dat of 40,000 entries of which 32,768 are filed under one letter, and dial.cfg.
class DataSet {
public:
    static constexpr int kUserRecords = 32768;
    static constexpr int kLiveUsers = 30720;
    static constexpr int kMessages = 32766;
    static constexpr int kPhoneEntries = 40000;
    static constexpr int kPhoneUnderOneLetter = 32768;
    static constexpr char kFullLetter = 'S';

    explicit DataSet(std::filesystem::path folder);

    // Writes every file afresh.
    void WriteAll() const;
    // Puts message.dat and msgid.dat back as WriteAll left them (after a Delete or a
    // start-up without msgid.dat).
    void RestoreMessages() const;
    void RemoveCounter() const;
    void RestoreCounter() const;
    void RestoreUsers() const;

    // The users the messages are for, in the order the messages take turns.
    const std::vector<std::string>& Readers() const { return readers_; }
    // The user with only two messages, the first and the last record of message.dat, who
    // has read the first (LastReadId 2): every step of this user's reader crosses the file.
    const std::string& FarReader() const { return farReader_; }
    int FarReaderRecord() const { return farReaderRecord_; }
    static constexpr std::int16_t kFarReaderLastRead = 2;
    // The user with one message in every 512 records, from record 256 on: 64 messages
    // spread over the whole file, stepped through with Next.
    const std::string& Stepper() const { return stepper_; }
    int StepperRecord() const { return stepperRecord_; }
    static constexpr int kStepperMessages = 64;
    static constexpr int kStepperEvery = 512;
    static constexpr int kStepperFirst = 256;
    // The caller of the last message only.
    static std::string LastCaller() { return "Una Lastcaller"; }

    const std::filesystem::path& Folder() const { return folder_; }

private:
    void WriteUsers() const;
    void WriteMessages() const;
    void WriteCounter() const;
    void WritePhoneBook() const;
    void WriteDialConfig() const;

    std::filesystem::path folder_;
    std::vector<std::string> names_;
    std::vector<std::string> readers_;
    std::string farReader_;
    int farReaderRecord_ = 0;
    std::string stepper_;
    int stepperRecord_ = 0;
};

}  // namespace telvara::bench
