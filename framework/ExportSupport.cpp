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

bool CheckAddressId(const CTSPIConnection& line, DWORD addressId) {
    return addressId < line.GetAddressCount();
}

RefPtr<CTSPIConnection> CheckLineDeviceId(DWORD deviceId, DeviceIdCheck check) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return {};
    RefPtr<CTSPIConnection> line = provider->FindLine(deviceId);
    if (!line) return {};
    if (check == DeviceIdCheck::kFull && line->IsDeleted()) return {};
    return line;
}

RefPtr<CTSPIConnection> CheckPhoneDeviceId(DWORD deviceId) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return {};
    RefPtr<CTSPIConnection> phone = provider->FindPhone(deviceId);
    if (!phone || phone->IsDeleted()) return {};
    return phone;
}
