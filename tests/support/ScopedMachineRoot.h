// Gives a test its own machine root (see platform/MachineRoot.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vxtest {

// Creates a fresh temporary directory, points VXTAPI_MACHINE_ROOT at it for the object's
// lifetime, then restores the variable's previous value and removes the directory with all it
// holds. Not thread-safe (it changes the environment): create it before starting threads.
class ScopedMachineRoot {
public:
    ScopedMachineRoot();
    ~ScopedMachineRoot();
    ScopedMachineRoot(const ScopedMachineRoot&) = delete;
    ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

    const std::filesystem::path& Path() const { return root_; }

    // root/"Windows/System32", created.
    std::filesystem::path SystemDirectory() const;

private:
    std::filesystem::path root_;
    std::optional<std::string> previous_;
};

}  // namespace vxtest
