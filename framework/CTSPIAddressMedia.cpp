// The address's terminal words and media-control record, each passed on to its calls, and its
// media-service-provider instances.
#include <algorithm>

#include "framework/CMSPDriver.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/LiveObjectTable.h"
#include "framework/TerminalModes.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

// Copies the call list under the address lock, each call with a reference of its own, so the
// callers below can reach the calls after the lock is released without any of them going away
// meanwhile; a call whose TryAddRef fails is left out.
std::vector<RefPtr<CTSPICallAppearance>> CTSPIAddressInfo::CallsWithReference() {
    std::vector<RefPtr<CTSPICallAppearance>> calls;
    const ObjectLockGuard guard(this);
    for (CTSPICallAppearance* call : calls_) {
        if (call->TryAddRef()) calls.push_back(RefPtr<CTSPICallAppearance>::Adopt(call));
    }
    return calls;
}

// The calls hear of a change after the address lock is released: each takes its own lock and
// tells TAPI (docs/DESIGN.md).

void CTSPIAddressInfo::OnTerminalCountChange(bool added, std::size_t terminal, DWORD modes) {
    {
        const ObjectLockGuard guard(this);
        ChangeTerminalCount(terminalModes_, added, terminal, modes);
    }
    // The address event goes out with no address lock held, before any call is told.
    OnAddressStateChange(LINEADDRESSSTATE_TERMINALS);
    for (const RefPtr<CTSPICallAppearance>& call : CallsWithReference()) {
        call->OnTerminalCountChange(added, terminal, modes);
    }
}

void CTSPIAddressInfo::SetTerminalModes(std::size_t terminal, DWORD modes, bool enable) {
    {
        const ObjectLockGuard guard(this);
        ChangeTerminalModes(terminalModes_, terminal, modes, enable);
    }
    OnAddressStateChange(LINEADDRESSSTATE_TERMINALS);
    for (const RefPtr<CTSPICallAppearance>& call : CallsWithReference()) {
        call->SetTerminalModes(terminal, modes, enable);
    }
}

void CTSPIAddressInfo::SetMediaControlInfo(MediaControlInfo* record) {
    {
        const ObjectLockGuard guard(this);
        // Setting the record the address already holds returns here, so the calls are not told
        // again.
        if (mediaControl_.Get() == record) return;
        mediaControl_ = RefPtr<MediaControlInfo>::Share(record);
    }
    for (const RefPtr<CTSPICallAppearance>& call : CallsWithReference()) {
        // Each call is handed the same record the address now holds.
        call->SetMediaControlInfo(record);
    }
}

RefPtr<MediaControlInfo> CTSPIAddressInfo::GetMediaControlInfo() {
    const ObjectLockGuard guard(this);
    // The new reference is taken while the lock is held, so the caller's copy stays alive even if
    // another thread replaces the record right after.
    return RefPtr<MediaControlInfo>::Share(mediaControl_.Get());
}

LONG CTSPIAddressInfo::CreateMSPInstance(HTAPIMSPLINE tapiHandle, RefPtr<CMSPDriver>& driver) {
    // The driver is built outside the lock; `driver` gets the creating reference and the list a
    // second one, so the instance lives until CloseMSPInstance drops the list's.
    driver = RefPtr<CMSPDriver>::Adopt(new CMSPDriver(this, ToLineHandle(line_), tapiHandle));
    const ObjectLockGuard guard(this);
    mspDrivers_.push_back(RefPtr<CMSPDriver>::Share(driver.Get()));
    return 0;
}

LONG CTSPIAddressInfo::CloseMSPInstance(CMSPDriver* driver) {
    RefPtr<CMSPDriver> closed;  // released after the address lock
    const ObjectLockGuard guard(this);
    const auto found =
        std::find_if(mspDrivers_.begin(), mspDrivers_.end(),
                     [&](const RefPtr<CMSPDriver>& held) { return held.Get() == driver; });
    if (found == mspDrivers_.end()) return LINEERR_OPERATIONFAILED;
    // Moving the reference out into `closed` keeps the erase from releasing the driver under the
    // lock.
    closed = std::move(*found);
    mspDrivers_.erase(found);
    return 0;
}

std::size_t CTSPIAddressInfo::GetMSPInstanceCount() {
    const ObjectLockGuard guard(this);
    return mspDrivers_.size();
}
