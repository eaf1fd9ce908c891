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

namespace {

// Reads the input front to back; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    DWORD Dword() {
        DWORD value = 0;
        const std::size_t n = std::min(sizeof(value), size_);
        std::memcpy(&value, data_, n);
        Skip(n);
        return value;
    }
    std::u16string Text() {
        const std::size_t length = std::min<std::size_t>(Dword() % 64, size_ / 2);
        std::u16string text(length, u'\0');
        std::memcpy(text.data(), data_, length * 2);
        Skip(length * 2);
        return text;
    }

private:
    void Skip(std::size_t n) {
        data_ += n;
        size_ -= n;
    }
    const std::uint8_t* data_;
    std::size_t size_;
};

// A buffer of exactly `total` bytes (at least the dwTotalSize word) announcing that size.
std::vector<BYTE> Structure(DWORD total) {
    std::vector<BYTE> bytes(std::max<DWORD>(total, sizeof(DWORD)), 0);
    std::memcpy(bytes.data(), &total, sizeof(total));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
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
