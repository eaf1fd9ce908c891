// LINECALLPARAMS from the application through TSPI_lineMakeCall and the line's call-parameter
// check, on a started provider whose line has one address: any offsets, sizes and texts are
// refused or used without reading past the block, and a refused call leaves a null handle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/ExportSupport.h"
#include "framework/LiveObjectTable.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tests/fuzz/TapiStructureFuzzInput.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

constexpr DWORD kProviderId = 3;
constexpr DWORD kLineBase = 40;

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
const TDynamicCreate::TFactory<FuzzLine> fuzzLineFactory("FuzzLine");

class FuzzProvider : public CServiceProvider {
public:
    FuzzProvider() : CServiceProvider(u"FuzzProvider", u"vxtapiui.dll") {
        SetLineClassName("FuzzLine");
        std::bitset<kTspiFunctionCount> mask;
        mask.set(tspi_function::kLineMakeCall);
        mask.set(tspi_function::kLineAnswer);
        SetExportedFunctionMask(mask);
    }
    ~FuzzProvider() override { Shutdown(); }
};

void WriteProfile(const std::u16string& path, std::u16string_view name, DWORD value) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Create(path, key) != ERROR_SUCCESS) std::abort();
    if (key.SetDword(name, value) != ERROR_SUCCESS) std::abort();
}

void Completion(DRV_REQUESTID, LONG) {}
void LineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// The provider, started once for the whole run.
struct Started {
    vxtest::ScopedMachineRoot root;
    FuzzProvider provider;
    HDRVLINE line = nullptr;
    CTSPILineConnection* lineObject = nullptr;

    Started() {
        // A fixed trace level: the registry is not read for every trace line.
        SetTraceLevel(0);
        const std::u16string base =
            u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\FuzzProvider";
        WriteProfile(base, u"UseTspUI", 1);
        WriteProfile(base + u"\\Device3", u"LineCount", 1);
        WriteProfile(base + u"\\Device3", u"PhoneCount", 0);
        DWORD lines = 0;
        DWORD phones = 0;
        DWORD options = 0;
        if (TSPI_providerEnumDevices(kProviderId, &lines, &phones, nullptr, nullptr, nullptr) != 0 ||
            TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, kLineBase, 0, lines, phones,
                              &Completion, &options) != 0 ||
            TSPI_lineOpen(kLineBase, reinterpret_cast<HTAPILINE>(0x10), &line,
                          TAPI_CURRENT_VERSION, &LineEvent) != 0) {
            std::abort();
        }
        lineObject = provider.FindDevice(kProviderId)->GetLineByIndex(0);
    }
};

Started& Provider() {
    static Started* started = new Started();  // lives for the whole run
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    Started& started = Provider();
    const std::vector<std::uint8_t> bytes = vxfuzz::StructureBytes(data, size);
    const auto* params = reinterpret_cast<const LINECALLPARAMS*>(bytes.data());
    started.lineObject->CheckCallParams(params);

    HDRVCALL call = reinterpret_cast<HDRVCALL>(0x1);
    const LONG result = TSPI_lineMakeCall(7, started.line, reinterpret_cast<HTAPICALL>(0x20),
                                          &call, u"200", 0, params);
    if (result != 7) {
        if (call != nullptr) std::abort();
        return 0;
    }
    RefPtr<CTSPICallAppearance> made = CheckCallHandle(call);
    if (!made) std::abort();
    made->SetCallState(LINECALLSTATE_IDLE);
    if (TSPI_lineCloseCall(call) != 0) std::abort();
    return 0;
}
