// The framework's trace calls.
//
// A trace line is formatted only when its level shares a bit with the sink's current level, so
// tracing costs one level check when it is off. Formats are UTF-16 printf-style formats
// (platform::WideFormat); a line is cut to kMaxTraceChars characters. Tracing never throws: a
// line that cannot be formatted (no memory, a format that does not match its arguments) is
// dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "framework/CDebugLoggerBase.h"
#include "platform/WideText.h"

// Trace levels: bits of the level mask.
namespace trace_level {
inline constexpr DWORD kGeneral = 0x1;       // general messages and warnings
inline constexpr DWORD kDeviceIds = 0x8;     // device ids changing, dialing location
inline constexpr DWORD kThreads = 0x40;      // threads starting and ending
inline constexpr DWORD kCalls = 0x100;       // call objects made, marked deleted, deleted
inline constexpr DWORD kProblems = 0x400;    // failures worth a look
inline constexpr DWORD kAgentProxy = 0x4000;
}  // namespace trace_level

inline constexpr std::size_t kMaxTraceChars = 1024;

// The one process-wide sink, made on first use (thread-safe) with the level following the
// registry, and living to process exit.
CDebugLoggerBase& GetLogger();

// Hands a finished line to the sink, cut to kMaxTraceChars.
void TraceText(std::u16string text);

template <typename... Args>
void Trace(DWORD level, std::u16string_view format, const Args&... args) noexcept {
    try {
        if ((GetLogger().GetTraceLevel() & level) == 0) return;
        std::optional<std::u16string> line = platform::TryWideFormat(format, args...);
        if (line) TraceText(std::move(*line));
    } catch (...) {
        // Dropped, as a line without a buffer is.
    }
}

template <typename... Args>
void TraceGeneral(std::u16string_view format, const Args&... args) noexcept {
    Trace(trace_level::kGeneral, format, args...);
}
