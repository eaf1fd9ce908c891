// CreateGuid on Windows: the system's own new identifier.
#include "platform/Guid.h"

#include <cstring>

// clang-format off
// objbase.h is not among Win32Api.h's headers: included here inside the same renaming.
#include "platform/Types.h"
#include "platform/win32/Win32Names.h"
#include <windows.h>
#include <objbase.h>
#include "platform/win32/Win32NamesEnd.h"
// clang-format on

namespace platform {

std::optional<Guid> CreateGuid() {
    ::GUID made{};
    if (FAILED(::CoCreateGuid(&made))) return std::nullopt;
    Guid guid;
    guid.data1 = static_cast<DWORD>(made.Data1);
    guid.data2 = made.Data2;
    guid.data3 = made.Data3;
    std::memcpy(guid.data4.data(), made.Data4, guid.data4.size());
    return guid;
}

}  // namespace platform
