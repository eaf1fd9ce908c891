// The provider's device whose WebSocket client opens its sockets through a benchmark's
// transport, default-constructed for each client.
#pragma once

#include <memory>

#include "client/WebSocketClient.h"
#include "vxtsp/CvxtspDevice.h"

namespace vxbench {

template <typename Transport>
class DeviceOverTransport : public CvxtspDevice {
protected:
    std::unique_ptr<korvex::WebSocketClient> MakeWebSocketClient() override {
        return std::make_unique<korvex::WebSocketClient>(
            GetInstallationId(), GetUserCount(),
            [this](kx::proto::message::ServerMessage envelope) { OnServerMessage(envelope); },
            [this](korvex::ConnectionState state) { OnConnectionStateChanged(state); },
            std::make_unique<Transport>());
    }
};

}  // namespace vxbench
