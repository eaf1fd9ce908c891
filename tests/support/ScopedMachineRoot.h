// Gives a test its own machine root (see platform/MachineRoot.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vxtest {

// Creates a fresh temporary directory and makes it the machine root for the object's lifetime:
// on Linux it points VXTAPI_MACHINE_ROOT at it (so the registry and event-log stores are the
// test's own), then restores the variable's previous value. On Windows, where the registry is
// the system's, this process's HKEY_LOCAL_MACHINE is redirected to a fresh key of its own
// (RegOverridePredefKey to HKEY_CURRENT_USER\Software\vxtapi-tests\<process>-<n>) and restored
// and deleted afterwards. Either way the directory is removed with all it holds at the end.
// Not thread-safe (it changes the environment or the process's registry view): create it
// before starting threads, and destroy nested ones in reverse order.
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
    std::optional<std::string> previous_;  // Linux: the variable's value before
    std::u16string registryKey_;           // Windows: the key below HKEY_CURRENT_USER
};

}  // namespace vxtest
