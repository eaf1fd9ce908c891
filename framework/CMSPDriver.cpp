/*
 * Registers each instance in the live-object table for its whole lifetime, and makes its handle
 * from the object itself through ToMspLineHandle.
 */
#include "framework/CMSPDriver.h"

#include "framework/LiveObjectTable.h"

CMSPDriver::CMSPDriver(CTSPIAddressInfo* address, HDRVLINE line, HTAPIMSPLINE tapiHandle)
    : address_(address), line_(line), tapiHandle_(tapiHandle) {
    LiveObjectTable::Instance().Add(this);
}

CMSPDriver::~CMSPDriver() { LiveObjectTable::Instance().Remove(this); }

HDRVMSPLINE CMSPDriver::GetHandle() const { return ToMspLineHandle(this); }
