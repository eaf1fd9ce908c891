#include "bench/support/SendStamp.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>

namespace vxbench {
namespace {

constinit thread_local bool marked = false;
std::atomic<std::int64_t> firstSend{0};
std::atomic<std::int64_t> firstCalled{0};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The call's time is stored after the return's, so a reader that sees a return sees its call
// once it reads again; the benchmarks read both after the marked thread's call has ended.
void Stamp(std::int64_t called, ssize_t result) {
    if (!marked || result <= 0) return;
    std::int64_t none = 0;
    if (firstSend.compare_exchange_strong(none, Now())) firstCalled.store(called);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

StampSends::StampSends() { marked = true; }
StampSends::~StampSends() { marked = false; }

std::int64_t FirstMarkedSendCalled() { return firstCalled.load(); }
std::int64_t FirstMarkedSendReturned() { return firstSend.load(); }
void ClearMarkedSend() {
    firstSend.store(0);
    firstCalled.store(0);
}

}  // namespace vxbench

// The C library's calls, found once, with the time taken after they return.
extern "C" ssize_t send(int socket, const void* data, size_t size, int flags) {
    static const auto next = vxbench::Next<ssize_t (*)(int, const void*, size_t, int)>("send");
    const std::int64_t called = vxbench::Now();
    const ssize_t result = next(socket, data, size, flags);
    vxbench::Stamp(called, result);
    return result;
}

extern "C" ssize_t sendmsg(int socket, const struct msghdr* message, int flags) {
    static const auto next = vxbench::Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    const std::int64_t called = vxbench::Now();
    const ssize_t result = next(socket, message, flags);
    vxbench::Stamp(called, result);
    return result;
}
