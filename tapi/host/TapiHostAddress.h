// TAPI's line, address and call queries and line opening, as a TAPI application reaches them
// through the host: each gives the provider a buffer of the asked size and, while the answer needs more,
// asks again with the size it named (at most three times in all).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "tapi/Tapi.h"

namespace tapi {

class TapiHost;

// The answer to one query of a self-sized structure: the result and the structure's bytes as
// the provider left them (dwTotalSize bytes).
struct StructAnswer {
    LONG result = 0;
    std::vector<BYTE> bytes;

    // The structure, copied out (zero-filled past the bytes the answer holds).
    template <typename Struct>
    Struct Fixed() const {
        Struct value{};
        // A refused query leaves no bytes (and no buffer to copy from).
        if (!bytes.empty()) std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(Struct)));
        return value;
    }
};

struct LineOpened {
    LONG result = 0;
    HDRVLINE handle = nullptr;
};

// The first size offered; the answer grows to the provider's dwNeededSize.
inline constexpr DWORD kFirstQuerySize = 1024;

StructAnswer GetDevCaps(TapiHost& host, DWORD deviceId, DWORD tspiVersion,
                        DWORD totalSize = kFirstQuerySize);
StructAnswer GetLineDevStatus(TapiHost& host, HDRVLINE line, DWORD totalSize = kFirstQuerySize);
StructAnswer GetAddressCaps(TapiHost& host, DWORD deviceId, DWORD addressId, DWORD tspiVersion,
                            DWORD totalSize = kFirstQuerySize);
StructAnswer GetAddressStatus(TapiHost& host, HDRVLINE line, DWORD addressId,
                              DWORD totalSize = kFirstQuerySize);
// lineGetID for `select` (LINECALLSELECT_LINE, _ADDRESS or _CALL); the answer is a VARSTRING.
StructAnswer GetID(TapiHost& host, HDRVLINE line, DWORD addressId, HDRVCALL call, DWORD select,
                   std::u16string_view deviceClass, DWORD totalSize = kFirstQuerySize);
StructAnswer GetCallInfo(TapiHost& host, HDRVCALL call, DWORD totalSize = kFirstQuerySize);
StructAnswer GetCallStatus(TapiHost& host, HDRVCALL call, DWORD totalSize = kFirstQuerySize);
// The number of addresses of an open line; 0 when refused.
DWORD GetNumAddressIDs(TapiHost& host, HDRVLINE line);

// lineOpen with the host's line-event callback (its events land in host.Events()).
LineOpened OpenLine(TapiHost& host, DWORD deviceId, HTAPILINE htLine, DWORD tspiVersion);
LONG CloseLine(TapiHost& host, HDRVLINE line);
// lineSetStatusMessages: the line and address state changes the open line reports.
LONG SetStatusMessages(TapiHost& host, HDRVLINE line, DWORD lineStates, DWORD addressStates);

}  // namespace tapi
