// The reg tool's operations on the machine root's HKEY_LOCAL_MACHINE. Each prints what it shows to
// `out` and returns nothing on success, else the text of the error (without "ERROR: ").
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/Types.h"
#include "tools/reg/RegArguments.h"

namespace regtool {

using Failure = std::optional<std::string>;

// Checks the type and data first, so malformed data writes nothing; then creates the key and,
// with /v or /ve, writes the value (an existing value only with /f).
Failure Add(const Arguments& args);

// Prints the key line, then "    NAME    TYPE    DATA" per value (or the one value of /v, /ve),
// then the subkeys: their paths, or with /s each subkey's listing in turn.
Failure Query(const Arguments& args, std::FILE* out);

// Deletes one value (/v, /ve), every value (/va) or the key with everything below it. Needs /f.
Failure Delete(const Arguments& args);

// The text reg.exe gives for a registry error code.
std::string ErrorText(LONG error);

}  // namespace regtool
