#include "vxtsp/CallCounter.h"

#include <atomic>

namespace vxtsp {

namespace {

// The process-wide counter: the last id handed out, 0 at load.
std::atomic<DWORD> callCounter{0};

}  // namespace

DWORD NextCallId() {
    DWORD current = callCounter.load(std::memory_order_relaxed);
    DWORD next = 0;
    do {
        next = CallIdAfter(current);
    } while (!callCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

}  // namespace vxtsp
