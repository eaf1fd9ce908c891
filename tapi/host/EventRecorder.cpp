/*
 * Holds provider callbacks in a vector under one mutex, numbering each as it arrives and waking
 * threads blocked on a condition variable. Readers copy, count or filter the vector under the
 * lock; the waits re-run their test each time Record notifies, until it holds or the deadline
 * passes. The LockHeld helpers assume mutex_ is already held, which is why the public methods lock
 * first and the waits call them from inside their wait predicates.
 */
#include "tapi/host/EventRecorder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "tapi/TapiMessages.h"

namespace tapi {

void EventRecorder::Record(HostEvent event) {
    {
        std::lock_guard lock(mutex_);
        // Numbering and appending under the same lock keeps sequence order equal to vector order,
        // which WaitForEventsAfter relies on.
        event.sequence = next_sequence_++;
        events_.push_back(std::move(event));
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    recorded_.notify_all();
}

std::vector<HostEvent> EventRecorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::size_t EventRecorder::Count(const Predicate& matches) const {
    std::lock_guard lock(mutex_);
    return CountLockHeld(matches);
}

std::vector<HostEvent> EventRecorder::Filter(const Predicate& matches) const {
    std::lock_guard lock(mutex_);
    std::vector<HostEvent> found;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(found), matches);
    return found;
}

std::optional<HostEvent> EventRecorder::WaitFor(const Predicate& matches,
                                                std::chrono::milliseconds timeout) const {
    // The deadline is fixed before waiting, so spurious or unrelated wake-ups do not lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    std::optional<HostEvent> found;
    // wait_until tests the predicate before it blocks, so an event already recorded is returned
    // without waiting.
    recorded_.wait_until(lock, deadline, [&] {
        found = FindLockHeld(matches);
        return found.has_value();
    });
    return found;
}

bool EventRecorder::WaitForCount(const Predicate& matches, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // wait_until returns the predicate's last result, so true means the count was reached and
    // false a time-out.
    return recorded_.wait_until(lock, deadline, [&] { return CountLockHeld(matches) >= count; });
}

std::vector<HostEvent> EventRecorder::WaitForEventsAfter(std::uint64_t sequence,
                                                         std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto is_newer = [sequence](const HostEvent& event) { return event.sequence > sequence; };
    std::unique_lock lock(mutex_);
    recorded_.wait_until(lock, deadline, [&] {
        // Only the last event needs checking: if it is not newer, no earlier one is.
        return !events_.empty() && is_newer(events_.back());
    });
    // Sequences grow along the record (Clear keeps counting), so the newer ones form its tail.
    const auto first = std::partition_point(events_.begin(), events_.end(),
                                            [&](const HostEvent& event) { return !is_newer(event); });
    // With sequence 5 and numbers 3, 4, 6, 7 recorded, the partition starts at 6 and 6 and 7 are
    // returned; on time-out it lands at the end and the result is empty.
    return std::vector<HostEvent>(first, events_.end());
}

std::vector<LONG> EventRecorder::CompletionResults(DRV_REQUESTID request_id) const {
    std::lock_guard lock(mutex_);
    std::vector<LONG> results;
    for (const HostEvent& event : events_) {
        if (event.kind == CallbackKind::AsyncCompletion && event.request_id == request_id) {
            results.push_back(event.result);
        }
    }
    return results;
}

std::vector<DWORD> EventRecorder::CallStates(HTAPICALL call) const {
    std::lock_guard lock(mutex_);
    std::vector<DWORD> states;
    for (const HostEvent& event : events_) {
        if (event.kind == CallbackKind::LineEvent && event.call == call &&
            event.message == LINE_CALLSTATE) {
            // For LINE_CALLSTATE the new state travels in param1.
            states.push_back(static_cast<DWORD>(event.param1));
        }
    }
    return states;
}

void EventRecorder::Clear() {
    std::lock_guard lock(mutex_);
    // next_sequence_ is left alone, so numbers handed out earlier still order correctly against
    // later ones.
    events_.clear();
}

std::size_t EventRecorder::Forget(const Predicate& matches) {
    std::lock_guard lock(mutex_);
    // std::erase_if removes in place, keeping the survivors' order, and returns how many went.
    return static_cast<std::size_t>(std::erase_if(events_, matches));
}

std::optional<HostEvent> EventRecorder::FindLockHeld(const Predicate& matches) const {
    auto it = std::find_if(events_.begin(), events_.end(), matches);
    if (it == events_.end()) return std::nullopt;
    return *it;
}

std::size_t EventRecorder::CountLockHeld(const Predicate& matches) const {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), matches));
}

EventRecorder::Predicate IsKind(CallbackKind kind) {
    return [kind](const HostEvent& event) { return event.kind == kind; };
}

EventRecorder::Predicate IsLineMessage(DWORD message) {
    return [message](const HostEvent& event) {
        // LineCreate counts too, so messages delivered through the line-create callback, such as
        // LINE_CREATEDIALOGINSTANCE, match as well.
        return (event.kind == CallbackKind::LineEvent || event.kind == CallbackKind::LineCreate) &&
               event.message == message;
    };
}

EventRecorder::Predicate IsCompletionOf(DRV_REQUESTID request_id) {
    return [request_id](const HostEvent& event) {
        return event.kind == CallbackKind::AsyncCompletion && event.request_id == request_id;
    };
}

}  // namespace tapi
