#include "platform/ThreadSystem.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/Thread.h"

namespace platform::detail {
namespace {

// A forked child's only thread has a new id but inherits the forking thread's cache.
void ForgetThreadIdInChild() { cachedThreadId = 0; }

}  // namespace

DWORD SystemThreadId() {
    static const int registered = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);
    (void)registered;
    return static_cast<DWORD>(gettid());
}

void NameCurrentThread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace platform::detail
