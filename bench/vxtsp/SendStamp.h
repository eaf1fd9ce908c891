// The moment bytes reach a connection: the process's send system calls pass through this
// benchmark's own `send` and `sendmsg`, which take the time of the first one that a marked thread
// makes. A make-call whose dial the calling thread writes itself is timed to the kernel's
// acceptance of its bytes; one whose dial another thread writes leaves no time.
#pragma once

#include <atomic>
#include <cstdint>

namespace vxbench {

// Marks the calling thread for as long as it lives.
class StampSends {
public:
    StampSends();
    ~StampSends();
    StampSends(const StampSends&) = delete;
    StampSends& operator=(const StampSends&) = delete;
};

// The steady-clock time (ns) of the first send of a marked thread since the last Clear; 0 if none.
std::int64_t FirstMarkedSend();
void ClearMarkedSend();

}  // namespace vxbench
