// A TAPI phone device as the framework knows it.
#pragma once

#include <atomic>

#include "framework/CTSPIConnection.h"

class TStream;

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
    // Joins the device under `deviceId` from the phone's record of provider data: permanent
    // phone id, associated line, name, display size, buttons, hookswitch devices, upload and
    // download areas, then the derived class's Read. The whole record is read; the phone keeps
    // its permanent id and name. Throws schema_error (the phone keeps what it read) when the
    // record ends early.
    virtual void InitFromStream(CTSPIDevice* device, DWORD deviceId, TStream& stream);
    // A derived class's own part of the provider data, after the phone's record. Nothing here.
    virtual void Read(TStream& stream);

    // Interface
    DWORD GetPermanentDeviceID() const override { return permanentId_.load(); }

    // Moves the phone to `permanentId` in its device's map.
    void SetPermanentPhoneID(DWORD permanentId);

private:
    std::atomic<DWORD> permanentId_{0};
};
