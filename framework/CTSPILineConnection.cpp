#include "framework/CTSPILineConnection.h"

#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"

namespace {
const TDynamicCreate::TFactory<CTSPILineConnection> lineFactory("CTSPILineConnection");
}  // namespace

CTSPILineConnection::CTSPILineConnection() : CTSPIConnection(Kind::kLine) {}

CTSPILineConnection::~CTSPILineConnection() { SetPermanentLineID(0); }

void CTSPILineConnection::InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) {
    Init(device, deviceId);
    SetPermanentLineID(((lineIndex + 1) << 16) | (device->GetProviderID() & 0xFFFFu));
    AddDeviceClass(u"tapi/line", deviceId);
    AddDeviceClass(u"tapi/providerid", device->GetProviderID());
}

void CTSPILineConnection::SetPermanentLineID(DWORD permanentId) {
    const DWORD previous = permanentId_.exchange(permanentId);
    if (previous == 0 && permanentId == 0) return;  // the device already let go of the entry
    if (CTSPIDevice* device = GetDeviceInfo()) {
        device->MapPermanentLineID(previous, permanentId, this);
    }
}

void CTSPILineConnection::SetDeviceStatusFlags(DWORD flags) {
    devStatusFlags_.store(flags);
    RecalcLineFeatures(true);
}

void CTSPILineConnection::RecalcLineFeatures(bool /*recalcAddresses*/) {}

std::size_t CTSPILineConnection::GetTerminalCount() const { return 0; }

bool CTSPILineConnection::AddDefaultDeviceClasses() { return false; }
