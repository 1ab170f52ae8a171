#include "message_csv.h"

#include "cp1252.h"
#include "records.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace telvara {
namespace {

constexpr std::string_view kHeader =
    "id,for,caller,phone,returning_your_call,please_call,will_call_again,urgent,text,posted_by,time,date,read";

// The most a row can take: every text field's bytes 3 times over (a character of
// Windows-1252 is at most 3 bytes of UTF-8, and a doubled quote 2), each text with its
// comma, quotes and apostrophe, the id, the flags and the read mark with their commas, and
// the line's end.
constexpr std::size_t kTextWidths = MessageRecord::kForUserWidth + MessageRecord::kCallerNameWidth +
                                    MessageRecord::kPhoneWidth + MessageRecord::kTextWidth +
                                    MessageRecord::kPostedByWidth + MessageRecord::kTimeWidth +
                                    MessageRecord::kDateWidth;
constexpr std::size_t kRowAtMost = 3 * kTextWidths + 7 * 4 + 6 + 4 * 2 + 2 + 2;
// Room at the start; it doubles as the rows need.
constexpr std::size_t kFirstRoom = 64 * 1024;

// A spreadsheet takes a cell that begins with one of these as a formula, which could run
// what a caller's name or a message's text says (=HYPERLINK(...), a DDE command).
bool ReadsAsFormula(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A stored text field's text: its bytes up to the first zero, or the whole field.
std::string_view FieldText(std::span<const std::uint8_t> record, std::size_t at, std::size_t width)
{
    const char* field = reinterpret_cast<const char*>(record.data() + at);
    const void* zero = std::memchr(field, 0, width);
    return {field, zero == nullptr ? width : static_cast<std::size_t>(static_cast<const char*>(zero) - field)};
}

// One pass over the text (find_first_of would search the four characters once per byte).
bool HoldsQuoteCommaOrLineBreak(std::string_view text)
{
    bool holds = false;
    for (const char c : text) {
        holds |= c == '"' || c == ',' || c == '\r' || c == '\n';
    }
    return holds;
}

// A stored text as its cell, after a comma. Every character that decides the quoting is
// ASCII, which Windows-1252 and UTF-8 write alike, so it is decided on the stored bytes.
char* WriteText(char* out, std::string_view stored)
{
    *out++ = ',';
    const bool guarded = ReadsAsFormula(stored);
    const bool quoted = HoldsQuoteCommaOrLineBreak(stored) ||
                        (!stored.empty() && ((!guarded && stored.front() == ' ') || stored.back() == ' '));
    if (quoted) {
        *out++ = '"';
    }
    if (guarded) {
        *out++ = '\'';
    }
    out = ui::WriteCp1252AsUtf8(stored, out, quoted);
    if (quoted) {
        *out++ = '"';
    }
    return out;
}

// A flag is ticked only when it holds exactly 1, as the reader shows it.
char* WriteFlag(char* out, std::span<const std::uint8_t> record, std::size_t at)
{
    *out++ = ',';
    *out++ = GetInt16(record, at) == 1 ? '1' : '0';
    return out;
}

}  // namespace

MessageCsv::MessageCsv()
{
    char* out = Room(kFirstRoom);
    out = std::copy(kHeader.begin(), kHeader.end(), out);
    *out++ = '\r';
    *out++ = '\n';
    size_ = static_cast<std::size_t>(out - bytes_.get());
}

void MessageCsv::Free::operator()(char* bytes) const
{
    std::free(bytes);
}

char* MessageCsv::Room(std::size_t more)
{
    if (capacity_ - size_ < more) {
        const std::size_t capacity = std::max(size_ + more, capacity_ * 2);
        char* grown = static_cast<char*>(std::realloc(bytes_.get(), capacity));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        static_cast<void>(bytes_.release());
        bytes_.reset(grown);
        capacity_ = capacity;
    }
    return bytes_.get() + size_;
}

void MessageCsv::Add(std::span<const std::uint8_t> record, bool read)
{
    using M = MessageRecord;
    char* out = Room(kRowAtMost);
    out = std::to_chars(out, out + 6, GetInt16(record, M::kMessageIdAt)).ptr;
    out = WriteText(out, FieldText(record, M::kForUserAt, M::kForUserWidth));
    out = WriteText(out, FieldText(record, M::kCallerNameAt, M::kCallerNameWidth));
    out = WriteText(out, FieldText(record, M::kPhoneAt, M::kPhoneWidth));
    for (const std::size_t flag : {M::kReturnedCallAt, M::kPleaseCallAt, M::kWillCallAgainAt, M::kUrgentAt}) {
        out = WriteFlag(out, record, flag);
    }
    out = WriteText(out, FieldText(record, M::kTextAt, M::kTextWidth));
    out = WriteText(out, FieldText(record, M::kPostedByAt, M::kPostedByWidth));
    out = WriteText(out, FieldText(record, M::kTimeAt, M::kTimeWidth));
    out = WriteText(out, FieldText(record, M::kDateAt, M::kDateWidth));
    *out++ = ',';
    *out++ = read ? '1' : '0';
    *out++ = '\r';
    *out++ = '\n';
    size_ = static_cast<std::size_t>(out - bytes_.get());
}

}  // namespace telvara
