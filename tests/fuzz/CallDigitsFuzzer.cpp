// Digits on a call of a started provider: a gathering into a buffer of any size with any
// termination digits, modes and time-outs, fed any digits and any passage of time, and digits
// to generate. The call never writes past TAPI's buffer (it is a heap block of exactly its
// size), tells TAPI of at most one end of the gathering, and keeps nothing after it ended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/StartedCallProvider.h"

namespace {

// Reads the input front to back; past its end every read gives 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    DWORD Word() {
        DWORD value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
        return value;
    }
    bool Empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vxfuzz::StartedCallProvider& started = vxfuzz::Started();
    started.line->ChangeLineDevCaps([](LINEDEVCAPS& caps) {
        caps.dwMonitorDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
        caps.dwGenerateDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
    });
    Input input(data, size);
    const DWORD modes = input.Byte() & 0x7;
    const DWORD digitCount = input.Byte() & 0x1F;
    const DWORD firstTimeout = input.Word();
    const DWORD interTimeout = input.Word();
    std::u16string termination;
    for (std::uint8_t length = input.Byte() & 0x7; length > 0; --length) {
        termination.push_back(static_cast<char16_t>(input.Byte()));
    }
    RefPtr<CTSPICallAppearance> call = started.NewCall();
    std::vector<char16_t>* buffer = new std::vector<char16_t>(digitCount);
    vxfuzz::gatheringEnds = 0;
    const LONG result =
        call->GatherDigits(1, modes, buffer->empty() ? nullptr : buffer->data(), digitCount,
                           termination.c_str(), firstTimeout, interTimeout);
    if (result == 0 && call->IsGatheringDigits() == buffer->empty()) std::abort();
    while (!input.Empty()) {
        const std::uint8_t step = input.Byte();
        if ((step & 0x80) != 0) {
            started.clock.AdvanceMs(static_cast<DWORD>(step & 0x7F) * 100);
            started.provider.GetLibraryTimer().RunPass();
        } else {
            call->OnDigitDetected(static_cast<char16_t>(input.Byte()), 1u << (step & 0x3));
        }
    }
    std::u16string digits;
    for (const char16_t digit : *buffer) digits.push_back(digit != 0 ? digit : u'1');
    call->GenerateDigits(2, modes, digits.c_str(), input.Word());
    call->CompleteDigitGather(LINEGATHERTERM_CANCEL);
    if (vxfuzz::gatheringEnds > (result == 0 ? 1u : 0u) || call->IsGatheringDigits()) std::abort();
    // TAPI's buffer may go once TAPI heard of the end.
    delete buffer;
    started.Finish(std::move(call));
    return 0;
}
