// LINECOUNTRYLIST with any counts, offsets and sizes: the reader finds the country's rules or
// says the structure is malformed, never reading past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "framework/LocationReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (DWORD countryId : {DWORD{0}, DWORD{1}, DWORD{44}}) {
        const auto rules = ReadCountryRules(std::span<const BYTE>(bytes), countryId);
        if (rules && !rules->found && (rules->internationalRule || rules->longDistanceRule)) {
            std::abort();
        }
    }
    return 0;
}
