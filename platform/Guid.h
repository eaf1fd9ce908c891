// New globally unique identifiers (what CoCreateGuid and StringFromGUID2 give on Windows).
// Thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/Types.h"

namespace platform {

struct Guid {
    DWORD data1 = 0;
    WORD data2 = 0;
    WORD data3 = 0;
    std::array<BYTE, 8> data4{};
};

// A new random (version 4) identifier from the system's random source; none when that fails.
std::optional<Guid> CreateGuid();

// The identifier's text as StringFromGUID2 writes it: 38 characters, upper-case hexadecimal
// digits in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::u16string GuidToString(const Guid& guid);

}  // namespace platform
