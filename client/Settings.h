#pragma once

// Readers of the settings below Software\korvexTapi. None caches: every call opens the key,
// reads and closes it, so the settings the user-interface library writes are seen at once.
// Failures give an empty text or 0 and are not logged. Thread-safe.

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace korvex {

// Texts are read with a buffer of this many bytes; a longer value counts as absent.
inline constexpr DWORD kSettingTextBufferBytes = 1024;

// The text value `valueName` of the settings key: REG_SZ, or the first string of a REG_MULTI_SZ,
// ending at the first NUL of the data or at its end. Empty when the key or value is missing, the
// data is longer than 1024 bytes, or the type is anything else (REG_EXPAND_SZ included).
std::u16string ReadSettingString(std::u16string_view valueName);

// The REG_DWORD value `valueName` of exactly 4 bytes; 0 in every other case.
DWORD ReadSettingDword(std::u16string_view valueName);

// The text value `valueName` of the key Software\korvexTapi\<subKey>\User<userIndex> (the index
// in decimal), read as ReadSettingString reads; empty when any key or the value is missing.
std::u16string ReadUserSetting(std::u16string_view subKey, DWORD userIndex,
                               std::u16string_view valueName);

}  // namespace korvex
