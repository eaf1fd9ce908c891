// Blocks from the other side of a dialog and device-specific blocks from TAPI, on a started
// provider whose line has an open dialog instance: any object type, id, size and bytes through
// TSPI_providerGenericDialogData, and any block through TSPI_lineDevSpecific, are answered with
// a result code without reading past the block (each in a heap buffer of exactly its size).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "tapi/Tspi.h"
#include "tests/fuzz/StartedFuzzProvider.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

constexpr DWORD kProviderId = 4;
constexpr DWORD kLineBase = 50;

// TAPI's side of LINE_CREATEDIALOGINSTANCE: a handle for every instance.
void LineCreate(HTAPILINE, HTAPICALL, DWORD message, DWORD_PTR param1, DWORD_PTR, DWORD_PTR) {
    if (message != LINE_CREATEDIALOGINSTANCE || param1 == 0) return;
    reinterpret_cast<TUISPICREATEDIALOGINSTANCEPARAMS*>(param1)->htDlgInst =
        reinterpret_cast<HTAPIDIALOGINSTANCE>(0x4411);
}

// The provider, started once for the whole run, with one dialog instance open.
struct Started {
    vxtest::ScopedMachineRoot root;
    fuzz::FuzzProvider provider{u"DialogFuzzProvider", "FuzzLine",
                                {tspi_function::kLineDevSpecific}};
    HDRVLINE line = nullptr;
    HDRVDIALOGINSTANCE instance = nullptr;

    Started() {
        line = fuzz::StartOneLineProvider(u"DialogFuzzProvider", kProviderId, kLineBase,
                                          &LineCreate);
        instance = provider.FindDevice(kProviderId)->GetLineByIndex(0)->CreateDialogInstance(
            1, nullptr, 0);
        if (instance == nullptr) std::abort();
    }
};

Started& Provider() {
    static Started* started = new Started();  // lives for the whole run
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Started& started = Provider();
    const std::uint8_t objectType = data[0] % 6;  // 1 to 4 are TAPI's, the rest unknown
    DWORD_PTR objectId = 0;
    switch (data[1] % 4) {
        case 0: objectId = kLineBase; break;
        case 1: objectId = kProviderId; break;
        case 2: objectId = reinterpret_cast<DWORD_PTR>(started.instance); break;
        default: objectId = reinterpret_cast<DWORD_PTR>(started.line); break;
    }
    // The block: the rest of the input, in a buffer of exactly its size.
    std::vector<std::uint8_t> block(data + 2, data + size);
    void* params = block.empty() ? nullptr : block.data();
    const auto blockSize = static_cast<DWORD>(block.size());
    TSPI_providerGenericDialogData(objectId, objectType, params, blockSize);
    std::vector<std::uint8_t> devSpecific(data + 2, data + size);
    const LONG result = TSPI_lineDevSpecific(9, started.line, 0, nullptr,
                                             devSpecific.empty() ? nullptr : devSpecific.data(),
                                             static_cast<DWORD>(devSpecific.size()));
    if (result != LINEERR_OPERATIONFAILED) std::abort();
    return 0;
}
