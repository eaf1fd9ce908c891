// Starting a provider once for a fuzz target's whole run, the way TAPI starts it.
#pragma once

#include <bitset>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"

namespace fuzz {

// A line with one address, "100", that places and takes voice calls, up to four at once; its
// class name is "FuzzLine".
class FuzzLine : public CTSPILineConnection {
public:
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        AddressSettings settings;
        settings.dialableNumber = u"100";
        settings.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
        settings.bearerModes = LINEBEARERMODE_VOICE;
        settings.maxActiveCalls = 4;
        CreateAddress(settings);
    }
};
inline const TDynamicCreate::TFactory<FuzzLine> fuzzLineFactory("FuzzLine");

// A provider whose lines are of `lineClass`, exporting the functions of `exported` (indexes of
// TspiFunctionTable); it shuts down before its own members go.
class FuzzProvider : public CServiceProvider {
public:
    FuzzProvider(std::u16string name, std::string lineClass,
                 std::initializer_list<std::size_t> exported)
        : CServiceProvider(std::move(name), u"vxtapiui.dll") {
        SetLineClassName(std::move(lineClass));
        std::bitset<kTspiFunctionCount> mask;
        for (const std::size_t function : exported) mask.set(function);
        SetExportedFunctionMask(mask);
    }
    ~FuzzProvider() override { Shutdown(); }
};

inline void IgnoreCompletion(DRV_REQUESTID, LONG) {}
inline void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Writes the telephony profile of provider `providerName` (one line, no phones for device
// `providerId`), enumerates (handing TAPI's line-create callback `lineCreate`), starts it with
// line ids from `lineBase` and opens the first line; aborts on any failure. The line's handle.
inline HDRVLINE StartOneLineProvider(std::u16string_view providerName, DWORD providerId,
                                     DWORD lineBase, LINEEVENT lineCreate = nullptr) {
    const auto write = [](const std::u16string& path, std::u16string_view name, DWORD value) {
        platform::RegistryKey key;
        if (platform::RegistryKey::Create(path, key) != ERROR_SUCCESS) std::abort();
        if (key.SetDword(name, value) != ERROR_SUCCESS) std::abort();
    };
    const std::u16string base =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\" + std::u16string(providerName);
    std::u16string device = base + u"\\Device";
    for (const char digit : std::to_string(providerId)) device += static_cast<char16_t>(digit);
    write(base, u"UseTspUI", 1);
    write(device, u"LineCount", 1);
    write(device, u"PhoneCount", 0);
    DWORD lines = 0;
    DWORD phones = 0;
    DWORD options = 0;
    HDRVLINE line = nullptr;
    if (TSPI_providerEnumDevices(providerId, &lines, &phones, nullptr, lineCreate, nullptr) != 0 ||
        TSPI_providerInit(TAPI_CURRENT_VERSION, providerId, lineBase, 0, lines, phones,
                          &IgnoreCompletion, &options) != 0 ||
        TSPI_lineOpen(lineBase, reinterpret_cast<HTAPILINE>(0x10), &line, TAPI_CURRENT_VERSION,
                      &IgnoreLineEvent) != 0) {
        std::abort();
    }
    return line;
}

}  // namespace fuzz
