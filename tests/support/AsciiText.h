// Wide texts that hold ASCII only, as narrow strings for expectations and failure output.
#pragma once

#include <string>
#include <string_view>

namespace vxtest {

// Each code unit as one byte: for texts known to be ASCII.
inline std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

}  // namespace vxtest
