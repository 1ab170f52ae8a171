#pragma once

#include "fields.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telvara {

// Each record is its bytes as they stand in the file; the accessors encode and decode
// one field at a time at its offset. A text field's ...Is(text) answers whether the field
// reads as that text, the comparison a scan makes on every record, without a copy.
template <int RecordSize>
class FixedRecord {
public:
    static constexpr int kSize = RecordSize;

    std::span<std::uint8_t> Bytes() { return bytes_; }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

protected:
    std::array<std::uint8_t, RecordSize> bytes_{};
};

// user.dat: one record per user ever added.
class UserRecord : public FixedRecord<38> {
public:
    static constexpr std::size_t kNameAt = 0, kNameWidth = 36;
    static constexpr std::size_t kLastReadIdAt = 36;

    std::string Name() const { return GetText(bytes_, kNameAt, kNameWidth); }
    bool NameIs(std::string_view name) const { return TextEquals(bytes_, kNameAt, kNameWidth, name); }
    void SetName(std::string_view name) { telvara::SetText(bytes_, kNameAt, kNameWidth, name); }
    std::int16_t LastReadId() const { return GetInt16(bytes_, kLastReadIdAt); }
    void SetLastReadId(std::int16_t id) { SetInt16(bytes_, kLastReadIdAt, id); }
};

// A user whose name is this single blank counts as removed.
inline constexpr std::string_view kRemovedName = " ";

// message.dat and tempmess.dat: one record per message, in order of arrival.
class MessageRecord : public FixedRecord<416> {
public:
    static constexpr std::size_t kForUserAt = 0, kForUserWidth = 36;
    static constexpr std::size_t kCallerNameAt = 36, kCallerNameWidth = 36;
    static constexpr std::size_t kPhoneAt = 72, kPhoneWidth = 16;
    static constexpr std::size_t kTextAt = 88, kTextWidth = 256;
    static constexpr std::size_t kPostedByAt = 344, kPostedByWidth = 36;
    static constexpr std::size_t kReturnedCallAt = 380;
    static constexpr std::size_t kPleaseCallAt = 382;
    static constexpr std::size_t kWillCallAgainAt = 384;
    static constexpr std::size_t kUrgentAt = 386;
    static constexpr std::size_t kDeletedAt = 388;
    static constexpr std::size_t kTimeAt = 390, kTimeWidth = 11;
    static constexpr std::size_t kDateAt = 401, kDateWidth = 11;
    static constexpr std::size_t kReservedAt = 412;
    static constexpr std::size_t kMessageIdAt = 414;

    std::string ForUser() const { return GetText(bytes_, kForUserAt, kForUserWidth); }
    bool ForUserIs(std::string_view v) const { return TextEquals(bytes_, kForUserAt, kForUserWidth, v); }
    void SetForUser(std::string_view v) { telvara::SetText(bytes_, kForUserAt, kForUserWidth, v); }
    std::string CallerName() const { return GetText(bytes_, kCallerNameAt, kCallerNameWidth); }
    bool CallerNameIs(std::string_view v) const { return TextEquals(bytes_, kCallerNameAt, kCallerNameWidth, v); }
    void SetCallerName(std::string_view v) { telvara::SetText(bytes_, kCallerNameAt, kCallerNameWidth, v); }
    std::string Phone() const { return GetText(bytes_, kPhoneAt, kPhoneWidth); }
    void SetPhone(std::string_view v) { telvara::SetText(bytes_, kPhoneAt, kPhoneWidth, v); }
    std::string Text() const { return GetText(bytes_, kTextAt, kTextWidth); }
    void SetText(std::string_view v) { telvara::SetText(bytes_, kTextAt, kTextWidth, v); }
    std::string PostedBy() const { return GetText(bytes_, kPostedByAt, kPostedByWidth); }
    void SetPostedBy(std::string_view v) { telvara::SetText(bytes_, kPostedByAt, kPostedByWidth, v); }
    std::int16_t ReturnedCall() const { return GetInt16(bytes_, kReturnedCallAt); }
    void SetReturnedCall(std::int16_t v) { SetInt16(bytes_, kReturnedCallAt, v); }
    std::int16_t PleaseCall() const { return GetInt16(bytes_, kPleaseCallAt); }
    void SetPleaseCall(std::int16_t v) { SetInt16(bytes_, kPleaseCallAt, v); }
    std::int16_t WillCallAgain() const { return GetInt16(bytes_, kWillCallAgainAt); }
    void SetWillCallAgain(std::int16_t v) { SetInt16(bytes_, kWillCallAgainAt, v); }
    std::int16_t Urgent() const { return GetInt16(bytes_, kUrgentAt); }
    void SetUrgent(std::int16_t v) { SetInt16(bytes_, kUrgentAt, v); }
    std::int16_t Deleted() const { return GetInt16(bytes_, kDeletedAt); }
    void SetDeleted(std::int16_t v) { SetInt16(bytes_, kDeletedAt, v); }
    std::string Time() const { return GetText(bytes_, kTimeAt, kTimeWidth); }
    void SetTime(std::string_view v) { telvara::SetText(bytes_, kTimeAt, kTimeWidth, v); }
    std::string Date() const { return GetText(bytes_, kDateAt, kDateWidth); }
    void SetDate(std::string_view v) { telvara::SetText(bytes_, kDateAt, kDateWidth, v); }
    std::int16_t Reserved() const { return GetInt16(bytes_, kReservedAt); }
    void SetReserved(std::int16_t v) { SetInt16(bytes_, kReservedAt, v); }
    std::int16_t MessageId() const { return GetInt16(bytes_, kMessageIdAt); }
    void SetMessageId(std::int16_t v) { SetInt16(bytes_, kMessageIdAt, v); }
};

