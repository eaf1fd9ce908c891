#include "framework/CTSPICallHub.h"

#include <algorithm>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/ObjectLockGuard.h"

bool CTSPICallHub::AddCall(CTSPICallAppearance* call) {
    if (call == nullptr) return true;
    const ObjectLockGuard guard(this);
    if (IsClosed()) return false;
    if (std::find(calls_.begin(), calls_.end(), call) == calls_.end()) calls_.push_back(call);
    return true;
}

void CTSPICallHub::RemoveCall(CTSPICallAppearance* call) {
    // The caller holds a reference on the hub, so the map's reference may go under the lock.
    const ObjectLockGuard guard(this);
    const auto found = std::find(calls_.begin(), calls_.end(), call);
    if (found == calls_.end()) return;
    calls_.erase(found);
    if (!calls_.empty()) return;
    closed_.store(true, std::memory_order_release);
    // The device removes the entry only while it still names this hub (AcquireCallHub may
    // already have replaced the closed hub).
    if (device_ != nullptr) device_->RemoveCallHub(callId_, this);
}

void CTSPICallHub::DetachDevice() {
    const ObjectLockGuard guard(this);
    device_ = nullptr;
}

std::size_t CTSPICallHub::GetCallCount() {
    const ObjectLockGuard guard(this);
    return calls_.size();
}

std::vector<RefPtr<CTSPICallAppearance>> CTSPICallHub::GetCalls() {
    std::vector<RefPtr<CTSPICallAppearance>> calls;
    const ObjectLockGuard guard(this);
    calls.reserve(calls_.size());
    for (CTSPICallAppearance* call : calls_) {
        // A call whose last reference is going is leaving the hub.
        if (call->TryAddRef()) calls.push_back(RefPtr<CTSPICallAppearance>::Adopt(call));
    }
    return calls;
}

void CTSPICallHub::OnCallStateChange(CTSPICallAppearance* call, DWORD newState, DWORD oldState) {
    const std::vector<RefPtr<CTSPICallAppearance>> calls = GetCalls();
    const std::size_t count = calls.size();
    for (const RefPtr<CTSPICallAppearance>& peer : calls) {
        if (peer.Get() != call) peer->OnPeerCallStateChange(call, newState, oldState, count);
    }
}
