/*
 * Gives each instance a machine root of its own and restores the previous one when it is
 * destroyed. On Windows it creates a temporary directory and a registry key below
 * HKEY_CURRENT_USER, then redirects HKEY_LOCAL_MACHINE to that key. A process-wide stack of keys
 * lets a destructor hand the redirect back to the next outer instance. Elsewhere it makes the
 * directory with mkdtemp and points the machine-root variable at it, remembering the old value.
 * Both paths remove the directory at the end.
 */
#include "tests/support/ScopedMachineRoot.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/MachineRoot.h"
#include "platform/Process.h"

#ifdef _WIN32
#include <atomic>
#include <vector>

#include "platform/win32/Win32Api.h"
#else
#include <unistd.h>
#endif

namespace vxtest {

#ifdef _WIN32
namespace {

constexpr std::u16string_view kTestKeys = u"Software\\vxtapi-tests";

// The keys HKEY_LOCAL_MACHINE is redirected to, innermost last.
std::vector<HKEY>& Overrides() {
    // The back of this stack is the active redirect. Destructors pop from the back, so nested
    // instances must end in reverse order of creation.
    static std::vector<HKEY> overrides;
    return overrides;
}

std::string UniqueName() {
    static std::atomic<unsigned> counter{0};
    // The name joins the process id and a count, for example "4120-2" for the second root of
    // process 4120. Keys and directories therefore differ across processes and across instances.
    return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

ScopedMachineRoot::ScopedMachineRoot() {
    const std::string name = UniqueName();
    root_ = std::filesystem::temp_directory_path() / ("vxtapi-root-" + name);
    std::filesystem::create_directories(root_);
    registryKey_ = std::u16string(kTestKeys) + u"\\" + std::u16string(name.begin(), name.end());
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, platform::win32::AsWin32(registryKey_), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS) {
        // A key that was opened but could not be used for the redirect is closed before the throw,
        // so no handle is left open.
        if (key != nullptr) ::RegCloseKey(key);
        throw std::runtime_error("cannot redirect HKEY_LOCAL_MACHINE to a key of the test's own");
    }
    Overrides().push_back(key);
}

ScopedMachineRoot::~ScopedMachineRoot() {
    HKEY key = Overrides().back();
    Overrides().pop_back();
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, Overrides().empty() ? nullptr : Overrides().back());
    ::RegCloseKey(key);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, platform::win32::AsWin32(registryKey_));
    ::RegDeleteKeyW(HKEY_CURRENT_USER, platform::win32::AsWin32(registryKey_));
    // Removal errors go into this code instead of being thrown from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

#else

ScopedMachineRoot::ScopedMachineRoot() {
    // mkdtemp replaces the six X's in place, so the string's own buffer becomes the created path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtapi-root-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    root_ = pattern;
    // The value is remembered only when the variable was set. Otherwise the destructor unsets it.
    if (const char* previous = std::getenv(platform::kMachineRootVariable)) previous_ = previous;
    platform::SetEnvironmentValue(platform::kMachineRootVariable, root_.string());
}

ScopedMachineRoot::~ScopedMachineRoot() {
    if (previous_) {
        platform::SetEnvironmentValue(platform::kMachineRootVariable, *previous_);
    } else {
        platform::UnsetEnvironmentValue(platform::kMachineRootVariable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

#endif

std::filesystem::path ScopedMachineRoot::SystemDirectory() const {
    auto directory = root_ / "Windows" / "System32";
    std::filesystem::create_directories(directory);
    return directory;
}

}  // namespace vxtest
