#include "framework/CAgentProxyChannel.h"

#include <string>
#include <utility>

using namespace agent_proxy;

CAgentProxyChannel::CAgentProxyChannel(AgentProxyQueue::ProblemSink problems)
    : problems_(std::move(problems)) {}

CAgentProxyChannel::~CAgentProxyChannel() { Close(); }

AgentProxyQueueObjects AgentProxyQueueObjects::Open(std::u16string_view name) {
    AgentProxyQueueObjects queue;
    const std::u16string base(name);
    queue.lock = platform::NamedSemaphore::CreateOrOpen(base + u"s", 1, 1);
    queue.event =
        platform::NamedEvent::CreateOrOpen(base + u"e", platform::EventReset::kManual, false);
    queue.memory = platform::NamedSharedMemory::CreateOrOpen(base, kQueueSize, nullptr);
    if (!queue.Complete()) queue.Reset();
    return queue;
}

bool CAgentProxyChannel::Open() {
    if (connected_) return true;
    out_ = AgentProxyQueueObjects::Open(kOutQueueName);
    in_ = AgentProxyQueueObjects::Open(kInQueueName);
    if (!out_.Complete() || !in_.Complete()) {
        out_.Reset();
        in_.Reset();
        return false;
    }
    // A queue whose used length is 0 is initialised by whoever takes its semaphore first:
    // "AgentProx_Out" with this link as its one reader, "AgentProx_In" with no proxy attached.
    // Otherwise this link joins "AgentProx_Out".
    for (AgentProxyQueueObjects* queue : {&out_, &in_}) {
        if (!queue->lock->Wait(kLockWaitMs)) {
            out_.Reset();
            in_.Reset();
            return false;
        }
        AgentProxyQueue region(queue->memory->Bytes(), problems_);
        const bool isOut = queue == &out_;
        if (region.UsedBytes() == 0) {
            region.Initialise(isOut ? 1 : 0);
        } else if (isOut) {
            region.AddReaders(1);
        }
        queue->lock->Release();
    }
    connected_ = true;
    return true;
}

bool CAgentProxyChannel::Write(std::span<BYTE> record) {
    if (!connected_ || record.size() < kRecordHeaderSize) return false;
    PutField(record, offsetof(ACDREQUEST, dwReadCount), 0);
    if (!in_.lock->Wait(kLockWaitMs)) {
        if (problems_)
            problems_(u"AgentProx_In's semaphore not released in time; record not written");
        return false;
    }
    AgentProxyQueue queue(in_.memory->Bytes(), problems_);
    const bool written = queue.Append(record);
    if (written) in_.event->Set();
    in_.lock->Release();
    return written;
}

std::optional<std::vector<BYTE>> CAgentProxyChannel::Read(DWORD providerId,
                                                          platform::StopSignal& stop,
                                                          bool* stopped) {
    if (stopped != nullptr) *stopped = false;
    if (!connected_) return std::nullopt;
    const platform::NamedWaitResult waited = out_.event->WaitOrStop(stop, INFINITE);
    if (waited != platform::NamedWaitResult::kSignalled) {
        if (stopped != nullptr) *stopped = waited == platform::NamedWaitResult::kStopped;
        return std::nullopt;
    }
    if (!out_.lock->Wait(kLockWaitMs)) {
        if (problems_) problems_(u"AgentProx_Out's semaphore not released in time; nothing read");
        return std::nullopt;
    }
    AgentProxyQueue queue(out_.memory->Bytes(), problems_);
    std::optional<std::vector<BYTE>> record = queue.Take(providerId);
    if (queue.IsEmpty()) out_.event->Reset();
    out_.lock->Release();
    return record;
}

void CAgentProxyChannel::Close() {
    if (connected_) {
        connected_ = false;
        if (out_.lock->Wait(kLockWaitMs)) {
            AgentProxyQueue(out_.memory->Bytes(), problems_).AddReaders(-1);
            out_.lock->Release();
        }
    }
    out_.Reset();
    in_.Reset();
}
