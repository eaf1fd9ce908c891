#include "tests/support/ScopedMachineRoot.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/MachineRoot.h"

namespace vxtest {

ScopedMachineRoot::ScopedMachineRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtapi-root-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    root_ = pattern;
    if (const char* previous = std::getenv(platform::kMachineRootVariable)) previous_ = previous;
    setenv(platform::kMachineRootVariable, root_.c_str(), /*overwrite=*/1);
}

ScopedMachineRoot::~ScopedMachineRoot() {
    if (previous_) {
        setenv(platform::kMachineRootVariable, previous_->c_str(), /*overwrite=*/1);
    } else {
        unsetenv(platform::kMachineRootVariable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path ScopedMachineRoot::SystemDirectory() const {
    auto directory = root_ / "Windows" / "System32";
    std::filesystem::create_directories(directory);
    return directory;
}

}  // namespace vxtest
