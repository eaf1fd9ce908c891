#pragma once

// Wide printf-style formatting shared by the libraries and the installer.

#include <string>

#include "platform/FormatString.h"
#include "platform/WideText.h"

namespace korvex {

// Formats `args` by `format` (conversions as platform::WideFormat: "%s" takes wide text, "%ld"
// and "%d" are 32 bits) into a new text of exactly the needed length. A format that does not
// match its arguments gives an empty text.
template <typename... Args>
std::u16string FormatWide(platform::FormatString format, const Args&... args) {
    return platform::WideFormat(format, args...);
}

}  // namespace korvex
