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
#include "tapi/Tspi.h"
#include "tests/fuzz/StartedFuzzProvider.h"
#include "tests/fuzz/TapiStructureFuzzInput.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

constexpr DWORD kProviderId = 3;
constexpr DWORD kLineBase = 40;

// The provider, started once for the whole run.
struct Started {
    vxtest::ScopedMachineRoot root;
    fuzz::FuzzProvider provider{u"FuzzProvider", "FuzzLine",
                                {tspi_function::kLineMakeCall, tspi_function::kLineAnswer}};
    HDRVLINE line = nullptr;
    CTSPILineConnection* lineObject = nullptr;

    Started() {
        // A fixed trace level: the registry is not read for every trace line.
        SetTraceLevel(0);
        line = fuzz::StartOneLineProvider(u"FuzzProvider", kProviderId, kLineBase);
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
    (void)started.lineObject->CheckCallParams(params);  // only whether the check survives

    HDRVCALL call = reinterpret_cast<HDRVCALL>(0x1);
    const LONG result = TSPI_lineMakeCall(7, started.line, reinterpret_cast<HTAPICALL>(0x20),
                                          &call, u"200", 0, params);
    if (result != 7) {
        if (call != nullptr) std::abort();
        return 0;
    }
    // The line runs no request type: the request fails as it starts and takes back the call it
    // made, so TAPI's handle is refused afterwards.
    if (call == nullptr || CheckCallHandle(call)) std::abort();
    if (TSPI_lineCloseCall(call) != LINEERR_INVALCALLHANDLE) std::abort();
    return 0;
}
