// The agent-proxy application's side of the two queues, as the tests and the test peer play it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/AgentProxyQueue.h"
#include "framework/CAgentProxyChannel.h"
#include "platform/NamedObjects.h"
#include "platform/Types.h"

namespace vxtest {

// Opens the six named objects as the proxy does: it writes "AgentProx_Out" and reads
// "AgentProx_In", where it is the one attached reader while attached. Thread-compatible.
class AgentProxyApplication {
public:
    // Empty when the objects cannot be opened.
    static std::unique_ptr<AgentProxyApplication> Open();
    ~AgentProxyApplication();

    // Attaches to (or leaves) "AgentProx_In", initialising a queue nobody has used.
    bool Attach();
    void Detach();

    // Appends a record to "AgentProx_Out" (through the queue logic) and signals its event.
    bool Send(std::span<const BYTE> record);
    // Writes raw bytes at the end of "AgentProx_Out" (a malformed record), moving the used
    // length past them, and signals its event.
    bool SendRaw(std::span<const BYTE> bytes);
    // The next record of "AgentProx_In", waiting until `limit` (a safety bound: the tests wait
    // for records they know will come); resets the event once the queue is empty.
    std::optional<std::vector<BYTE>> Receive(std::chrono::milliseconds limit);
    // The number of attached readers of "AgentProx_Out" and its used bytes.
    DWORD OutReaders();
    DWORD OutUsed();
    bool OutSignalled();

private:
    AgentProxyApplication() = default;

    AgentProxyQueueObjects out_;
    AgentProxyQueueObjects in_;
    platform::StopSignal neverStopped_;
};

// A request record (type 1) addressed to `providerId` for line `lineDeviceId`: the
// LINEPROXYREQUEST of `requestType` at 100, `payload` from its parameter union on (128), with
// room for `extra` more bytes; the client's machine and user names set.
std::vector<BYTE> MakeProxyRequest(DWORD providerId, DWORD lineDeviceId, DWORD requestType,
                                   std::span<const DWORD> payload, std::size_t extra = 0);

}  // namespace vxtest
