// Tone lists from the application (lineMonitorTones, lineGenerateTone's custom tones) on a call
// of a started provider, with any count against any line limit: a list is copied only when its
// count is within the line's limits, never read past the entries TAPI passed, and what the call
// keeps is exactly what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/RequestPayloads.h"
#include "tests/fuzz/StartedCallProvider.h"

namespace {

template <typename Entry>
std::vector<Entry> Entries(const std::uint8_t* data, std::size_t size) {
    std::vector<Entry> entries(size / sizeof(Entry));
    if (!entries.empty()) std::memcpy(entries.data(), data, entries.size() * sizeof(Entry));
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    vxfuzz::StartedCallProvider& started = vxfuzz::Started();
    const bool generate = (data[0] & 1) != 0;
    const DWORD maxEntries = data[1] & 0x7;
    const DWORD maxFrequencies = data[2] & 0x3;
    const bool nullList = (data[4] & 1) != 0;
    started.line->ChangeLineDevCaps([&](LINEDEVCAPS& caps) {
        caps.dwMonitorToneMaxNumEntries = maxEntries;
        caps.dwMonitorToneMaxNumFreq = maxFrequencies;
        caps.dwGenerateToneMaxNumFreq = maxEntries;
        caps.dwGenerateToneModes = LINETONEMODE_CUSTOM;
    });
    RefPtr<CTSPICallAppearance> call = started.NewCall();
    if (generate) {
        // Exactly as many entries as the count says, in a buffer of their size.
        std::vector<LINEGENERATETONE> tones = Entries<LINEGENERATETONE>(data + 5, size - 5);
        const DWORD count = std::min<DWORD>(data[3], static_cast<DWORD>(tones.size()));
        tones.resize(count);
        const LONG result = call->GenerateTone(1, LINETONEMODE_CUSTOM, 100, count,
                                               nullList ? nullptr : tones.data());
        const bool acceptable = count == 0 || (count <= maxEntries && !nullList);
        if ((result == 0) != acceptable) std::abort();
        if (result == 0) {
            RefPtr<CTSPIRequest> queued =
                started.line->FindRequest(call.Get(), RequestType::kGenerateTone);
            // The framework's line runs no generation: it failed as it started.
            if (queued) std::abort();
        }
    } else {
        std::vector<LINEMONITORTONE> tones = Entries<LINEMONITORTONE>(data + 5, size - 5);
        const DWORD count = std::min<DWORD>(data[3], static_cast<DWORD>(tones.size()));
        tones.resize(count);
        const LONG result = call->MonitorTones(7, nullList ? nullptr : tones.data(), count);
        const std::vector<MonitoredToneList> kept = call->GetMonitoredTones();
        if (result == 0 && count != 0 && !nullList) {
            if (count > maxEntries || kept.size() != 1 || kept[0].tones.size() != count ||
                std::memcmp(kept[0].tones.data(), tones.data(), count * sizeof(LINEMONITORTONE)) !=
                    0) {
                std::abort();
            }
        } else if (!kept.empty()) {
            std::abort();
        }
    }
    started.Finish(std::move(call));
    return 0;
}
