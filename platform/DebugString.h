// The system's debugger output, where a debugger (or a viewer of debug strings) shows what a
// program hands it: Windows' OutputDebugStringW. Linux has none. Thread-safe.
#pragma once

#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr bool kHasDebugStrings = true;
#else
inline constexpr bool kHasDebugStrings = false;
#endif

// Hands one finished text to the debugger output; does nothing where there is none.
void WriteDebugString(std::u16string_view text);

}  // namespace platform
