// TAPI's provider-list answer as the user-interface library reads it for the provider's entry:
// any bytes are read within themselves, and a match names an id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tapi/TapiResults.h"
#include "vxtsp/UI/ProviderEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so reading past it is caught.
    std::vector<BYTE> list(data, data + size);
    DWORD id = 0xDEADBEEF;
    const LONG result = vxtspui::FindProviderInList(list, id);
    if (result != 0 && result != LINEERR_NOMULTIPLEINSTANCE && result != LINEERR_OPERATIONFAILED) {
        std::abort();
    }
    if (result != LINEERR_NOMULTIPLEINSTANCE && id != 0xDEADBEEF) std::abort();
    return 0;
}
