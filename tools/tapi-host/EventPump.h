// Follows the callbacks a provider makes into the host as they arrive: names the calls the
// provider announces, prints each callback as one line, and lets the command thread wait for
// one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tapi/host/EventRecorder.h"
#include "tools/tapi-host/HostNames.h"
#include "tools/tapi-host/Output.h"

namespace hostcli {

// One printed line for a callback: tapi::Describe's text followed by the host's reading of it
// in brackets ("[line0 call1 CONNECTED]").
std::string EventLine(const tapi::HostEvent& event, const HostNames& names);

// Lifetime: the constructor starts the following thread, the destructor stops and joins it;
// the recorder, names and output must outlive the pump. Thread-safe: the following thread
// appends to the followed list under `mutex_`, the command thread waits on it; the printing
// and the naming happen outside that lock (Output and HostNames have their own).
class EventPump {
public:
    using Predicate = std::function<bool(const tapi::HostEvent&)>;

    EventPump(const tapi::EventRecorder& recorder, HostNames& names, Output& output);
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // The first followed callback that matches and that no earlier wait returned, waiting for
    // one for at most `timeout`. So each callback satisfies one wait: two waits for CONNECTED
    // need two, and a wait for a completion does not skip a state change that came before it.
    // A match is always printed (and its call named) before it is returned.
    std::optional<tapi::HostEvent> WaitFor(const Predicate& matches,
                                           std::chrono::milliseconds timeout);

    // Waits until every callback recorded before the call has been printed, for at most
    // `timeout`.
    void Drain(std::chrono::milliseconds timeout);

    // Forgets the followed callbacks that match, so no later wait sees them (a closed call's).
    void Forget(const Predicate& matches);

private:
    void Run();
    void Follow(const tapi::HostEvent& event);

    const tapi::EventRecorder& recorder_;
    HostNames& names_;
    Output& output_;

    std::mutex mutex_;
    std::condition_variable followed_changed_;
    std::vector<tapi::HostEvent> followed_;  // guarded by mutex_
    std::vector<bool> matched_;              // guarded by mutex_: per followed callback
    std::uint64_t last_followed_ = 0;        // guarded by mutex_: the newest one's sequence
    bool stopping_ = false;                  // guarded by mutex_
    std::thread thread_;                     // started last, joined first
};

}  // namespace hostcli
