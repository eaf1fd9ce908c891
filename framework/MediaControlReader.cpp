/*
 * Checks TAPI's media-control lists in two stages. ReadMediaControl checks only each list's length
 * against limits (taken from LINEDEVCAPS by MediaControlLimits::Of) and that an array is present.
 * It then copies the lists into a new MediaControlInfo. CheckMediaControl later tests a stored
 * record's entries against a device's LINEDEVCAPS.
 */
#include "framework/MediaControlReader.h"

#include <span>
#include <string_view>

#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

namespace {

// A list TAPI passed: refused when longer than `limit` or without an array for its entries.
template <typename Entry>
bool ListFits(const Entry* array, DWORD count, DWORD limit) {
    // A count of 0 passes even with a null array; with a limit of 5, a count of 6 is refused.
    return count <= limit && (count == 0 || array != nullptr);
}

template <typename Entry>
std::span<const Entry> ListOf(const Entry* array, DWORD count) {
    // A count of 0 gives an empty span without touching the array, which may be null.
    return count == 0 ? std::span<const Entry>() : std::span<const Entry>(array, count);
}

// Every mode bit must be one the device monitors, and only the low byte of dwDigit is compared.
// DTMF is tested first, so an entry with both DTMF and pulse bits is judged by the tone set: 'A'
// passes with DTMF but fails with pulse only.
bool IsValidDigit(const LINEMEDIACONTROLDIGIT& entry, DWORD monitorDigitModes) {
    const DWORD modes = entry.dwDigitModes;
    if ((modes & ~monitorDigitModes) != 0) return false;
    const auto digit = static_cast<char16_t>(entry.dwDigit & 0xFF);
    constexpr std::u16string_view kPulseDigits = u"0123456789";
    constexpr std::u16string_view kToneDigits = u"0123456789ABCD*#";
    if ((modes & (LINEDIGITMODE_DTMF | LINEDIGITMODE_DTMFEND)) != 0) {
        return kToneDigits.find(digit) != std::u16string_view::npos;
    }
    if ((modes & LINEDIGITMODE_PULSE) != 0) {
        return kPulseDigits.find(digit) != std::u16string_view::npos;
    }
    // An entry with no digit mode bits is refused.
    return false;
}

// Counts the nonzero frequencies: 350, 440 and 0 give 2.
DWORD FrequencyCount(const LINEMEDIACONTROLTONE& tone) {
    return (tone.dwFrequency1 != 0 ? 1 : 0) + (tone.dwFrequency2 != 0 ? 1 : 0) +
           (tone.dwFrequency3 != 0 ? 1 : 0);
}

}  // namespace

MediaControlLimits MediaControlLimits::Of(const LINEDEVCAPS& caps) {
    return {caps.dwMedCtlDigitMaxListSize, caps.dwMedCtlMediaMaxListSize,
            caps.dwMedCtlToneMaxListSize, caps.dwMedCtlCallStateMaxListSize};
}

LONG ReadMediaControl(const MediaControlLists& lists, const MediaControlLimits& limits,
                      RefPtr<MediaControlInfo>& record) {
    // The record is cleared first, so every error return leaves it empty.
    record.Reset();
    // The lists are checked in a fixed order, so when several are bad the digit error is the one
    // returned.
    if (!ListFits(lists.digits, lists.digitCount, limits.digits)) return LINEERR_INVALDIGITLIST;
    if (!ListFits(lists.media, lists.mediaCount, limits.media)) return LINEERR_INVALMEDIALIST;
    if (!ListFits(lists.tones, lists.toneCount, limits.tones)) return LINEERR_INVALTONELIST;
    if (!ListFits(lists.callStates, lists.callStateCount, limits.callStates)) {
        return LINEERR_INVALCALLSTATELIST;
    }
    record = MediaControlInfo::Make(ListOf(lists.digits, lists.digitCount),
                                    ListOf(lists.media, lists.mediaCount),
                                    ListOf(lists.tones, lists.toneCount),
                                    ListOf(lists.callStates, lists.callStateCount));
    return 0;
}

LONG CheckMediaControl(const MediaControlInfo& record, const LINEDEVCAPS& caps) {
    // The limits are checked again against the caps passed here.
    if (record.digits.size() > caps.dwMedCtlDigitMaxListSize) return LINEERR_INVALDIGITLIST;
    for (const LINEMEDIACONTROLDIGIT& entry : record.digits) {
        if (!IsValidDigit(entry, caps.dwMonitorDigitModes)) return LINEERR_INVALDIGITLIST;
    }
    if (record.media.size() > caps.dwMedCtlMediaMaxListSize) return LINEERR_INVALMEDIALIST;
    for (const LINEMEDIACONTROLMEDIA& entry : record.media) {
        // Every media mode bit must be one the device supports.
        if ((entry.dwMediaModes & ~caps.dwMediaModes) != 0) return LINEERR_INVALMEDIALIST;
    }
    if (record.tones.size() > caps.dwMedCtlToneMaxListSize) return LINEERR_INVALTONELIST;
    for (const LINEMEDIACONTROLTONE& entry : record.tones) {
        if (FrequencyCount(entry) > caps.dwMonitorToneMaxNumFreq) return LINEERR_INVALTONELIST;
    }
    // Call-state entries are checked only by list size.
    if (record.callStates.size() > caps.dwMedCtlCallStateMaxListSize) {
        return LINEERR_INVALCALLSTATELIST;
    }
    return 0;
}
