#include "platform/ThreadExitKey.h"

#include "platform/win32/Win32Api.h"

namespace platform {

ThreadExitKey::ThreadExitKey(ExitCallback atThreadExit) {
    const Win32Dword index = ::FlsAlloc(atThreadExit);
    created_ = index != FLS_OUT_OF_INDEXES;
    key_ = static_cast<std::uint32_t>(index);
}

ThreadExitKey::~ThreadExitKey() {
    // The system may hand the values still set to the callback here, on this thread.
    if (created_) ::FlsFree(key_);
}

void ThreadExitKey::Set(void* value) {
    if (created_) ::FlsSetValue(key_, value);
}

}  // namespace platform
