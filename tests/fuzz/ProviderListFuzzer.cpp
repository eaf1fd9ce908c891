// A LINEPROVIDERLIST as TAPI's provider list functions fill it, read by the installer's and the
// user-interface library's reader: any sizes, counts and offsets are refused or read without
// going past dwUsedSize.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tapi/ProviderListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer of its own, so reads past it are caught.
    const std::vector<BYTE> buffer(data, data + size);
    for (const auto width : {tapi::ListTextWidth::kWide, tapi::ListTextWidth::kNarrow}) {
        const auto listed = tapi::ReadProviderList(buffer, width);
        if (listed) {
            for (const tapi::ListedProvider& provider : *listed) {
                (void)tapi::FileNamePart(provider.fileName);
            }
        }
    }
    return 0;
}
