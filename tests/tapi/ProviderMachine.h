// A machine root of its own for one test, whose system directory holds a provider library.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Types.h"

#include "tests/support/ScopedMachineRoot.h"

namespace tapitest {

// Points the machine root at a fresh directory and links `file_name` in its system directory
// to the built library at `library`, as the installer expects the provider in System32.
// Not thread-safe (it changes the environment): create it before any thread starts.
class ProviderMachine {
public:
    ProviderMachine(const std::string& file_name, const std::filesystem::path& library);

    const std::filesystem::path& Root() const { return root_.Path(); }

private:
    vxtest::ScopedMachineRoot root_;
};

// Writes the built provider's profile under the telephony key as its configuration does:
// provider data of `lineCount` lines (without addresses) for the device of `providerId`. False
// when the registry refused.
[[nodiscard]] bool WriteProviderProfile(DWORD lineCount, DWORD providerId = 1);

}  // namespace tapitest
