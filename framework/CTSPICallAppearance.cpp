#include "framework/CTSPICallAppearance.h"

#include "framework/CServiceProvider.h"
#include "framework/DynamicCreate.h"
#include "framework/LiveObjectTable.h"
#include "tapi/Tapi.h"

namespace {
const TDynamicCreate::TFactory<CTSPICallAppearance> callFactory("CTSPICallAppearance");
}  // namespace

CTSPICallAppearance::CTSPICallAppearance() = default;

CTSPICallAppearance::~CTSPICallAppearance() { LiveObjectTable::Instance().Remove(this); }

void CTSPICallAppearance::FinalRelease() {
    LiveObjectTable::Instance().Remove(this);
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) {
        delete this;
        return;
    }
    provider->MarkCallDeleted(this);
}

void CTSPICallAppearance::Init(DWORD callId) {
    callId_.store(callId, std::memory_order_release);
    LiveObjectTable::Instance().Add(this);
}

bool CTSPICallAppearance::OnInternalTimer() { return true; }

void CTSPICallAppearance::OnRequestComplete(CTSPIRequest* /*request*/, LONG /*result*/) {}

LONG CTSPICallAppearance::GetID(std::u16string_view deviceClass, VARSTRING* deviceId,
                                HANDLE targetProcess) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return LINEERR_OPERATIONFAILED;
    return provider->CopyDeviceClass(deviceClasses_, deviceClass, deviceId, targetProcess,
                                     LINEERR_INVALDEVICECLASS);
}
