/*
 * Resolves the machine root from the environment or the home directory, creates it with owner-only
 * access, and creates the Windows and Windows/System32 directories below it on demand; the
 * computer name and system text come from override variables first, else from gethostname and
 * uname. Every call reads the environment again.
 */
#include "platform/MachineRoot.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/WideText.h"

namespace platform {
namespace {

// A variable's value when set and not empty.
std::optional<std::string> NonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> HomeDirectory() {
    // HOME wins; otherwise the password database is asked, with a buffer sized for the entry's
    // strings, and no entry or no home field gives none.
    if (auto home = NonEmptyVariable("HOME")) return std::filesystem::path(*home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

// Creates `directory` and its parents; the last one owner-only. True when it exists afterwards.
bool EnsureDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    // An existing directory keeps its mode; only a directory made here gets 0700.
    if (std::filesystem::is_directory(directory, error)) return true;
    if (directory.has_parent_path()) {
        std::filesystem::create_directories(directory.parent_path(), error);
    }
    // EEXIST is tolerated because the check below decides: a file of that name that is not a
    // directory still fails.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return std::filesystem::is_directory(directory, error);
}

std::optional<std::filesystem::path> EnsureBelowRoot(const char* relative) {
    auto root = MachineRoot();
    if (!root) return std::nullopt;
    auto directory = *root / relative;
    std::error_code error;
    // Errors are ignored; the is_directory check alone decides the result.
    std::filesystem::create_directories(directory, error);
    if (!std::filesystem::is_directory(directory, error)) return std::nullopt;
    return directory;
}

}  // namespace

std::optional<std::filesystem::path> MachineRootLocation() {
    if (auto configured = NonEmptyVariable(kMachineRootVariable)) {
        return std::filesystem::path(*configured);
    }
    if (auto home = HomeDirectory()) return *home / ".local" / "share" / "vxtapi" / "machine";
    return std::nullopt;
}

std::optional<std::filesystem::path> MachineRoot() {
    auto root = MachineRootLocation();
    if (!root || !EnsureDirectory(*root)) return std::nullopt;
    return root;
}

std::optional<std::filesystem::path> WindowsDirectory() { return EnsureBelowRoot("Windows"); }

std::optional<std::filesystem::path> SystemDirectory() {
    return EnsureBelowRoot("Windows/System32");
}

std::optional<std::u16string> ComputerName() {
    if (const char* injected = std::getenv(kComputerNameVariable)) {
        // Set but empty means failure, without falling back to the host name.
        if (*injected == '\0') return std::nullopt;
        return Utf8ToUtf16(injected);
    }
    char name[HOST_NAME_MAX + 1] = {};
    // The array is zeroed and one byte is held back, so the name stays terminated even when
    // truncated.
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return std::nullopt;
    return Utf8ToUtf16(name);
}

std::u16string OsVersionText() {
    // Any set value is used, even an empty one.
    if (const char* injected = std::getenv(kOsVersionVariable)) return Utf8ToUtf16(injected);
    utsname names{};
    if (uname(&names) != 0) return {};
    return Utf8ToUtf16(std::string(names.sysname) + " " + names.release);
}

}  // namespace platform
