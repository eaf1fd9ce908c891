/*
 * Checks the handles and device ids that exports receive against live framework objects, each
 * found object returned with a reference the caller holds, and turns a line's and address's
 * capability flags into the dial checks of the provider's parser.
 */
#include "framework/ExportSupport.h"

#include "framework/CServiceProvider.h"
#include "framework/LiveObjectTable.h"

RefPtr<CTSPIConnection> CheckLineHandle(HDRVLINE handle) {
    return LiveObjectTable::Instance().FindLine(handle, LiveObjectTable::Lookup::kRefuseRemoved);
}

RefPtr<CTSPICallAppearance> CheckCallHandle(HDRVCALL handle) {
    return LiveObjectTable::Instance().FindCall(handle, LiveObjectTable::Lookup::kRefuseRemoved);
}

LONG ReadDialableText(CTSPILineConnection& line, CTSPIAddressInfo& address, const WCHAR* text,
                      DialAddressList& addresses) {
    // An absent or empty text means no address: success, with `addresses` left as the caller
    // passed it.
    if (text == nullptr || *text == u'\0') return 0;
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return LINEERR_OPERATIONFAILED;
    // Both flags are present, so every line and address modifier check applies.
    const DialCapabilities caps{line.GetLineDevCaps().dwDevCapFlags,
                                address.GetAddressCaps().dwAddrCapFlags};
    return provider->CheckDialableNumber(caps, text, addresses);
}

bool CheckAddressId(const CTSPIConnection& line, DWORD addressId) {
    return addressId < line.GetAddressCount();
}

RefPtr<CTSPIConnection> CheckLineDeviceId(DWORD deviceId, DeviceIdCheck check) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return {};
    RefPtr<CTSPIConnection> line = provider->FindLine(deviceId);
    if (!line) return {};
    // kLookupOnly still hands back a line marked removed.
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
