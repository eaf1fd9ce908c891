// A line with the one address the provider's own line makes, for the address tests.
#pragma once

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "tapi/TapiLineConstants.h"

namespace vxtest {

// The settings the provider's line gives its one address: both directions, interactive voice.
inline AddressSettings ProviderAddressSettings() {
    AddressSettings settings;
    settings.dialableNumber = u"201";
    settings.name = u"Reception";
    settings.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
    settings.bearerModes = LINEBEARERMODE_VOICE;
    settings.maxActiveCalls = 1;
    settings.addressTypes = 1;  // LINEADDRESSTYPE_PHONENUMBER
    return settings;
}

// One address with the provider's settings. Made by the device by class name and held by the
// framework's references, like any line.
class AddressTestLine : public CTSPILineConnection {
public:
    static constexpr const char* kClassName = "AddressTestLine";
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        CreateAddress(ProviderAddressSettings());
    }
    // lineForward completes with success as soon as it starts; nothing else runs.
    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

private:
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kForward, nullptr},
        {kEndOfRequestMap, nullptr},
    };
};

inline const TDynamicCreate::TFactory<AddressTestLine> addressTestLineFactory(
    AddressTestLine::kClassName);

}  // namespace vxtest
