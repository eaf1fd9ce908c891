// The calls of one call id, across the lines of a device.
#pragma once

#include "framework/CTSPIBaseObject.h"
#include "platform/Types.h"

// A call hub, named by the call id its calls share. Made by its device's GetOrCreateCallHub,
// which keeps it in the device's call-hub map (one reference) until RemoveCallHub.
//
// Thread-safe: the call id never changes.
class CTSPICallHub : public CTSPIBaseObject {
public:
    explicit CTSPICallHub(DWORD callId) : callId_(callId) {}

    DWORD GetCallID() const { return callId_; }

private:
    const DWORD callId_;
};
