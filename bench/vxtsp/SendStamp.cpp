/*
 * Defines send and sendmsg for the process; each calls the next definition that dlsym finds and
 * then may stamp the time. A stamp is taken only when the calling thread is marked by a live
 * StampSends and the call sent at least one byte. Only the first such stamp since ClearMarkedSend
 * is kept.
 */
#include "bench/vxtsp/SendStamp.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "bench/vxtsp/StampingTransport.h"

namespace vxbench {
namespace {

// Thread-local, so a mark on one thread never stamps another thread's sends.
constinit thread_local bool marked = false;
std::atomic<std::int64_t> firstSend{0};

void Stamp(ssize_t result) {
    // Failed sends (negative) and empty sends (zero) leave no stamp.
    if (!marked || result <= 0) return;
    std::int64_t none = 0;
    // The exchange succeeds only while the value is still 0, so the earliest stamp wins and later
    // sends leave it unchanged.
    firstSend.compare_exchange_strong(none, NowNs());
}

template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT finds the definition that comes after this one, the C library's own.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

StampSends::StampSends() { marked = true; }
StampSends::~StampSends() { marked = false; }

std::int64_t FirstMarkedSend() { return firstSend.load(); }
void ClearMarkedSend() { firstSend.store(0); }

}  // namespace vxbench

// The C library's calls, found once, with the time taken after they return.
extern "C" ssize_t send(int socket, const void* data, size_t size, int flags) {
    // The static local resolves the symbol once; the language makes its initialization
    // thread-safe.
    static const auto next = vxbench::Next<ssize_t (*)(int, const void*, size_t, int)>("send");
    const ssize_t result = next(socket, data, size, flags);
    vxbench::Stamp(result);
    return result;
}

extern "C" ssize_t sendmsg(int socket, const struct msghdr* message, int flags) {
    static const auto next = vxbench::Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    const ssize_t result = next(socket, message, flags);
    vxbench::Stamp(result);
    return result;
}
