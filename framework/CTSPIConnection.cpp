#include "framework/CTSPIConnection.h"

#include "framework/CServiceProvider.h"
#include "framework/LiveObjectTable.h"
#include "tapi/Tapi.h"

CTSPIConnection::CTSPIConnection(Kind kind) : kind_(kind) {}

CTSPIConnection::~CTSPIConnection() {
    LiveObjectTable::Instance().Remove(this);
    const DWORD deviceId = GetDeviceID();
    if (deviceId == kNoDeviceId) return;
    if (CServiceProvider* provider = GetSP()) provider->UnregisterConnection(deviceId, this);
}

void CTSPIConnection::Init(CTSPIDevice* device, DWORD deviceId) {
    device_ = device;
    SetDeviceID(deviceId);
    LiveObjectTable::Instance().Add(this);
}

void CTSPIConnection::SetDeviceID(DWORD deviceId) {
    const DWORD previous = deviceId_.exchange(deviceId, std::memory_order_acq_rel);
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return;
    if (previous != kNoDeviceId) provider->UnregisterConnection(previous, this);
    provider->RegisterConnection(deviceId, this);
}

DWORD CTSPIConnection::GetPermanentDeviceID() const { return 0; }

DWORD CTSPIConnection::GetAddressCount() const { return 0; }

LONG CTSPIConnection::NegotiateTSPIVersion(DWORD low, DWORD high, DWORD* version) {
    if (version == nullptr) return LINEERR_INVALPARAM;
    DWORD agreed = TAPI_CURRENT_VERSION;
    if (low > high || agreed < low) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (high < agreed) {
        if (high < TAPI_VERSION1_0) return LINEERR_INCOMPATIBLEAPIVERSION;
        agreed = high;
    }
    *version = agreed;
    negotiatedVersion_.store(agreed);
    return 0;
}

LONG CTSPIConnection::GetID(std::u16string_view deviceClass, VARSTRING* deviceId,
                            HANDLE targetProcess) {
    const LONG notFound = IsLine() ? LINEERR_INVALDEVICECLASS : PHONEERR_INVALDEVICECLASS;
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return notFound;
    return provider->CopyDeviceClass(deviceClasses_, deviceClass, deviceId, targetProcess,
                                     notFound);
}
