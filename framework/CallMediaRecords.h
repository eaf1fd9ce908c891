// What a call keeps of its media work: monitored tone lists, timed events and a pending digit
// gathering. Plain values, guarded by the owning call's lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "tapi/TapiStructs.h"

// One lineMonitorTones list: its id and its tones, in TAPI's order.
struct MonitoredToneList {
    DWORD toneListId = 0;
    std::vector<LINEMONITORTONE> tones;
};

// Work a call does when a tick is reached (CTSPICallAppearance::OnTimer).
struct TimedEvent {
    enum Type : LONG {
        kMediaControl = 1,      // value1: the media-control action; value2: its media modes
        kMediaControlAlso = 2,  // performed as kMediaControl
        kToneDetected = 3,      // value1: the tone list id; value2: the tone's app-specific value
    };
    LONG type = kMediaControl;
    DWORD dueTick = 0;
    DWORD value1 = 0;
    DWORD value2 = 0;
};

// One pending lineGatherDigits. The buffer is TAPI's, of the size TAPI gave: the call writes
// the digits it gathers into it, never past its end, and forgets it once TAPI has been told
// that the gathering ended (LINE_GATHERDIGITS).
struct GatherDigitsInfo {
    std::uint64_t serial = 0;  // tells this gathering from any later one of the call
    DWORD endToEndId = 0;
    DWORD digitModes = 0;
    DWORD digitsReceived = 0;
    DWORD firstDigitTimeout = 0;  // milliseconds; 0: none
    DWORD interDigitTimeout = 0;  // milliseconds; 0: none
    DWORD startTick = 0;          // of the gathering's start, then of the latest digit
    std::span<char16_t> buffer;
    std::u16string terminationDigits;
};
