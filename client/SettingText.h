#pragma once

// Private to client/: the text-value rule shared by the settings readers.

#include <string>
#include <string_view>

namespace platform {
class RegistryKey;
}

namespace korvex {

// `valueName` of `key` read with a 1024-byte buffer: REG_SZ or REG_MULTI_SZ, up to the first NUL
// or the end of the data; empty for any other type, a longer value or a missing one.
std::u16string ReadSettingText(const platform::RegistryKey& key, std::u16string_view valueName);

}  // namespace korvex
