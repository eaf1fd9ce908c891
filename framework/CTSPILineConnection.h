// A TAPI line device as the framework knows it.
#pragma once

#include <atomic>
#include <cstddef>

#include "framework/CTSPIConnection.h"

// A line of a device: its permanent line id (entered in its device's permanent-id map), its
// device-status flags, and the hooks the device calls after making it.
//
// Lifetime: made by class name by the device's Init, which holds one reference until the
// device goes. When it goes, the line leaves the provider's line map (CTSPIConnection) and its
// device's permanent-id map.
//
// Thread-safe: the permanent id and the status flags are atomic words.
class CTSPILineConnection : public CTSPIConnection {
public:
    CTSPILineConnection();
    ~CTSPILineConnection() override;

    // Joins the device under `deviceId` without provider data: the permanent line id becomes
    // ((lineIndex + 1) << 16) | (the device's provider id & 0xFFFF), and the line answers
    // lineGetID for "tapi/line" and "tapi/providerid".
    virtual void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex);

    // Interface
    DWORD GetPermanentDeviceID() const override { return permanentId_.load(); }

    // Moves the line to `permanentId` in its device's map.
    void SetPermanentLineID(DWORD permanentId);

    DWORD GetDevStatusFlags() const { return devStatusFlags_.load(); }
    // Replaces LINEDEVSTATUS.dwDevStatusFlags and recalculates the line's features.
    virtual void SetDeviceStatusFlags(DWORD flags);
    // Recomputes the line's features (and its addresses' when asked). Nothing in the base.
    virtual void RecalcLineFeatures(bool recalcAddresses);

    // The line's terminals. The base line has none.
    virtual std::size_t GetTerminalCount() const;
    // Adds the "tapi/terminal" device class for a line with terminals and an associated phone;
    // true when added. The base has no associated phone: false.
    virtual bool AddDefaultDeviceClasses();

private:
    std::atomic<DWORD> permanentId_{0};
    std::atomic<DWORD> devStatusFlags_{0};
};
