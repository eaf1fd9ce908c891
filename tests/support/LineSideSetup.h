// What the tests' lines of the framework's line side are made of: media control, monitored
// digits and tones, a settable message-waiting flag, terminal texts, addresses that forward,
// complete calls and hold, and one phone terminal.
#pragma once

#include <string>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPILineConnection.h"
#include "tapi/TapiLineConstants.h"

namespace vxtest {

struct LineSideSetup {
    DWORD addresses = 1;             // numbered "100", "101", ...
    DWORD maxActiveCalls = 1;        // per address, and for the line
    DWORD terminalTextEntrySize = 8;  // three characters and the NUL
    bool conferenceWithoutCall = false;
    DWORD terminalModes = LINETERMMODE_BUTTONS;  // of the one terminal, "Handset"
};

// Called from a line's InitLine, after the base's.
inline void SetUpLineSide(CTSPILineConnection& line, const LineSideSetup& setup) {
    line.ChangeLineDevCaps([&](LINEDEVCAPS& caps) {
        caps.dwMedCtlDigitMaxListSize = 2;
        caps.dwMedCtlMediaMaxListSize = 2;
        caps.dwMedCtlToneMaxListSize = 1;
        caps.dwMedCtlCallStateMaxListSize = 2;
        caps.dwMonitorDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
        caps.dwMonitorToneMaxNumFreq = 2;
        caps.dwSettableDevStatus = LINEDEVSTATUSFLAGS_MSGWAIT;
        caps.dwTerminalTextEntrySize = setup.terminalTextEntrySize;
        caps.dwMaxNumActiveCalls = setup.maxActiveCalls;
    });
    for (DWORD id = 0; id < setup.addresses; ++id) {
        AddressSettings settings;
        for (const char digit : std::to_string(100 + id)) {
            settings.dialableNumber += static_cast<char16_t>(digit);
        }
        settings.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
        settings.bearerModes = LINEBEARERMODE_VOICE;
        settings.maxActiveCalls = setup.maxActiveCalls;
        settings.maxOnHoldCalls = 1;
        settings.maxOnHoldPendingCalls = 1;
        settings.maxConferenceSize = 3;
        CTSPIAddressInfo* address = line.CreateAddress(settings);
        address->ChangeAddressCaps([&](LINEADDRESSCAPS& caps) {
            caps.dwForwardModes = LINEFORWARDMODE_UNCOND | LINEFORWARDMODE_BUSY;
            caps.dwMaxForwardEntries = 2;
            caps.dwMaxSpecificEntries = 1;
            caps.dwCallCompletionModes = LINECALLCOMPLMODE_CAMPON | LINECALLCOMPLMODE_CALLBACK;
            if (setup.conferenceWithoutCall) caps.dwAddrCapFlags |= LINEADDRCAPFLAGS_SETUPCONFNULL;
        });
    }
    line.AddTerminal(u"Handset", {LINETERMDEV_PHONE, 0xFF, LINETERMSHARING_PRIVATE},
                     setup.terminalModes);
}

}  // namespace vxtest
