// The call's terminal modes, its media-control record and the actions the record's call-state
// entries ask for, and the call's step of lineDevSpecific.
#include <vector>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ObjectLockGuard.h"
#include "framework/TerminalModes.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

void CTSPICallAppearance::SetTerminalModes(std::size_t terminal, DWORD modes, bool on) {
    {
        const ObjectLockGuard guard(this);
        ChangeTerminalModes(terminalModes_, terminal, modes, on);
    }
    OnCallInfoChange(LINECALLINFOSTATE_TERMINAL);
}

void CTSPICallAppearance::OnTerminalCountChange(bool added, std::size_t terminal, DWORD modes) {
    {
        const ObjectLockGuard guard(this);
        ChangeTerminalCount(terminalModes_, added, terminal, modes);
    }
    OnCallInfoChange(LINECALLINFOSTATE_TERMINAL);
}

void CTSPICallAppearance::SetMediaControlInfo(MediaControlInfo* record) {
    RefPtr<MediaControlInfo> previous;  // released after the call's lock
    const ObjectLockGuard guard(this);
    if (mediaControl_.Get() == record) return;
    previous = std::exchange(mediaControl_, RefPtr<MediaControlInfo>::Share(record));
}

RefPtr<MediaControlInfo> CTSPICallAppearance::GetMediaControlInfo() {
    const ObjectLockGuard guard(this);
    return RefPtr<MediaControlInfo>::Share(mediaControl_.Get());
}

void CTSPICallAppearance::OnMediaControl(DWORD action) {
    if (line_ != nullptr) line_->OnMediaControl(this, action);
}

void CTSPICallAppearance::RunCallStateMediaControl(DWORD state) {
    std::vector<DWORD> actions;
    {
        // Only tried: this runs inside feature recalculations on any thread.
        ObjectLockGuard guard(this, ObjectLockGuard::LockMode::kReferenceOnly);
        if (!guard.Lock(0)) return;
        if (!mediaControl_ || state == callStatus_.dwCallState) return;
        for (const LINEMEDIACONTROLCALLSTATE& entry : mediaControl_->callStates) {
            if ((entry.dwCallStates & state) == state) actions.push_back(entry.dwMediaControl);
        }
    }
    // The actions run after the call's lock is released (it is a leaf, docs/DESIGN.md).
    for (const DWORD action : actions) OnMediaControl(action);
}

LONG CTSPICallAppearance::DevSpecific(DRV_REQUESTID /*requestId*/, void* /*params*/,
                                      DWORD /*size*/) {
    return LINEERR_OPERATIONUNAVAIL;
}
