#pragma once

#include <string>
#include <string_view>

namespace telvara {

// The caller that the message reader's Save Name last handed on: every new phone book
// entry starts from it, for the rest of the run. One for the whole program.
class PhonePrefill {
public:
    // Field widths, terminator included, as in a phone book record.
    static constexpr std::size_t kNameWidth = 36;
    static constexpr std::size_t kPhoneWidth = 16;

    // Replaces both texts, each cut to what its field holds.
    void Set(std::string_view name, std::string_view phone);
    const std::string& Name() const { return name_; }
    const std::string& Phone() const { return phone_; }

private:
    std::string name_;
    std::string phone_;
};

// The program's one PhonePrefill; empty at start.
PhonePrefill& ThePhonePrefill();

}  // namespace telvara
