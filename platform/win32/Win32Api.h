// The Windows headers for the Win32 side of platform/, and only for it.
//
// platform/Types.h declares the Win32 scalar names with fixed-width types (DWORD is uint32_t,
// WCHAR is char16_t) on every system, so code above platform/ is the same for Linux and
// Windows. The system's headers spell some of them differently (DWORD and LONG are `long`,
// WCHAR is wchar_t: the same sizes, other C++ types). This header includes the system's
// headers with those names renamed to Win32Dword, Win32Long, Win32Ulong, Win32Wchar and their
// pointers, so both sets live in one translation unit: the project's names keep meaning the
// project's types, and a call into the system converts where the C++ types differ (`AsWin32`).
//
// Include it last, after every header of the project: the system's headers define macros
// (TRUE, INFINITE, ERROR_SUCCESS, REG_SZ, ...) that would otherwise replace the project's
// constants where they are declared (platform/Types.h refuses to come after them).
#pragma once

// clang-format off
#include "platform/Types.h"

#include "platform/win32/Win32Names.h"
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>
#include "platform/win32/Win32NamesEnd.h"
// clang-format on

#include <cwchar>
#include <string>
#include <string_view>

namespace platform::win32 {

static_assert(sizeof(Win32Wchar) == sizeof(char16_t) && sizeof(Win32Dword) == sizeof(DWORD) &&
              sizeof(Win32Long) == sizeof(LONG));

// A project text as the system's wide text: both are UTF-16 code units.
inline const wchar_t* AsWin32(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline const wchar_t* AsWin32(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* AsWin32(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

// The system's wide text as a project text.
inline std::u16string FromWin32(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}
inline std::u16string FromWin32(const wchar_t* text) {
    return text == nullptr ? std::u16string() : FromWin32(text, std::wcslen(text));
}

// GetLastError as the project's LONG error code.
inline LONG LastError() { return static_cast<LONG>(::GetLastError()); }

}  // namespace platform::win32
