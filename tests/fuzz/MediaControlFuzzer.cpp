// lineSetMediaControl's four lists with any counts, limits and entries: the reader refuses a
// list over its limit before reading it (each array holds no more entries than the limit),
// copies exactly the entries it was given otherwise, and the line's check answers every record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/MediaControlReader.h"
#include "tapi/TapiResults.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// An array of `count` entries, at most `limit` of them held: a reader that reads more than the
// limit before refusing reads past the array.
template <typename Entry>
std::vector<Entry> Entries(fuzz::Input& input, DWORD count, DWORD limit) {
    std::vector<Entry> entries(std::min(count, limit));
    for (Entry& entry : entries) {
        DWORD words[sizeof(Entry) / sizeof(DWORD)];
        for (DWORD& word : words) word = input.Dword();
        std::memcpy(&entry, words, sizeof entry);
    }
    return entries;
}

template <typename Entry>
const Entry* ArrayOf(const std::vector<Entry>& entries, DWORD count) {
    // TAPI passes no array for an empty list; a count beyond the entries held names them all.
    return count == 0 || entries.empty() ? nullptr : entries.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    LINEDEVCAPS caps{};
    caps.dwMedCtlDigitMaxListSize = input.Dword() % 16;
    caps.dwMedCtlMediaMaxListSize = input.Dword() % 16;
    caps.dwMedCtlToneMaxListSize = input.Dword() % 16;
    caps.dwMedCtlCallStateMaxListSize = input.Dword() % 16;
    caps.dwMonitorDigitModes = input.Dword();
    caps.dwMediaModes = input.Dword();
    caps.dwMonitorToneMaxNumFreq = input.Dword() % 4;
    const MediaControlLimits limits = MediaControlLimits::Of(caps);
    const DWORD counts[4] = {input.Dword(), input.Dword(), input.Dword(), input.Dword()};
    const auto digits = Entries<LINEMEDIACONTROLDIGIT>(input, counts[0], limits.digits);
    const auto media = Entries<LINEMEDIACONTROLMEDIA>(input, counts[1], limits.media);
    const auto tones = Entries<LINEMEDIACONTROLTONE>(input, counts[2], limits.tones);
    const auto states = Entries<LINEMEDIACONTROLCALLSTATE>(input, counts[3], limits.callStates);
    const MediaControlLists lists{ArrayOf(digits, counts[0]), counts[0],
                                  ArrayOf(media, counts[1]),  counts[1],
                                  ArrayOf(tones, counts[2]),  counts[2],
                                  ArrayOf(states, counts[3]), counts[3]};

    RefPtr<MediaControlInfo> record;
    const LONG result = ReadMediaControl(lists, limits, record);
    const bool fits = counts[0] <= limits.digits && counts[1] <= limits.media &&
                      counts[2] <= limits.tones && counts[3] <= limits.callStates &&
                      (counts[0] == 0 || !digits.empty()) && (counts[1] == 0 || !media.empty()) &&
                      (counts[2] == 0 || !tones.empty()) && (counts[3] == 0 || !states.empty());
    if ((result == 0) != fits || static_cast<bool>(record) != fits) std::abort();
    if (!record) return 0;
    if (record->digits.size() != counts[0] || record->callStates.size() != counts[3]) std::abort();
    const LONG checked = CheckMediaControl(*record, caps);
    if (checked != 0 && checked != LINEERR_INVALDIGITLIST && checked != LINEERR_INVALMEDIALIST &&
        checked != LINEERR_INVALTONELIST && checked != LINEERR_INVALCALLSTATELIST) {
        std::abort();
    }
    return 0;
}
