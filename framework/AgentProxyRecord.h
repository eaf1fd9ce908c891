// The records exchanged with the agent-proxy application, and their layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace agent_proxy {

// The two queues: "AgentProx_Out" from the proxy to the providers, "AgentProx_In" from the
// providers to the proxy; each with a semaphore (name + "s") and an event (name + "e").
inline constexpr char16_t kOutQueueName[] = u"AgentProx_Out";
inline constexpr char16_t kInQueueName[] = u"AgentProx_In";
inline constexpr std::size_t kQueueSize = 0x400000;  // 4 MiB
// The readers of "AgentProx_Out" (one bit each, at most 32 attached at once), in a small region
// of their own beside the queue, guarded by the queue's semaphore: which bits are held.
inline constexpr char16_t kOutReadersName[] = u"AgentProx_Outr";
inline constexpr std::size_t kReadersRegionSize = 64;

// Queue header: used bytes (header included; 8 when empty), attached readers.
inline constexpr std::size_t kUsedOffset = 0;
inline constexpr std::size_t kReadersOffset = 4;
inline constexpr std::size_t kQueueHeaderSize = 8;

// Provider id of a record for every provider.
inline constexpr DWORD kAllProviders = 0xFFFFFFFFu;

// Record types.
inline constexpr DWORD kTypeRequest = 1;   // proxy to provider
inline constexpr DWORD kTypeResponse = 2;  // provider to proxy
inline constexpr DWORD kTypeEvent = 3;     // provider to proxy
inline constexpr DWORD kTypeOpen = 4;      // PROXY_open (proxy) or a line announcement (provider)

// The fixed part of every record (ACDREQUEST), 100 bytes; the type-specific part follows.
#pragma pack(push, 4)
struct ACDREQUEST {
    DWORD dwSize;  // record length, this header included
    // 0 when written. In "AgentProx_Out": the bits of the readers that have taken the record;
    // the copy a reader is given holds their number.
    DWORD dwReadCount;
    DWORD dwProviderID;
    DWORD dwType;
    char16_t szMachineName[16];  // requests: the client's machine
    char16_t szUserName[16];     // requests: the client's user
    DWORD dwLineDeviceID;
    DWORD dwReserved[3];
    DWORD dwResult;  // responses
};
#pragma pack(pop)
static_assert(sizeof(ACDREQUEST) == 100);
static_assert(offsetof(ACDREQUEST, dwLineDeviceID) == 80);
static_assert(offsetof(ACDREQUEST, dwResult) == 96);

inline constexpr std::size_t kRecordHeaderSize = sizeof(ACDREQUEST);
// The largest record a queue can hold.
inline constexpr std::size_t kMaxRecordSize = kQueueSize - kQueueHeaderSize;

// Type 3: message (LINE_AGENTSTATUS), address id, status bits, value, reserved.
inline constexpr std::size_t kEventRecordSize = 120;
// Type 4 from a provider: request mask, reserved.
inline constexpr std::size_t kAnnouncementRecordSize = 108;

// Offsets inside a request record: the LINEPROXYREQUEST starts at 100 (its size, client machine
// name size and offset, client user name size and offset, client API version), its request type
// lies at 124 and its parameter union from 128.
inline constexpr std::size_t kProxyRequestOffset = 100;
inline constexpr std::size_t kProxyRequestFixedSize = 28;
inline constexpr std::size_t kRequestTypeOffset = 124;
inline constexpr std::size_t kParamsOffset = 128;

// The 32-bit value at `offset` of a record; empty when it lies past the record's bytes.
inline std::optional<DWORD> FieldAt(std::span<const BYTE> record, std::size_t offset) {
    if (offset > record.size() || record.size() - offset < sizeof(DWORD)) return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

inline void PutField(std::span<BYTE> record, std::size_t offset, DWORD value) {
    if (offset > record.size() || record.size() - offset < sizeof(DWORD)) return;
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// A new record of `size` bytes (at least the header) with its length, provider id and type set
// and every other byte 0.
std::vector<BYTE> MakeRecord(std::size_t size, DWORD providerId, DWORD type, DWORD lineDeviceId);

// The text of a fixed 16-unit name field, up to its NUL (all 16 units without one).
std::u16string FixedName(const char16_t (&field)[16]);

}  // namespace agent_proxy
