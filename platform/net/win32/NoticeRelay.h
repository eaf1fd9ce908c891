// Hands a connection's notices to its owner one at a time, never inside the owner's own call.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::net {

// WinHTTP may complete a send or a receive at once, on the thread that asked for it and inside
// that call. The owner makes such calls holding its own locks, while a notice already running on
// a WinHTTP thread may be waiting for those locks: running the early completion on the calling
// thread would then wait for that notice, which waits for the caller. So a notice that arrives
// inside a call of the connection (see CallScope) runs on a worker thread instead, as the notices
// of every other transport do.
//
// Lifetime: shared. Work handed to a worker keeps the relay alive until it has run; `Idle` says
// when none is left, so the owner can keep its module loaded until then.
// Threading: any thread. Notices run one at a time (a recursive mutex: a notice may close the
// socket or send, and a send may complete inside it).
class NoticeRelay : public std::enable_shared_from_this<NoticeRelay> {
public:
    // Marks the calling thread as inside a call of this relay's connection while it lives.
    class CallScope {
    public:
        explicit CallScope(const NoticeRelay& relay);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        const NoticeRelay* const previous_;
    };

    // Runs the notice now, after any notice running on another thread, or on a worker when the
    // calling thread is inside a call of the connection. False when no worker could take it.
    bool Deliver(std::function<void()> notice);

    // Runs `work` on a worker thread, outside the order of the notices. False when no worker
    // could take it.
    bool RunOnWorker(std::function<void()> work);

    // True when no work handed to a worker is still waiting or running.
    bool Idle() const { return pendingWork_.load(std::memory_order_acquire) == 0; }

private:
    bool InsideCall() const;
    void RunNotice(const std::function<void()>& notice);

    std::recursive_mutex deliveryMutex_;
    std::atomic<int> pendingWork_{0};
};

}  // namespace platform::net
