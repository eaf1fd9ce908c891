// Helpers the fuzz targets share to turn fuzzer bytes into test inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Little-endian pairs of bytes as UTF-16 units; a final odd byte is dropped.
inline std::u16string WideFrom(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                             static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
}

}  // namespace fuzz
