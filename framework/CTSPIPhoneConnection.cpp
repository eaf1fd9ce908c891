#include "framework/CTSPIPhoneConnection.h"

#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "framework/TStream.h"

namespace {
const TDynamicCreate::TFactory<CTSPIPhoneConnection> phoneFactory("CTSPIPhoneConnection");
}  // namespace

CTSPIPhoneConnection::CTSPIPhoneConnection() : CTSPIConnection(Kind::kPhone) {}

CTSPIPhoneConnection::~CTSPIPhoneConnection() { SetPermanentPhoneID(0); }

void CTSPIPhoneConnection::InitPhone(CTSPIDevice* device, DWORD deviceId, DWORD phoneIndex) {
    Init(device, deviceId);
    SetPermanentPhoneID(((phoneIndex + 1) << 16) | (device->GetProviderID() & 0xFFFFu));
}

void CTSPIPhoneConnection::InitFromStream(CTSPIDevice* device, DWORD deviceId, TStream& stream) {
    Init(device, deviceId);
    SetPermanentPhoneID(stream.ReadDword());
    stream.ReadDword();  // the associated line's permanent id
    SetName(stream.ReadString());
    for (int i = 0; i < 3; ++i) stream.ReadDword();  // display columns, rows, separator
    // Each count is followed by its records; a count beyond the data ends where the data does.
    for (DWORD buttons = stream.ReadDword(); buttons > 0; --buttons) {
        for (int i = 0; i < 3; ++i) stream.ReadDword();  // mode, function, lamp modes
        stream.ReadString();
    }
    for (DWORD hookswitches = stream.ReadDword(); hookswitches > 0; --hookswitches) {
        for (int i = 0; i < 6; ++i) stream.ReadDword();
        stream.ReadBool();  // volume settable
        stream.ReadBool();  // gain settable
    }
    for (DWORD uploads = stream.ReadDword(); uploads > 0; --uploads) stream.ReadDword();
    for (DWORD downloads = stream.ReadDword(); downloads > 0; --downloads) stream.ReadDword();
    Read(stream);
}

void CTSPIPhoneConnection::Read(TStream& /*stream*/) {}

void CTSPIPhoneConnection::SetPermanentPhoneID(DWORD permanentId) {
    const DWORD previous = permanentId_.exchange(permanentId);
    if (previous == 0 && permanentId == 0) return;  // the device already let go of the entry
    if (CTSPIDevice* device = GetDeviceInfo()) {
        device->MapPermanentPhoneID(previous, permanentId, this);
    }
}
