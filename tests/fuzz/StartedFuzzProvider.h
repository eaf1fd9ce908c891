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
#include "tapi/Tspi.h"
#include "tests/support/ProviderDataWriter.h"

namespace fuzz {

// The line class of the fuzz providers, "FuzzLine"; its address comes from the stored data that
// StartOneLineProvider writes.
class FuzzLine : public CTSPILineConnection {};
inline const TDynamicCreate::TFactory<FuzzLine> fuzzLineFactory("FuzzLine");

// A provider whose lines are of `lineClass`, exporting the functions of `exported` (indexes of
// TspiFunctionTable); it shuts down before its own members go.
class FuzzProvider : public CServiceProvider {
public:
    FuzzProvider(std::u16string name, std::string lineClass,
                 const std::bitset<kTspiFunctionCount>& exported)
        : CServiceProvider(std::move(name), u"vxtapiui.dll") {
        SetLineClassName(std::move(lineClass));
        SetExportedFunctionMask(exported);
    }
    FuzzProvider(std::u16string name, std::string lineClass,
                 std::initializer_list<std::size_t> exported)
        : FuzzProvider(std::move(name), std::move(lineClass), MaskOf(exported)) {}
    ~FuzzProvider() override { Shutdown(); }

private:
    static std::bitset<kTspiFunctionCount> MaskOf(std::initializer_list<std::size_t> exported) {
        std::bitset<kTspiFunctionCount> mask;
        for (const std::size_t function : exported) mask.set(function);
        return mask;
    }
};

inline void IgnoreCompletion(DRV_REQUESTID, LONG) {}
inline void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Stores the provider data of provider `providerName` (device `providerId` with one line, whose
// one address "100" places and takes voice calls, up to four at once), enumerates (handing
// TAPI's line-create callback `lineCreate`), starts it with line ids from `lineBase` and opens
// the first line with `lineEvent`; aborts on any failure. The line's handle.
inline HDRVLINE StartOneLineProvider(std::u16string_view providerName, DWORD providerId,
                                     DWORD lineBase, LINEEVENT lineCreate = nullptr,
                                     LINEEVENT lineEvent = &IgnoreLineEvent) {
    AddressSettings address;
    address.dialableNumber = u"100";
    address.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
    address.bearerModes = LINEBEARERMODE_VOICE;
    address.maxActiveCalls = 4;
    vxtest::StoredDevice device{.providerId = providerId};
    device.lines.push_back({.permanentId = providerId << 16 | 1, .name = u"Fuzz line",
                            .addresses = {address}});
    if (!vxtest::WriteProviderData(providerName, device)) std::abort();
    DWORD lines = 0;
    DWORD phones = 0;
    DWORD options = 0;
    HDRVLINE line = nullptr;
    if (TSPI_providerEnumDevices(providerId, &lines, &phones, nullptr, lineCreate, nullptr) != 0 ||
        TSPI_providerInit(TAPI_CURRENT_VERSION, providerId, lineBase, 0, lines, phones,
                          &IgnoreCompletion, &options) != 0 ||
        TSPI_lineOpen(lineBase, reinterpret_cast<HTAPILINE>(0x10), &line, TAPI_CURRENT_VERSION,
                      lineEvent) != 0) {
        std::abort();
    }
    return line;
}

}  // namespace fuzz
