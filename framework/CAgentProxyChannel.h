// A device's link to the agent-proxy application.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/AgentProxyQueue.h"
#include "platform/NamedObjects.h"
#include "platform/Types.h"

// One queue's named objects: the region, the semaphore guarding it (name + "s") and the
// manual-reset event that says it holds records (name + "e"). Move-only.
struct AgentProxyQueueObjects {
    std::unique_ptr<platform::NamedEvent> event;
    std::unique_ptr<platform::NamedSemaphore> lock;
    std::unique_ptr<platform::NamedSharedMemory> memory;

    // Creates or opens the three; all empty when one cannot be made.
    static AgentProxyQueueObjects Open(std::u16string_view name);
    bool Complete() const { return event && lock && memory; }
    void Reset() {
        event.reset();
        lock.reset();
        memory.reset();
    }
};

// The two named queues shared with the agent-proxy application and the other providers:
// "AgentProx_Out" (the proxy's records for the providers, read here) and "AgentProx_In" (the
// providers' records for the proxy, written here), each a 4 MiB shared region with a semaphore
// guarding it and a manual-reset event that says it holds records; and beside "AgentProx_Out"
// the small region of its readers' bits ("AgentProx_Outr", AgentProxyReaders, guarded by its
// semaphore). The objects are created by platform/NamedObjects.h. Open attaches this link as one
// reader of "AgentProx_Out" (counted in its header and holding one reader bit); Close (and the
// destructor) detaches it.
//
// Every wait on a queue's semaphore is bounded (kLockWaitMs unless the owner gives another
// bound), so a proxy that dies holding it makes a read or write fail instead of hanging the
// provider. Whatever is read from the regions goes through AgentProxyQueue's checks; malformed
// parts are dropped and reported to the problem sink.
//
// Threading: Open and Close by the owner; then Write may be called from any thread and Read from
// one reader thread at once (the queues themselves are guarded by the named semaphores).
class CAgentProxyChannel {
public:
    static constexpr DWORD kLockWaitMs = 5000;

    explicit CAgentProxyChannel(AgentProxyQueue::ProblemSink problems = {},
                                DWORD lockWaitMs = kLockWaitMs);
    ~CAgentProxyChannel();
    CAgentProxyChannel(const CAgentProxyChannel&) = delete;
    CAgentProxyChannel& operator=(const CAgentProxyChannel&) = delete;

    // Creates or opens the objects and attaches to "AgentProx_Out" (initialising a queue that
    // nobody has used yet). True at once when connected; false, with nothing kept and no reader
    // counted, when an object cannot be made, a semaphore cannot be taken in time, or 32 readers
    // are attached already.
    bool Open();
    bool IsConnected() const { return connected_; }

    // Appends a record to "AgentProx_In" and signals its event. Its read count is set to 0
    // first. False (nothing written) without a connection, while the proxy is not attached,
    // for an empty, malformed or too large record, or when the queue's semaphore cannot be
    // taken in time.
    bool Write(std::span<BYTE> record);

    // Waits until "AgentProx_Out" holds records or `stop` is set, then takes the first record
    // for `providerId` that this link has not taken before (AgentProxyQueue::Take) and resets the
    // queue's event once the queue is empty. Empty when stopped (`*stopped` set), when no record
    // was for this link, or when the semaphore could not be taken in time.
    std::optional<std::vector<BYTE>> Read(DWORD providerId, platform::StopSignal& stop,
                                          bool* stopped);

    // Detaches from "AgentProx_Out" (records for every provider that now wait for no other
    // reader leave the queue) and lets go of the objects. Repeatable.
    void Close();

private:
    // Initialises "AgentProx_In" when nobody has used it yet.
    bool PrepareIn();
    // Counts this link among the readers of "AgentProx_Out" and holds its reader bit.
    bool JoinOut();
    void Report(std::u16string_view problem) const;
    void Release();

    AgentProxyQueue::ProblemSink problems_;
    DWORD lockWaitMs_;
    bool connected_ = false;
    AgentProxyQueueObjects out_;
    AgentProxyQueueObjects in_;
    std::unique_ptr<platform::NamedSharedMemory> readers_;
    DWORD reader_ = 0;  // this link's bit among the readers, while connected
};
