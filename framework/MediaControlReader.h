// Reading and checking the media-control lists of lineSetMediaControl.
#pragma once

#include "framework/MediaControlInfo.h"
#include "framework/RefPtr.h"
#include "platform/Types.h"
#include "tapi/TapiStructs.h"

// The four lists as TAPI passes them: each an array and its number of entries.
struct MediaControlLists {
    const LINEMEDIACONTROLDIGIT* digits = nullptr;
    DWORD digitCount = 0;
    const LINEMEDIACONTROLMEDIA* media = nullptr;
    DWORD mediaCount = 0;
    const LINEMEDIACONTROLTONE* tones = nullptr;
    DWORD toneCount = 0;
    const LINEMEDIACONTROLCALLSTATE* callStates = nullptr;
    DWORD callStateCount = 0;
};

// The most entries of each list a line takes (its LINEDEVCAPS dwMedCtl...MaxListSize).
struct MediaControlLimits {
    DWORD digits = 0;
    DWORD media = 0;
    DWORD tones = 0;
    DWORD callStates = 0;

    static MediaControlLimits Of(const LINEDEVCAPS& caps);
};

// Copies the lists into a new record (one reference, the caller's). Before anything is read, a
// list with more entries than its limit, or with entries but no array, is refused with that
// list's error, in the order digits (LINEERR_INVALDIGITLIST), media (LINEERR_INVALMEDIALIST),
// tones (LINEERR_INVALTONELIST), call states (LINEERR_INVALCALLSTATELIST); nothing is read
// past an array's count. 0 with the record, or the error with `record` left empty.
[[nodiscard]] LONG ReadMediaControl(const MediaControlLists& lists,
                                    const MediaControlLimits& limits,
                                    RefPtr<MediaControlInfo>& record);

// The line's check of a record against its capabilities, in the same order: list lengths, each
// digit entry's modes (within dwMonitorDigitModes) and digit ("0" to "9", and "ABCD*#" with
// LINEDIGITMODE_DTMF or LINEDIGITMODE_DTMFEND), each media entry's modes (within
// dwMediaModes), each tone entry's number of non-zero frequencies (at most
// dwMonitorToneMaxNumFreq). 0 or the list's error.
[[nodiscard]] LONG CheckMediaControl(const MediaControlInfo& record, const LINEDEVCAPS& caps);
