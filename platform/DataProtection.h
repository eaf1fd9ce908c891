// Machine-scope data protection: secrets that a program stores on this machine (the installer's
// preset credentials) are kept protected, and any program of this machine can unprotect them,
// as Windows' data protection with the machine scope does.
//
// Here the protection is authenticated encryption (AES-256-GCM) with a machine key of 32 random
// bytes kept in an owner-only file of the machine root (kMachineKeyFileName, mode 0600, made on
// the first protection). A protected block is "VXDP", a format byte (1), a 12-byte nonce, the
// ciphertext and a 16-byte tag; the first five bytes are authenticated with it. A block that was
// changed, made with another key or of another format does not unprotect. A key file that is not
// a regular file of this user, is open to others or has another size is not used.
//
// Thread-safe: each call reads the key on its own; concurrent first protections in several
// processes agree on one key (the file is made under a temporary name and linked into place).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/Types.h"

namespace platform {

inline constexpr const char* kMachineKeyFileName = "machine-protection.key";

// The protected form of `plain`; empty when there is no machine root or no usable key.
std::optional<std::vector<BYTE>> ProtectForMachine(std::span<const BYTE> plain);

// The data `protectedData` was made from; empty when it does not unprotect with this machine's
// key (changed, foreign, truncated) or there is no key. The caller clears the result after use.
std::optional<std::vector<BYTE>> UnprotectForMachine(std::span<const BYTE> protectedData);

}  // namespace platform
