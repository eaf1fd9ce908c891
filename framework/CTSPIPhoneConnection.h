// A TAPI phone device as the framework knows it.
#pragma once

#include <atomic>

#include "framework/CTSPIConnection.h"

// A phone of a device: its permanent phone id, entered in its device's permanent-id map.
//
// Lifetime: made by class name by the device's Init, which holds one reference until the
// device goes. When it goes, the phone leaves the provider's phone map (CTSPIConnection) and
// its device's permanent-id map.
//
// Thread-safe: the permanent id is an atomic word.
class CTSPIPhoneConnection : public CTSPIConnection {
public:
    CTSPIPhoneConnection();
    ~CTSPIPhoneConnection() override;

    // Joins the device under `deviceId` without provider data: the permanent phone id becomes
    // ((phoneIndex + 1) << 16) | (the device's provider id & 0xFFFF).
    virtual void InitPhone(CTSPIDevice* device, DWORD deviceId, DWORD phoneIndex);

    // Interface
    DWORD GetPermanentDeviceID() const override { return permanentId_.load(); }

    // Moves the phone to `permanentId` in its device's map.
    void SetPermanentPhoneID(DWORD permanentId);

private:
    std::atomic<DWORD> permanentId_{0};
};
