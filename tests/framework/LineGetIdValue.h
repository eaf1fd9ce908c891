// lineGetID as TAPI asks it, for device classes whose data is one 32-bit value.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tapi/TapiStructs.h"
#include "tapi/Tspi.h"

namespace vxtest {

// TSPI_lineGetID into a roomy VARSTRING; on success the answer must be one 32-bit value, which
// goes to `value`.
inline LONG LineGetIdValue(HDRVLINE line, DWORD addressId, HDRVCALL call, DWORD select,
                           const char16_t* deviceClass, DWORD* value) {
    std::vector<BYTE> bytes(64);
    auto* id = reinterpret_cast<VARSTRING*>(bytes.data());
    id->dwTotalSize = static_cast<DWORD>(bytes.size());
    const LONG result = TSPI_lineGetID(line, addressId, call, select, id, deviceClass, nullptr);
    if (result != 0) return result;
    EXPECT_EQ(id->dwStringSize, sizeof(DWORD));
    std::memcpy(value, bytes.data() + id->dwStringOffset, sizeof(DWORD));
    return result;
}

}  // namespace vxtest
