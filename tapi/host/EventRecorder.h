// Keeps every callback a provider made into the host, so that tests can look at them and wait
// for one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "tapi/host/HostEvent.h"

namespace tapi {

// Thread-safe: providers record from any thread (TAPI's calling thread, their timer and network
// threads) while tests read and wait on their own. `mutex_` guards `events_` and
// `next_sequence_`; nothing is called out to while it is held except the caller's predicate,
// which must not touch the recorder.
class EventRecorder {
public:
    using Predicate = std::function<bool(const HostEvent&)>;

    // Appends the event, numbering it, and wakes every waiter.
    void Record(HostEvent event);

    // A copy of every event recorded so far, in the order of arrival.
    std::vector<HostEvent> Events() const;

    // How many recorded events match.
    std::size_t Count(const Predicate& matches) const;
    // The recorded events that match, in the order of arrival.
    std::vector<HostEvent> Filter(const Predicate& matches) const;

    // The first recorded event that matches, waiting for one to arrive for at most `timeout`
    // (events recorded before the call count too). Empty on time-out.
    std::optional<HostEvent> WaitFor(const Predicate& matches,
                                     std::chrono::milliseconds timeout) const;

    // Waits until at least `count` recorded events match; false on time-out.
    bool WaitForCount(const Predicate& matches, std::size_t count,
                      std::chrono::milliseconds timeout) const;

    // Every recorded event numbered above `sequence`, in order, waiting for at least one to
    // arrive for at most `timeout`; empty on time-out. Lets a reader follow the events as they
    // come without scanning the whole record each time.
    std::vector<HostEvent> WaitForEventsAfter(std::uint64_t sequence,
                                              std::chrono::milliseconds timeout) const;

    // The results of every completion recorded for the request id, in the order of arrival.
    std::vector<LONG> CompletionResults(DRV_REQUESTID request_id) const;

    // The states of every LINE_CALLSTATE recorded for the TAPI call handle, in order.
    std::vector<DWORD> CallStates(HTAPICALL call) const;

    // Forgets every event (numbering goes on).
    void Clear();
    // Forgets the events that match (a closed call's, say); the others keep their order and
    // numbers. Answers how many were forgotten.
    std::size_t Forget(const Predicate& matches);

private:
    std::optional<HostEvent> FindLockHeld(const Predicate& matches) const;
    std::size_t CountLockHeld(const Predicate& matches) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<HostEvent> events_;
    std::uint64_t next_sequence_ = 1;
};

// Predicates for the common waits.
EventRecorder::Predicate IsKind(CallbackKind kind);
EventRecorder::Predicate IsLineMessage(DWORD message);
EventRecorder::Predicate IsCompletionOf(DRV_REQUESTID request_id);

}  // namespace tapi
