// A test peer that plays the agent-proxy application in a process of its own, over the machine
// root's named objects (VXTAPI_MACHINE_ROOT, inherited from the test).
//
//   agent_proxy_peer records <providerId>
//       writes, for the readers attached to "AgentProx_Out": a record for every provider, one
//       for <providerId>, one for provider 0x1234; then exits.
//   agent_proxy_peer malformed <providerId>
//       writes a record for <providerId>, then a record whose length is 0; then exits.
//   agent_proxy_peer session
//       attaches to "AgentProx_In", sends PROXY_open, waits for a line's announcement, asks that
//       line's address 0 for its agent status and waits for the answer; prints
//       "announce provider=<id> line=<id> mask=<hex>" and
//       "status result=<n> state=<hex> features=<hex> needed=<n>" and exits 0, or exits 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/AgentProxyRecord.h"
#include "tapi/Tapi.h"
#include "tapi/TapiStructs.h"
#include "tests/framework/AgentProxyApplication.h"

using namespace agent_proxy;
using vxtest::AgentProxyApplication;
using vxtest::MakeProxyRequest;

namespace {

constexpr std::chrono::seconds kPatience{30};  // a safety bound; answers come at once

std::vector<BYTE> Tagged(DWORD providerId, DWORD tag) {
    std::vector<BYTE> record = MakeRecord(kRecordHeaderSize + 4, providerId, kTypeOpen, 0);
    PutField(record, kRecordHeaderSize, tag);
    return record;
}

int Records(AgentProxyApplication& proxy, DWORD providerId) {
    const bool sent = proxy.Send(Tagged(kAllProviders, 1)) && proxy.Send(Tagged(providerId, 2)) &&
                      proxy.Send(Tagged(0x1234, 3));
    return sent ? 0 : 1;
}

int Malformed(AgentProxyApplication& proxy, DWORD providerId) {
    if (!proxy.Send(Tagged(providerId, 4))) return 1;
    std::vector<BYTE> zeroLength(kRecordHeaderSize, 0);
    PutField(zeroLength, offsetof(ACDREQUEST, dwProviderID), providerId);
    return proxy.SendRaw(zeroLength) ? 0 : 1;
}

int Session(AgentProxyApplication& proxy) {
    if (!proxy.Attach()) return 1;
    if (!proxy.Send(MakeRecord(kRecordHeaderSize, kAllProviders, kTypeOpen, 0))) return 1;
    std::optional<std::vector<BYTE>> announcement;
    while ((announcement = proxy.Receive(kPatience))) {
        if (FieldAt(*announcement, offsetof(ACDREQUEST, dwType)) == kTypeOpen) break;
    }
    if (!announcement) return 1;
    const DWORD provider = *FieldAt(*announcement, offsetof(ACDREQUEST, dwProviderID));
    const DWORD line = *FieldAt(*announcement, offsetof(ACDREQUEST, dwLineDeviceID));
    std::printf("announce provider=%u line=%u mask=%x\n", provider, line,
                *FieldAt(*announcement, kRecordHeaderSize));

    // LINEAGENTSTATUS of 256 bytes at 132, after the address id at 128.
    const DWORD payload[] = {0, 256};
    std::vector<BYTE> request = MakeProxyRequest(provider, line, LINEPROXYREQUEST_GETAGENTSTATUS,
                                                 payload, 256 - sizeof(DWORD));
    if (!proxy.Send(request)) return 1;
    while (std::optional<std::vector<BYTE>> answer = proxy.Receive(kPatience)) {
        if (FieldAt(*answer, offsetof(ACDREQUEST, dwType)) != kTypeResponse) continue;
        std::printf("status result=%d state=%x features=%x needed=%u\n",
                    static_cast<int>(*FieldAt(*answer, offsetof(ACDREQUEST, dwResult))),
                    *FieldAt(*answer, 132 + offsetof(LINEAGENTSTATUS, dwState)),
                    *FieldAt(*answer, 132 + offsetof(LINEAGENTSTATUS, dwAgentFeatures)),
                    *FieldAt(*answer, 132 + offsetof(LINEAGENTSTATUS, dwNeededSize)));
        proxy.Detach();
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::unique_ptr<AgentProxyApplication> proxy = AgentProxyApplication::Open();
    if (!proxy) return 3;
    const std::string command = argv[1];
    const DWORD provider = argc > 2 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0)) : 0;
    if (command == "records") return Records(*proxy, provider);
    if (command == "malformed") return Malformed(*proxy, provider);
    if (command == "session") return Session(*proxy);
    return 2;
}
