// What every TSPI export shares: no exception leaves it, and handles and ids are checked
// against the live framework objects before anything is called.
#pragma once

#include <new>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"
#include "framework/CTSPILineConnection.h"
#include "framework/RefPtr.h"
#include "tapi/Tapi.h"

// Runs an export's body; an exception becomes a TAPI result instead of crossing into TAPI.
template <typename Body>
LONG GuardExport(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return LINEERR_NOMEM;
    } catch (...) {
        return LINEERR_OPERATIONFAILED;
    }
}

// The open line behind a driver line handle: a live line object not marked removed. Empty
// for null, forged, stale, removed and wrong-kind handles (LINEERR_INVALLINEHANDLE).
RefPtr<CTSPIConnection> CheckLineHandle(HDRVLINE handle);

// The call behind a driver call handle: a live call object not marked deleted. Empty
// otherwise (LINEERR_INVALCALLHANDLE).
RefPtr<CTSPICallAppearance> CheckCallHandle(HDRVCALL handle);

// Whether the address id names one of the line's addresses (LINEERR_INVALADDRESSID if not).
bool CheckAddressId(const CTSPIConnection& line, DWORD addressId);

enum class DeviceIdCheck {
    kFull,        // also refuses a line marked removed (capabilities and open)
    kLookupOnly,  // map lookup and kind only (agent functions)
};

// The line TAPI knows by that device id; empty when none (LINEERR_BADDEVICEID).
RefPtr<CTSPIConnection> CheckLineDeviceId(DWORD deviceId, DeviceIdCheck check);
// The phone TAPI knows by that device id, not marked removed; empty when none.
RefPtr<CTSPIConnection> CheckPhoneDeviceId(DWORD deviceId);

// A checked line connection that is a line device runs `body`; another kind of line
// connection offers no line operations.
template <typename Body>
LONG WithLine(const RefPtr<CTSPIConnection>& connection, LONG refused, Body&& body) {
    if (!connection) return refused;
    auto* line = dynamic_cast<CTSPILineConnection*>(connection.Get());
    if (line == nullptr) return LINEERR_OPERATIONUNAVAIL;
    return body(*line);
}

// A checked line connection's address `addressId` runs `body`; the line keeps the address
// alive while the caller holds the line's reference.
template <typename Body>
LONG WithAddress(const RefPtr<CTSPIConnection>& connection, LONG refused, DWORD addressId,
                 Body&& body) {
    if (!connection) return refused;
    if (!CheckAddressId(*connection, addressId)) return LINEERR_INVALADDRESSID;
    return WithLine(connection, refused, [&](CTSPILineConnection& line) -> LONG {
        CTSPIAddressInfo* address = line.GetAddress(addressId);
        if (address == nullptr) return LINEERR_OPERATIONUNAVAIL;
        return body(*address);
    });
}
