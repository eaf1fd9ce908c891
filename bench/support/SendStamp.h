// The moment bytes are handed to a connection: the process's send system calls pass through this
// benchmark's own `send` and `sendmsg`, which time the first one that a marked thread makes, both
// when it is called and when it returns (on loopback the kernel delivers the bytes to the peer,
// and wakes its thread, inside the call). A make-call whose dial the calling thread writes itself
// is timed to its send; one whose dial another thread writes leaves no time.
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

// The steady-clock times since its epoch, in ns, of the first send of a marked thread since the
// last ClearMarkedSend (one that took bytes): when it was called and when it returned; 0 if none.
std::int64_t FirstMarkedSendCalled();
std::int64_t FirstMarkedSendReturned();
void ClearMarkedSend();

}  // namespace vxbench
