// The calls of one call id, across the lines of a device.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "framework/CTSPIBaseObject.h"
#include "framework/RefPtr.h"
#include "platform/Types.h"

class CTSPICallAppearance;
class CTSPIDevice;

// A call hub, named by the call id its calls share. Made by its device's GetOrCreateCallHub,
// which keeps it in the device's call-hub map (one reference) until RemoveCallHub; a call joins
// and leaves it only through its SetCallID and its destruction.
//
// The hub holds no reference on its calls (a call leaves before it is destroyed).
//
// Lifetime: each call of the hub holds one reference on it, the device's map another; the
// device clears the hub's pointer to it (DetachDevice) before it goes.
//
// Thread-safe: the call id never changes; the hub's own lock guards the call list and the
// device pointer. Only the device's leaf map mutex is taken under it (RemoveCallHub); no call
// is reached while it is held (lock order in docs/DESIGN.md).
class CTSPICallHub : public CTSPIBaseObject {
public:
    CTSPICallHub(DWORD callId, CTSPIDevice* device) : callId_(callId), device_(device) {}
    explicit CTSPICallHub(DWORD callId) : CTSPICallHub(callId, nullptr) {}

    DWORD GetCallID() const { return callId_; }

    // Appends the call unless it is in the list already. False, and nothing added, once the
    // hub is closed: the caller asks the device for the id's hub again.
    bool AddCall(CTSPICallAppearance* call);
    // Removes the call when it is listed; when the list is then empty the hub closes and the
    // device drops it from its map (the map's reference goes; a caller's own reference keeps
    // it).
    void RemoveCall(CTSPICallAppearance* call);
    // The device is going: the hub no longer reports its emptying to it.
    void DetachDevice();
    // Whether the last call has left; a closed hub takes no call any more.
    bool IsClosed() const { return closed_.load(std::memory_order_acquire); }
    std::size_t GetCallCount();
    // The calls in the order they joined, each with a reference.
    std::vector<RefPtr<CTSPICallAppearance>> GetCalls();

    // `call` changed from `oldState` to `newState`: every other call of the hub hears of it
    // (OnPeerCallStateChange) with no hub lock held, from a referenced copy of the list.
    void OnCallStateChange(CTSPICallAppearance* call, DWORD newState, DWORD oldState);

private:
    const DWORD callId_;
    CTSPIDevice* device_;                      // guarded by the hub's lock; cleared by the device
    std::vector<CTSPICallAppearance*> calls_;  // guarded by the hub's lock; not referenced
    std::atomic<bool> closed_{false};          // set under the hub's lock, read by the device
};
