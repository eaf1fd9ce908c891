// What every TSPI export shares: no exception leaves it, and handles and ids are checked
// against the live framework objects before anything is called.
#pragma once

#include <new>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"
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
