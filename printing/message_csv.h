#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace telvara {

// The messages as CSV, a row at a time: a UTF-8 byte order mark and a header row, then one
// row per message; fields quoted when they hold a quote, a comma, a line break or an outer
// blank, quotes doubled, every row ended by CR LF, the flags as stored. The texts are
// converted from Windows-1252 to UTF-8, otherwise unchanged but for one thing: a text that
// begins (after any blanks) with =, +, -, @, a tab or a CR, which a spreadsheet would run
// as a formula, gets an apostrophe in front, which makes the cell plain text; a telephone
// number after its + does not. Each row is written straight from the record's bytes.
class MessageCsv {
public:
    MessageCsv();
    MessageCsv(const MessageCsv&) = delete;
    MessageCsv& operator=(const MessageCsv&) = delete;

    // A message record's bytes as stored, and whether its user has read it.
    void Add(std::span<const std::uint8_t> record, bool read);

    std::string_view Text() const { return {bytes_.get(), size_}; }

private:
    // Room for `more` bytes after the text: where they go.
    char* Room(std::size_t more);

    struct Free {
        void operator()(char* bytes) const;
    };
    // From malloc, grown by realloc: a large block is moved by remapping its pages, not by
    // copying them (and touching them all again).
    std::unique_ptr<char, Free> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace telvara
