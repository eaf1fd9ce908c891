// The line's part in the agent-proxy link.
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"

void CTSPILineConnection::EnableAgentProxy() {
    SetFlags(kAgentProxyEnabled);
    if (CTSPIDevice* device = GetDeviceInfo()) device->EnableAgentProxy(this);
}

void CTSPILineConnection::SetDeviceID(DWORD deviceId) {
    CTSPIConnection::SetDeviceID(deviceId);
    // Once agent proxy has been enabled, a new device id repeats the registration so the line's
    // device is told of it again.
    if ((GetFlags() & kAgentProxyEnabled) != 0) EnableAgentProxy();
}
