// The trace sink's level and its output hook.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/Types.h"

// A trace sink: a level mask that decides which trace lines are formatted, and the output
// that receives the finished lines.
//
// Thread-safe: the level is one atomic word, read and written without a lock.
class CDebugLoggerBase {
public:
    // As a level: follow the registry value DebugLevel, read anew on every check.
    static constexpr DWORD kFollowRegistry = 0xFFFFFFFFu;

    CDebugLoggerBase() = default;
    virtual ~CDebugLoggerBase() = default;
    CDebugLoggerBase(const CDebugLoggerBase&) = delete;
    CDebugLoggerBase& operator=(const CDebugLoggerBase&) = delete;

    // Receives one finished trace line.
    virtual void TraceOut(std::u16string_view text) = 0;

    // The stored level or, when it is kFollowRegistry, the provider's DebugLevel profile value.
    DWORD GetTraceLevel() const;
    void SetTraceLevel(DWORD level) { level_.store(level, std::memory_order_relaxed); }

private:
    std::atomic<DWORD> level_{kFollowRegistry};
};
