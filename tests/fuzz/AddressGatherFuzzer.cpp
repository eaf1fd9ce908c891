// LINEADDRESSCAPS and LINEADDRESSSTATUS gathered into an application's structure of any
// dwTotalSize, for any version, with completion messages and call treatments of any length and
// any entry size: nothing is written past dwTotalSize.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/CTSPIAddressInfo.h"
#include "framework/RefPtr.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// A buffer of exactly `total` bytes (at least the dwTotalSize word) announcing that size.
std::vector<BYTE> Structure(DWORD total) {
    std::vector<BYTE> bytes(std::max<DWORD>(total, sizeof(DWORD)), 0);
    std::memcpy(bytes.data(), &total, sizeof(total));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const DWORD version = input.Dword();
    const DWORD capsTotal = input.Dword() % 2048;
    const DWORD statusTotal = input.Dword() % 256;
    const DWORD entrySize = input.Dword();
    const auto address = RefPtr<CTSPIAddressInfo>::Adopt(new CTSPIAddressInfo());
    address->ChangeAddressCaps(
        [&](LINEADDRESSCAPS& caps) { caps.dwCompletionMsgTextEntrySize = entrySize % 512; });
    address->SetDialableNumber(input.Text());
    for (DWORD messages = input.Dword() % 4; messages > 0; --messages) {
        address->AddCompletionMessage(input.Text());
    }
    for (DWORD treatments = input.Dword() % 4; treatments > 0; --treatments) {
        const DWORD id = input.Dword();
        address->SetCallTreatment(id, input.Text());
    }

    std::vector<BYTE> caps = Structure(capsTotal);
    const LONG capsResult =
        address->GatherCapabilities(version, 0, reinterpret_cast<LINEADDRESSCAPS*>(caps.data()));
    if (capsResult == 0) {
        LINEADDRESSCAPS answer;
        std::memcpy(&answer, caps.data(), std::min(sizeof(answer), caps.size()));
        if (answer.dwUsedSize > capsTotal) std::abort();
    }
    std::vector<BYTE> status = Structure(statusTotal);
    address->GatherStatus(reinterpret_cast<LINEADDRESSSTATUS*>(status.data()));
    return 0;
}
