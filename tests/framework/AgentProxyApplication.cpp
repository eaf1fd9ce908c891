/*
 * Implements the test side of the agent proxy over two shared-memory queues. It writes records
 * into the out queue and takes records from the in queue. For each queue, Open gets a named lock,
 * a mapped region and an event. Methods that touch queue bytes wait up to five seconds for that
 * queue's lock, view the region through AgentProxyQueue, and release the lock before returning; a
 * timed-out lock makes them fail instead of block. Attach adds this process as one reader of the
 * in queue, and Detach removes it.
 */
#include "tests/framework/AgentProxyApplication.h"

#include <cstring>
#include <string>

using namespace agent_proxy;

namespace vxtest {
namespace {
constexpr DWORD kLockWaitMs = 5000;
}  // namespace

std::unique_ptr<AgentProxyApplication> AgentProxyApplication::Open() {
    std::unique_ptr<AgentProxyApplication> application(new AgentProxyApplication);
    application->out_ = AgentProxyQueueObjects::Open(kOutQueueName);
    application->in_ = AgentProxyQueueObjects::Open(kInQueueName);
    // Returns nullptr unless both queues' objects opened fully, so no caller holds a half-opened
    // proxy.
    if (!application->out_.Complete() || !application->in_.Complete()) return nullptr;
    return application;
}

AgentProxyApplication::~AgentProxyApplication() = default;

bool AgentProxyApplication::Attach() {
    if (!in_.lock->Wait(kLockWaitMs)) return false;
    AgentProxyQueue queue(in_.memory->Bytes());
    // A used length of 0 means no process has laid out the header yet, so it is initialised with
    // no readers before this one is added.
    if (queue.UsedBytes() == 0) queue.Initialise(0);
    queue.AddReaders(1);
    in_.lock->Release();
    return true;
}

void AgentProxyApplication::Detach() {
    if (!in_.lock->Wait(kLockWaitMs)) return;
    AgentProxyQueue(in_.memory->Bytes()).AddReaders(-1);
    in_.lock->Release();
}

bool AgentProxyApplication::Send(std::span<const BYTE> record) {
    if (!out_.lock->Wait(kLockWaitMs)) return false;
    AgentProxyQueue queue(out_.memory->Bytes());
    if (queue.UsedBytes() == 0) queue.Initialise(0);
    const bool sent = queue.Append(record);
    if (sent) out_.event->Set();
    out_.lock->Release();
    return sent;
}

bool AgentProxyApplication::SendRaw(std::span<const BYTE> bytes) {
    if (!out_.lock->Wait(kLockWaitMs)) return false;
    std::span<BYTE> region = out_.memory->Bytes();
    DWORD used = 0;
    std::memcpy(&used, region.data(), sizeof used);
    // The && order matters: region.size() - used is only computed once used is known to be within
    // the region, so the subtraction cannot wrap. For example, a 1024-byte region with 112 used
    // accepts up to 912 bytes.
    const bool fits =
        used >= kQueueHeaderSize && used <= region.size() && bytes.size() <= region.size() - used;
    if (fits) {
        std::memcpy(region.data() + used, bytes.data(), bytes.size());
        // The bytes are not checked as a record, so readers meet exactly what was written,
        // malformed or not.
        used += static_cast<DWORD>(bytes.size());
        std::memcpy(region.data(), &used, sizeof used);
        out_.event->Set();
    }
    out_.lock->Release();
    return fits;
}

std::optional<std::vector<BYTE>> AgentProxyApplication::Receive(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting in 100 ms slices lets the loop recheck the deadline; neverStopped_ is never set.
        if (in_.event->WaitOrStop(neverStopped_, 100) != platform::NamedWaitResult::kSignalled) {
            continue;
        }
        if (!in_.lock->Wait(kLockWaitMs)) continue;
        AgentProxyQueue queue(in_.memory->Bytes());
        // The proxy is the queue's one reader (bit 1): every record is for it.
        std::optional<std::vector<BYTE>> record;
        // The provider comes from the front record's header, and only when the used length reaches
        // past that field. Take is then asked for that provider as reader bit 1 of mask 1.
        const std::optional<DWORD> provider =
            queue.UsedBytes() > kQueueHeaderSize + offsetof(ACDREQUEST, dwProviderID)
                ? FieldAt(in_.memory->Bytes(),
                          kQueueHeaderSize + offsetof(ACDREQUEST, dwProviderID))
                : std::nullopt;
        if (provider) record = queue.Take(*provider, 1, 1);
        // The event is reset only once the queue is empty, so remaining records keep it signalled
        // for the next pass.
        if (queue.IsEmpty()) in_.event->Reset();
        in_.lock->Release();
        if (record) return record;
    }
    return std::nullopt;
}

DWORD AgentProxyApplication::OutReaders() {
    if (!out_.lock->Wait(kLockWaitMs)) return 0;
    const DWORD readers = AgentProxyQueue(out_.memory->Bytes()).AttachedReaders();
    out_.lock->Release();
    return readers;
}

DWORD AgentProxyApplication::OutUsed() {
    if (!out_.lock->Wait(kLockWaitMs)) return 0;
    const DWORD used = AgentProxyQueue(out_.memory->Bytes()).UsedBytes();
    out_.lock->Release();
    return used;
}

bool AgentProxyApplication::OutSignalled() { return out_.event->IsSet(); }

std::vector<BYTE> MakeProxyRequest(DWORD providerId, DWORD lineDeviceId, DWORD requestType,
                                   std::span<const DWORD> payload, std::size_t extra) {
    const std::size_t size = kParamsOffset + payload.size() * sizeof(DWORD) + extra;
    std::vector<BYTE> record = MakeRecord(size, providerId, kTypeRequest, lineDeviceId);
    ACDREQUEST header{};
    std::memcpy(&header, record.data(), sizeof header);
    // Twelve bytes hold five UTF-16 characters and their terminator.
    std::memcpy(header.szMachineName, u"DESK7", 12);
    std::memcpy(header.szUserName, u"agent", 12);
    std::memcpy(record.data(), &header, sizeof header);
    // The proxy request's size field counts the bytes from its own offset to the end of the
    // record.
    PutField(record, kProxyRequestOffset, static_cast<DWORD>(size - kProxyRequestOffset));
    PutField(record, kRequestTypeOffset, requestType);
    std::memcpy(record.data() + kParamsOffset, payload.data(), payload.size() * sizeof(DWORD));
    return record;
}

}  // namespace vxtest
