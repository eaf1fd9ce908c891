// The command line of the reg tool, parsed and checked before anything is opened or written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace regtool {

enum class Operation { kAdd, kQuery, kDelete };

struct Arguments {
    Operation operation = Operation::kQuery;
    std::u16string keyPath;                   // below HKEY_LOCAL_MACHINE, "" for the root itself
    std::string keyText;                      // the key as written on the command line
    std::optional<std::u16string> valueName;  // /v NAME, or "" for /ve
    bool allValues = false;                   // /va
    bool recursive = false;                   // /s
    bool force = false;                       // /f
    std::optional<std::string> typeName;      // /t, as written
    std::optional<std::string> data;          // /d, UTF-8 as written
};

// ERROR_SUCCESS with `out` filled; ERROR_INVALID_PARAMETER for a usage error (unknown operation
// or switch, a missing KEY or switch argument, switches that do not go together);
// ERROR_BAD_PATHNAME for a key outside HKLM / HKEY_LOCAL_MACHINE or with an empty component.
LONG ParseArguments(const std::vector<std::string>& args, Arguments& out);

// The part of `key` below HKEY_LOCAL_MACHINE ("HKLM\a\b" and "HKEY_LOCAL_MACHINE\a\b" give
// u"a\\b"; the root name compares without regard to case; one trailing backslash is allowed).
std::optional<std::u16string> ParseKeyPath(const std::string& key);

}  // namespace regtool
