/*
 * Links a provider to the two named queues. Open builds the objects, prepares "AgentProx_In" and
 * joins "AgentProx_Out" as a reader. Write appends under the semaphore of "AgentProx_In" and sets
 * its event. Read waits on the event of "AgentProx_Out" and takes one record under its semaphore.
 * Close gives the reader bit and count back. Each queue access wraps the mapped bytes in a
 * short-lived AgentProxyQueue while the semaphore is held, so the channel keeps no queue state of
 * its own.
 */
#include "framework/CAgentProxyChannel.h"

#include <string>
#include <utility>

#include "framework/AgentProxyReaders.h"

using namespace agent_proxy;

CAgentProxyChannel::CAgentProxyChannel(AgentProxyQueue::ProblemSink problems, DWORD lockWaitMs)
    : problems_(std::move(problems)), lockWaitMs_(lockWaitMs) {}

CAgentProxyChannel::~CAgentProxyChannel() { Close(); }

AgentProxyQueueObjects AgentProxyQueueObjects::Open(std::u16string_view name) {
    AgentProxyQueueObjects queue;
    const std::u16string base(name);
    queue.lock = platform::NamedSemaphore::CreateOrOpen(base + u"s", 1, 1);
    queue.event =
        platform::NamedEvent::CreateOrOpen(base + u"e", platform::EventReset::kManual, false);
    queue.memory = platform::NamedSharedMemory::CreateOrOpen(base, kQueueSize, nullptr);
    // A partial set is dropped whole, so Complete alone tells the caller whether all three opened.
    if (!queue.Complete()) queue.Reset();
    return queue;
}

void CAgentProxyChannel::Report(std::u16string_view problem) const {
    if (problems_) problems_(problem);
}

void CAgentProxyChannel::Release() {
    out_.Reset();
    in_.Reset();
    readers_.reset();
}

bool CAgentProxyChannel::Open() {
    // A second Open on a connected link must not join again, or the reader count would grow twice.
    if (connected_) return true;
    out_ = AgentProxyQueueObjects::Open(kOutQueueName);
    in_ = AgentProxyQueueObjects::Open(kInQueueName);
    readers_ =
        platform::NamedSharedMemory::CreateOrOpen(kOutReadersName, kReadersRegionSize, nullptr);
    // Joining "AgentProx_Out" comes last: nothing that can fail follows it, so a failed open
    // never leaves a reader counted that records for every provider would wait for.
    if (!out_.Complete() || !in_.Complete() || !readers_ || !PrepareIn() || !JoinOut()) {
        Release();
        return false;
    }
    connected_ = true;
    return true;
}

bool CAgentProxyChannel::PrepareIn() {
    if (!in_.lock->Wait(lockWaitMs_)) {
        Report(u"AgentProx_In's semaphore not released in time; not connected");
        return false;
    }
    // A queue whose used length is 0 is new: no proxy is attached yet.
    AgentProxyQueue queue(in_.memory->Bytes(), problems_);
    if (queue.UsedBytes() == 0) queue.Initialise(0);
    in_.lock->Release();
    return true;
}

bool CAgentProxyChannel::JoinOut() {
    if (!out_.lock->Wait(lockWaitMs_)) {
        Report(u"AgentProx_Out's semaphore not released in time; not connected");
        return false;
    }
    AgentProxyReaders readers(readers_->Bytes());
    // The bit is picked under the same semaphore that guards the queue, so the bit and the queue's
    // reader count change together.
    const std::optional<DWORD> reader = readers.Join();
    if (reader) {
        reader_ = *reader;
        // A queue whose used length is 0 is new, with this link as its one reader.
        AgentProxyQueue queue(out_.memory->Bytes(), problems_);
        if (queue.UsedBytes() == 0) {
            queue.Initialise(1);
        } else {
            queue.AddReaders(1);
            // A reused bit may still mark records from an earlier holder; clearing it lets this
            // link take them.
            queue.Forget(reader_);
        }
    } else {
        Report(u"AgentProx_Out has 32 readers attached; not connected");
    }
    out_.lock->Release();
    return reader.has_value();
}

bool CAgentProxyChannel::Write(std::span<BYTE> record) {
    if (!connected_ || record.size() < kRecordHeaderSize) return false;
    // The zero is written into the caller's buffer as well, so the caller sees the record as
    // written.
    PutField(record, offsetof(ACDREQUEST, dwReadCount), 0);
    if (!in_.lock->Wait(lockWaitMs_)) {
        Report(u"AgentProx_In's semaphore not released in time; record not written");
        return false;
    }
    AgentProxyQueue queue(in_.memory->Bytes(), problems_);
    const bool written = queue.Append(record);
    // The event is set only after a successful append, so the proxy is not woken for nothing.
    if (written) in_.event->Set();
    in_.lock->Release();
    return written;
}

std::optional<std::vector<BYTE>> CAgentProxyChannel::Read(DWORD providerId,
                                                          platform::StopSignal& stop,
                                                          bool* stopped) {
    if (stopped != nullptr) *stopped = false;
    if (!connected_) return std::nullopt;
    // The wait runs without the semaphore, so a sleeping reader blocks neither writers nor other
    // readers.
    const platform::NamedWaitResult waited = out_.event->WaitOrStop(stop, INFINITE);
    if (waited != platform::NamedWaitResult::kSignalled) {
        if (stopped != nullptr) *stopped = waited == platform::NamedWaitResult::kStopped;
        return std::nullopt;
    }
    if (!out_.lock->Wait(lockWaitMs_)) {
        Report(u"AgentProx_Out's semaphore not released in time; nothing read");
        return std::nullopt;
    }
    AgentProxyQueue queue(out_.memory->Bytes(), problems_);
    std::optional<std::vector<BYTE>> record =
        queue.Take(providerId, reader_, AgentProxyReaders(readers_->Bytes()).Attached());
    // The manual-reset event stays set while any record remains, even one not for this link, so
    // the other readers still wake.
    if (queue.IsEmpty()) out_.event->Reset();
    out_.lock->Release();
    return record;
}

void CAgentProxyChannel::Close() {
    if (connected_) {
        // Cleared first, so a later Close or the destructor skips the detach.
        connected_ = false;
        if (out_.lock->Wait(lockWaitMs_)) {
            AgentProxyReaders readers(readers_->Bytes());
            readers.Leave(reader_);
            AgentProxyQueue queue(out_.memory->Bytes(), problems_);
            queue.AddReaders(-1);
            // With this bit gone, records that every remaining reader has taken would otherwise
            // wait forever.
            queue.DropTakenByAll(readers.Attached());
            if (queue.IsEmpty()) out_.event->Reset();
            out_.lock->Release();
        } else {
            Report(u"AgentProx_Out's semaphore not released in time; left without detaching");
        }
    }
    Release();
}
