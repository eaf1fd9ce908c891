// A provider's LINEDEVCAPS and LINEADDRESSCAPS answers of any bytes, sizes and offsets: the
// text describing them reads nothing outside the answers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tapi/host/CapsText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte splits the input into the line's answer and one address's answer.
    if (size == 0) return 0;
    const std::size_t split = std::min<std::size_t>(size - 1, data[0] * 4u);
    const std::vector<BYTE> line(data + 1, data + 1 + split);
    std::vector<std::vector<BYTE>> addresses;
    addresses.emplace_back(data + 1 + split, data + size);
    const std::string text = tapi::FormatLineCaps(line, addresses);
    (void)text;
    return 0;
}
