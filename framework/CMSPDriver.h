// A media-service-provider instance of an address.
#pragma once

#include "framework/CTSPIBaseObject.h"
#include "tapi/TapiTypes.h"

class CTSPIAddressInfo;

// One media-service-provider instance that TAPI opened on an address: TAPI's handle for it,
// the address, and the address's line by handle value. TAPI names the instance by the driver's
// own handle value (LiveObjectTable), so a closed instance's handle finds nothing.
//
// Lifetime: the address keeps one reference in its driver list until CloseMSPInstance or its
// own destruction; a lookup by handle adds a reference of the caller's own, which does not keep
// the address: reach the address only through the line found by GetLineHandle.
//
// Immutable after construction; thread-safe.
class CMSPDriver : public CTSPIBaseObject {
public:
    CMSPDriver(CTSPIAddressInfo* address, HDRVLINE line, HTAPIMSPLINE tapiHandle);
    ~CMSPDriver() override;

    CTSPIAddressInfo* GetAddressInfo() const { return address_; }
    HDRVLINE GetLineHandle() const { return line_; }
    HTAPIMSPLINE GetTapiHandle() const { return tapiHandle_; }
    // The handle TAPI names the instance by.
    HDRVMSPLINE GetHandle() const;

private:
    CTSPIAddressInfo* const address_;  // not referenced: the address's line owns it
    const HDRVLINE line_;
    const HTAPIMSPLINE tapiHandle_;
};
