// LINETRANSLATECAPS with any counts, offsets and sizes: the reader finds the location or says
// the structure is malformed, never reading past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "framework/LocationReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (DWORD locationId : {DWORD{0}, DWORD{1}}) {
        const auto location = ReadTranslateCapsLocation(std::span<const BYTE>(bytes), locationId);
        if (location && location->cityCode.size() >= bytes.size() && !bytes.empty()) std::abort();
    }
    return 0;
}
