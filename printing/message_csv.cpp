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

// Tells a spreadsheet opening the file that it is UTF-8, which it would otherwise take for
// the system's old 8-bit character set.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader =
    "id,for,caller,phone,returning_your_call,please_call,will_call_again,urgent,text,posted_by,time,date,read";

// The most a row can take: every text field's bytes 3 times over (a character of
// Windows-1252 is at most 3 bytes of UTF-8, and a doubled quote 2), each text with its
// comma, quotes and apostrophe, the id and the four flags (6 characters each at most) and
// the read mark with their commas, and the line's end.
constexpr std::size_t kTextWidths = MessageRecord::kForUserWidth + MessageRecord::kCallerNameWidth +
                                    MessageRecord::kPhoneWidth + MessageRecord::kTextWidth +
                                    MessageRecord::kPostedByWidth + MessageRecord::kTimeWidth +
                                    MessageRecord::kDateWidth;
constexpr std::size_t kRowAtMost = 3 * kTextWidths + 7 * 4 + 6 + 4 * 7 + 2 + 2;
// Room at the start; it doubles as the rows need.
constexpr std::size_t kFirstRoom = 64 * 1024;

// Blanks a spreadsheet may pass over before it looks for a formula: the space and
// Windows-1252's no-break space.
bool IsLeadingBlank(char c)
{
    return c == ' ' || c == '\xA0';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// What follows the + of a number as people write one: digits with blanks and - . ( ) /
// between them, and perhaps an extension (x, ext or ext. and its digits) at the end. A
// spreadsheet that took it for a formula would find numbers in it and nothing to call.
bool IsPhoneNumberAfterPlus(std::string_view text)
{
    std::size_t at = 0;
    bool digits = false;
    for (; at < text.size() && (IsDigit(text[at]) || std::string_view(" -.()/").find(text[at]) != std::string_view::npos);
         ++at) {
        digits |= IsDigit(text[at]);
    }
    if (!digits) {
        return false;
    }
    std::string_view extension = text.substr(at);
    if (extension.empty()) {
        return true;
    }
    for (const std::string_view mark : {"ext.", "ext", "x"}) {
        if (extension.size() >= mark.size() && std::equal(mark.begin(), mark.end(), extension.begin(),
                                                          [](char m, char c) { return m == Lower(c); })) {
            extension.remove_prefix(mark.size());
            break;
        }
    }
    while (!extension.empty() && extension.front() == ' ') {
        extension.remove_prefix(1);
    }
    return !extension.empty() && std::ranges::all_of(extension, IsDigit);
}

// A spreadsheet takes a cell that begins with one of =+-@, a tab or a CR, after any
// blanks, as a formula, which could run what a caller's name or a message's text says
// (=HYPERLINK(...), a DDE command). A + that begins a telephone number is left as it is:
// the number is shown as it stands.
bool ReadsAsFormula(std::string_view text)
{
    while (!text.empty() && IsLeadingBlank(text.front())) {
        text.remove_prefix(1);
    }
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) {
        return false;
    }
    return !(text.front() == '+' && IsPhoneNumberAfterPlus(text.substr(1)));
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

// A flag as stored: 1 is a ticked box, anything else one the reader leaves unticked (0 is
// what Telvara writes; another program may have written -1 or 32767).
char* WriteFlag(char* out, std::span<const std::uint8_t> record, std::size_t at)
{
    *out++ = ',';
    return std::to_chars(out, out + 6, GetInt16(record, at)).ptr;
}

}  // namespace

MessageCsv::MessageCsv()
{
    char* out = Room(kFirstRoom);
    out = std::copy(kByteOrderMark.begin(), kByteOrderMark.end(), out);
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
