// Where this machine's Windows stand-in lives, and facts about the machine.
//
// The machine root is one directory that holds the registry store and the stand-in for the
// Windows directory. It comes from the environment variable VXTAPI_MACHINE_ROOT, or, when that is
// unset or empty, $HOME/.local/share/vxtapi/machine. Tests give each test its own root by
// setting the variable (tests/support/ScopedMachineRoot.h). The variable is read on every call,
// never cached.
//
// Thread-safe as long as nobody changes the environment concurrently.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kMachineRootVariable = "VXTAPI_MACHINE_ROOT";
inline constexpr const char* kComputerNameVariable = "VXTAPI_COMPUTER_NAME";
inline constexpr const char* kOsVersionVariable = "VXTAPI_OS_VERSION";

// The machine root, created on demand (the last directory owner-only, 0700). Empty when no root
// can be named (no variable and no home directory) or it cannot be created.
std::optional<std::filesystem::path> MachineRoot();

// The path `MachineRoot` gives, without looking at the file system or creating anything: for a
// caller that finds what it needs there anyway. Empty when no root can be named.
std::optional<std::filesystem::path> MachineRootLocation();

// root/"Windows" and root/"Windows/System32", created on demand. Empty as `MachineRoot`.
std::optional<std::filesystem::path> WindowsDirectory();
std::optional<std::filesystem::path> SystemDirectory();

// The computer's name: VXTAPI_COMPUTER_NAME when set (set but empty simulates a failure and gives
// no name), else the host name. Empty when the host name cannot be read.
std::optional<std::u16string> ComputerName();

// A text naming the operating system release: VXTAPI_OS_VERSION when set, else uname's system
// name and release ("Linux 6.1.0-18-amd64"). Empty when uname fails.
std::u16string OsVersionText();

}  // namespace platform
