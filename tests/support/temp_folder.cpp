/*
 * Makes a uniquely named folder and enters it, then on destruction goes back to the earlier
 * working directory before deleting it.
 */
#include "temp_folder.h"

#include <stdexcept>
#include <string>
#include <cstdlib>

namespace telvara::test {

TempFolder::TempFolder() : previous_(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "telvara-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
    std::filesystem::current_path(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Restores the owner's rights first, as removal would fail without them; errors are dropped
    // because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace telvara::test
