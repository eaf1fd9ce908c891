#include "platform/ThreadExitKey.h"

#include <pthread.h>

#include <type_traits>

namespace platform {

static_assert(std::is_same_v<pthread_key_t, unsigned int>);

ThreadExitKey::ThreadExitKey(ExitCallback atThreadExit) {
    pthread_key_t key = 0;
    created_ = pthread_key_create(&key, atThreadExit) == 0;
    key_ = key;
}

ThreadExitKey::~ThreadExitKey() {
    // Values still set are not handed over: their threads' ends no longer call back.
    if (created_) pthread_key_delete(key_);
}

void ThreadExitKey::Set(void* value) {
    if (created_) pthread_setspecific(key_, value);
}

}  // namespace platform
