// AddDataBlock over structures of any declared size, fill state and data: it never touches a
// byte past dwTotalSize, refuses a structure smaller than its fixed part without changing it,
// and leaves dwUsedSize within dwTotalSize.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "framework/AddDataBlock.h"
#include "tapi/TapiResults.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

DWORD ReadDword(std::span<const std::uint8_t>& input) {
    DWORD value = 0;
    const std::size_t n = std::min(input.size(), sizeof value);
    std::memcpy(&value, input.data(), n);
    input = input.subspan(n);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::span<const std::uint8_t> input(bytes, size);
    const DWORD totalSize = ReadDword(input) % 4096;
    const DWORD neededSize = ReadDword(input);
    const DWORD usedSize = ReadDword(input);
    const std::size_t fixedSize = 12 + ReadDword(input) % 64;

    // Exactly dwTotalSize bytes (the dwTotalSize field itself is always there), so that
    // AddressSanitizer reports any access past them.
    std::vector<BYTE> memory(std::max<std::size_t>(totalSize, sizeof(DWORD)), 0xA5);
    std::memcpy(memory.data(), &totalSize, sizeof totalSize);
    if (totalSize >= 8) std::memcpy(memory.data() + 4, &neededSize, sizeof neededSize);
    if (totalSize >= 12) std::memcpy(memory.data() + 8, &usedSize, sizeof usedSize);
    const std::vector<BYTE> before = memory;

    DWORD offset = 0;
    DWORD blockSize = 0;
    const DataBlockResult result =
        AddDataBlock(memory.data(), fixedSize, offset, blockSize, std::span<const BYTE>(input));
    if (totalSize < fixedSize) {
        Check(!result && result.error == LINEERR_STRUCTURETOOSMALL);
        Check(memory == before && offset == 0 && blockSize == 0);
        return 0;
    }
    Check(result.error == 0);
    DWORD usedAfter = 0;
    std::memcpy(&usedAfter, memory.data() + 8, sizeof usedAfter);
    if (result) {
        Check(usedAfter <= totalSize && offset >= fixedSize && blockSize == input.size());
        Check(std::memcmp(memory.data() + offset, input.data(), input.size()) == 0);
    } else {
        Check(usedAfter == usedSize && offset == 0 && blockSize == 0);
    }
    return 0;
}
