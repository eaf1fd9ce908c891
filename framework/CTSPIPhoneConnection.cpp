#include "framework/CTSPIPhoneConnection.h"

#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"

namespace {
const TDynamicCreate::TFactory<CTSPIPhoneConnection> phoneFactory("CTSPIPhoneConnection");
}  // namespace

CTSPIPhoneConnection::CTSPIPhoneConnection() : CTSPIConnection(Kind::kPhone) {}

CTSPIPhoneConnection::~CTSPIPhoneConnection() { SetPermanentPhoneID(0); }

void CTSPIPhoneConnection::InitPhone(CTSPIDevice* device, DWORD deviceId, DWORD phoneIndex) {
    Init(device, deviceId);
    SetPermanentPhoneID(((phoneIndex + 1) << 16) | (device->GetProviderID() & 0xFFFFu));
}

void CTSPIPhoneConnection::SetPermanentPhoneID(DWORD permanentId) {
    const DWORD previous = permanentId_.exchange(permanentId);
    if (previous == 0 && permanentId == 0) return;  // the device already let go of the entry
    if (CTSPIDevice* device = GetDeviceInfo()) {
        device->MapPermanentPhoneID(previous, permanentId, this);
    }
}
