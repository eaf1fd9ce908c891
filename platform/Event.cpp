#include "platform/Event.h"

#include <chrono>

namespace platform {

Event::Event(EventReset reset, bool initially_signalled)
    : reset_(reset), signalled_(initially_signalled) {}

void Event::Set() {
    // Notifying under the lock lets a released waiter destroy the event as soon as its wait
    // returns: this thread touches nothing of the event after the waiter can run.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    if (reset_ == EventReset::kManual) {
        signalled_cv_.notify_all();
    } else {
        signalled_cv_.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

DWORD Event::Wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    const auto is_signalled = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
        signalled_cv_.wait(lock, is_signalled);
    } else if (!signalled_cv_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       is_signalled)) {
        return WAIT_TIMEOUT;
    }
    if (reset_ == EventReset::kAuto) signalled_ = false;
    return WAIT_OBJECT_0;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

}  // namespace platform
