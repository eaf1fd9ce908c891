// A fuzz input as a TAPI structure in a heap buffer of exactly its dwTotalSize bytes, so that
// AddressSanitizer reports any read past the structure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxfuzz {

// The input's bytes, with dwTotalSize (the first four bytes) lowered to the input's size when
// it claims more: TAPI's callers guarantee that much, and the readers check everything else.
inline std::vector<std::uint8_t> StructureBytes(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size < 4) return bytes;
    std::uint32_t total = 0;
    std::memcpy(&total, bytes.data(), sizeof total);
    total = static_cast<std::uint32_t>(std::min<std::size_t>(total, size));
    std::memcpy(bytes.data(), &total, sizeof total);
    bytes.resize(std::max<std::size_t>(total, 4));
    return bytes;
}

}  // namespace vxfuzz
