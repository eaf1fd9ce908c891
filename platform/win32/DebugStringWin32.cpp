#include "platform/DebugString.h"

#include <string>

#include "platform/win32/Win32Api.h"

namespace platform {

void WriteDebugString(std::u16string_view text) {
    const std::u16string terminated(text);  // OutputDebugStringW reads up to a NUL
    ::OutputDebugStringW(win32::AsWin32(terminated));
}

}  // namespace platform
