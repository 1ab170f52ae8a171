// The mount table reader over any text in the form of /proc/self/mountinfo: the first line
// is the folder looked up, the rest the table.
#include "mount_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    const std::string folder = lines.front();
    lines.erase(lines.begin());
    telvara::FindLocalOnlyLocks(lines, folder);
    telvara::FindLocalOnlyLocks(lines, "/srv/office/messages");
    return 0;
}