// msgid.dat: record 0 holds the last message id handed out.
class MessageIdCounter : public FixedRecord<2> {
public:
    static constexpr std::size_t kValueAt = 0;
    // Ids are 16-bit: once the counter holds this, no further message can be numbered.
    static constexpr std::int16_t kLastId = 32767;

    std::int16_t Value() const { return GetInt16(bytes_, kValueAt); }
    void SetValue(std::int16_t v) { SetInt16(bytes_, kValueAt, v); }
};

// renumber.jnl and renumber.dat: the records of a renumbering are 16-bit words (see
// renumbering.h for their order).
class RenumberingWord : public FixedRecord<2> {
public:
    static constexpr std::size_t kValueAt = 0;

    std::int16_t Value() const { return GetInt16(bytes_, kValueAt); }
    void SetValue(std::int16_t v) { SetInt16(bytes_, kValueAt, v); }
};

// phone.dat: one record per phone book entry ever added.
class PhoneRecord : public FixedRecord<89> {
public:
    static constexpr std::size_t kSortLetterAt = 0;
    static constexpr std::size_t kNameAt = 1, kNameWidth = 36;
    static constexpr std::size_t kCompanyAt = 37, kCompanyWidth = 36;
    static constexpr std::size_t kPhoneAt = 73, kPhoneWidth = 16;
    // The sorting letter of a deleted entry.
    static constexpr char kDeletedLetter = '*';

    char SortLetter() const { return static_cast<char>(bytes_[kSortLetterAt]); }
    void SetSortLetter(char letter) { bytes_[kSortLetterAt] = static_cast<std::uint8_t>(letter); }
    std::string Name() const { return GetText(bytes_, kNameAt, kNameWidth); }
    bool NameIs(std::string_view v) const { return TextEquals(bytes_, kNameAt, kNameWidth, v); }
    void SetName(std::string_view v) { telvara::SetText(bytes_, kNameAt, kNameWidth, v); }
    std::string Company() const { return GetText(bytes_, kCompanyAt, kCompanyWidth); }
    void SetCompany(std::string_view v) { telvara::SetText(bytes_, kCompanyAt, kCompanyWidth, v); }
    std::string Phone() const { return GetText(bytes_, kPhoneAt, kPhoneWidth); }
    void SetPhone(std::string_view v) { telvara::SetText(bytes_, kPhoneAt, kPhoneWidth, v); }
};

// dial.cfg: record 0 holds the modem settings.
class DialConfig : public FixedRecord<27> {
public:
    static constexpr std::size_t kPortAt = 0, kPortWidth = 5;
    static constexpr std::size_t kBaudRateAt = 5, kBaudRateWidth = 6;
    static constexpr std::size_t kDialPrefixAt = 11, kDialPrefixWidth = 16;
    // The settings while dial.cfg holds no record: what Setup writes on first opening, and
    // what a dial before that uses.
    static constexpr std::string_view kDefaultPort = "COM1";
    static constexpr std::string_view kDefaultBaudRate = "2400";
    static constexpr std::string_view kDefaultDialPrefix = "ATM1DT";

    std::string Port() const { return GetText(bytes_, kPortAt, kPortWidth); }
    void SetPort(std::string_view v) { telvara::SetText(bytes_, kPortAt, kPortWidth, v); }
    std::string BaudRate() const { return GetText(bytes_, kBaudRateAt, kBaudRateWidth); }
    void SetBaudRate(std::string_view v) { telvara::SetText(bytes_, kBaudRateAt, kBaudRateWidth, v); }
    std::string DialPrefix() const { return GetText(bytes_, kDialPrefixAt, kDialPrefixWidth); }
    void SetDialPrefix(std::string_view v) { telvara::SetText(bytes_, kDialPrefixAt, kDialPrefixWidth, v); }
    void SetDefaults()
    {
        SetPort(kDefaultPort);
        SetBaudRate(kDefaultBaudRate);
        SetDialPrefix(kDefaultDialPrefix);
    }
};

}  // namespace telvara
