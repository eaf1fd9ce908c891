/*
 * Runs the line, address and call queries and line opening against the host's resolved exports.
 * Each query first checks its export pointer and answers LINEERR_OPERATIONUNAVAIL with no bytes
 * when the export is absent. Otherwise Ask sizes a zeroed buffer, stamps dwTotalSize and lets the
 * provider fill it, regrowing it to the provider's dwNeededSize.
 */
#include "tapi/host/TapiHostAddress.h"

#include <algorithm>
#include <string>

#include "tapi/TapiResults.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/TapiHost.h"

namespace tapi {
namespace {

// Larger answers than this are not asked for again: the provider named a size no structure of
// these kinds takes.
constexpr DWORD kLargestQuery = 1u << 20;

// A buffer below the fixed part learns the fixed size first, the fixed part the whole size.
constexpr int kAttempts = 3;

// Runs `query` on a buffer of `totalSize` bytes (dwTotalSize set), and again on a buffer of
// dwNeededSize bytes while the answer was cut short.
template <typename Query>
StructAnswer Ask(DWORD totalSize, Query&& query) {
    // Every self-sized structure starts with dwTotalSize, dwNeededSize and dwUsedSize, three
    // DWORDs, so no buffer is smaller than 12 bytes and a caller's 0 becomes 12.
    totalSize = std::max<DWORD>(totalSize, 12);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        StructAnswer answer;
        answer.bytes.assign(totalSize, 0);
        // dwTotalSize is written into the zeroed buffer, and the provider reads it to know how
        // much it may fill.
        std::memcpy(answer.bytes.data(), &totalSize, sizeof(totalSize));
        answer.result = query(answer.bytes.data());
        DWORD needed = 0;
        std::memcpy(&needed, answer.bytes.data() + sizeof(DWORD), sizeof(needed));
        // A buffer too small for the answer can come back with result 0 and only dwNeededSize
        // raised, or with LINEERR_STRUCTURETOOSMALL; both are worth a retry.
        const bool cutShort = answer.result == 0 || answer.result == LINEERR_STRUCTURETOOSMALL;
        // For example, with 1024 offered and 3000 named, a second attempt runs at 3000; if that
        // names 5000, the third attempt at 5000 is returned whatever it says. A named size over 1
        // MiB, or one no larger than what was offered, ends the loop at once.
        if (attempt == kAttempts - 1 || !cutShort || needed <= totalSize ||
            needed > kLargestQuery) {
            return answer;
        }
        totalSize = needed;
    }
    return {};
}

}  // namespace

StructAnswer GetDevCaps(TapiHost& host, DWORD deviceId, DWORD tspiVersion, DWORD totalSize) {
    const auto call = host.Exports().lineGetDevCaps;
    // An absent export gives no bytes, so Fixed yields an all-zero structure.
    if (call == nullptr) return {LINEERR_OPERATIONUNAVAIL, {}};
    return Ask(totalSize, [&](BYTE* bytes) {
        return call(deviceId, tspiVersion, 0, reinterpret_cast<LINEDEVCAPS*>(bytes));
    });
}

StructAnswer GetLineDevStatus(TapiHost& host, HDRVLINE line, DWORD totalSize) {
    const auto call = host.Exports().lineGetLineDevStatus;
    if (call == nullptr) return {LINEERR_OPERATIONUNAVAIL, {}};
    return Ask(totalSize,
               [&](BYTE* bytes) { return call(line, reinterpret_cast<LINEDEVSTATUS*>(bytes)); });
}

StructAnswer GetAddressCaps(TapiHost& host, DWORD deviceId, DWORD addressId, DWORD tspiVersion,
                            DWORD totalSize) {
    const auto call = host.Exports().lineGetAddressCaps;
    if (call == nullptr) return {LINEERR_OPERATIONUNAVAIL, {}};
    return Ask(totalSize, [&](BYTE* bytes) {
        return call(deviceId, addressId, tspiVersion, 0, reinterpret_cast<LINEADDRESSCAPS*>(bytes));
    });
}

StructAnswer GetAddressStatus(TapiHost& host, HDRVLINE line, DWORD addressId, DWORD totalSize) {
    const auto call = host.Exports().lineGetAddressStatus;
    if (call == nullptr) return {LINEERR_OPERATIONUNAVAIL, {}};
    return Ask(totalSize, [&](BYTE* bytes) {
        return call(line, addressId, reinterpret_cast<LINEADDRESSSTATUS*>(bytes));
    });
}

StructAnswer GetID(TapiHost& host, HDRVLINE line, DWORD addressId, HDRVCALL callHandle,
                   DWORD select, std::u16string_view deviceClass, DWORD totalSize) {
    const auto call = host.Exports().lineGetID;
    if (call == nullptr) return {LINEERR_OPERATIONUNAVAIL, {}};
    // Copied so the provider gets a null-terminated name, which the view may lack. The lambda
    // captures by reference, and that holds for the whole of Ask.
    const std::u16string name(deviceClass);
    return Ask(totalSize, [&](BYTE* bytes) {
        return call(line, addressId, callHandle, select, reinterpret_cast<VARSTRING*>(bytes),
                    name.c_str(), nullptr);
    });
}

DWORD GetNumAddressIDs(TapiHost& host, HDRVLINE line) {
    const auto call = host.Exports().lineGetNumAddressIDs;
    DWORD count = 0;
    // A refused count reads as 0, so a caller cannot tell a refusal from a line with no addresses.
    if (call == nullptr || call(line, &count) != 0) return 0;
    return count;
}

LineOpened OpenLine(TapiHost& host, DWORD deviceId, HTAPILINE htLine, DWORD tspiVersion) {
    const auto call = host.Exports().lineOpen;
    if (call == nullptr) return {LINEERR_OPERATIONUNAVAIL, nullptr};
    LineOpened opened;
    // The handle stays null unless the provider writes it.
    opened.result =
        call(deviceId, htLine, &opened.handle, tspiVersion, CallbackRouter::LineEventCallback());
    return opened;
}

LONG CloseLine(TapiHost& host, HDRVLINE line) {
    const auto call = host.Exports().lineClose;
    return call != nullptr ? call(line) : LINEERR_OPERATIONUNAVAIL;
}

}  // namespace tapi
