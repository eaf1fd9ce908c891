#include "framework/ExportSupport.h"

#include "framework/CServiceProvider.h"
#include "framework/LiveObjectTable.h"

RefPtr<CTSPIConnection> CheckLineHandle(HDRVLINE handle) {
    RefPtr<CTSPIConnection> line = LiveObjectTable::Instance().FindLine(handle);
    if (!line || line->IsDeleted()) return {};
    return line;
}

RefPtr<CTSPICallAppearance> CheckCallHandle(HDRVCALL handle) {
    RefPtr<CTSPICallAppearance> call = LiveObjectTable::Instance().FindCall(handle);
    if (!call || call->IsDeleted()) return {};
    return call;
}

RefPtr<CTSPIConnection> CheckLineDeviceId(DWORD deviceId, DeviceIdCheck check) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return {};
    RefPtr<CTSPIConnection> line =
        LiveObjectTable::Instance().FindConnection(provider->GetLineByDeviceID(deviceId));
    // The id is checked again on the object found: its address may have been reused.
    if (!line || !line->IsLine() || line->GetDeviceID() != deviceId) return {};
    if (check == DeviceIdCheck::kFull && line->IsDeleted()) return {};
    return line;
}

RefPtr<CTSPIConnection> CheckPhoneDeviceId(DWORD deviceId) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return {};
    RefPtr<CTSPIConnection> phone =
        LiveObjectTable::Instance().FindConnection(provider->GetPhoneByDeviceID(deviceId));
    if (!phone || phone->IsLine() || phone->GetDeviceID() != deviceId || phone->IsDeleted()) {
        return {};
    }
    return phone;
}
