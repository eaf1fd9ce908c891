// The process's source of call ids.
#pragma once

#include "platform/Types.h"

namespace vxtsp {

// The next call id of the process: 1 for the first call after load, then 2, 3 and so on,
// unique among the values handed out. A call id of 0 means "none" to the framework, so after
// 2^32 - 1 ids the count goes on at 1 rather than handing out 0.
//
// Thread-safe: the one process-wide counter is taken and increased in a single atomic step.
DWORD NextCallId();

// The id that follows `last`: last + 1, or 1 after 0xFFFFFFFF.
constexpr DWORD CallIdAfter(DWORD last) { return last == 0xFFFFFFFFu ? 1 : last + 1; }

}  // namespace vxtsp
