// Private to platform/: the system's side of Thread.h, one implementation per system
// (linux/ThreadSystem.cpp, win32/ThreadSystem.cpp).
#pragma once

#include <string>

#include "platform/Types.h"

namespace platform::detail {

// The calling thread's id as the system numbers threads (never 0).
DWORD SystemThreadId();

// Gives the calling thread a name the system's tools show; `name` is at most
// Thread::kMaxNameLength characters. Failures are ignored (a name is only a help).
void NameCurrentThread(const std::string& name);

}  // namespace platform::detail
