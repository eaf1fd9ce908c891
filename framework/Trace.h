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
#include <span>
#include <string>
#include <utility>
#include <string_view>

#include "framework/CDebugLoggerBase.h"
#include "platform/WideText.h"

namespace platform {
class Module;
}  // namespace platform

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
void Trace(DWORD level, platform::FormatString format, const Args&... args) noexcept {
    try {
        if ((GetLogger().GetTraceLevel() & level) == 0) return;
        std::optional<std::u16string> line = platform::TryWideFormat(format, args...);
        if (line) TraceText(std::move(*line));
    } catch (...) {
        // Dropped, as a line without a buffer is.
    }
}

template <typename... Args>
void TraceGeneral(platform::FormatString format, const Args&... args) noexcept {
    Trace(trace_level::kGeneral, format, args...);
}

// The most characters a string resource used as a trace format may have.
inline constexpr std::size_t kMaxTraceResourceChars = 512;

// The string resource `id` of `module`, or of the provider library's own module (the one the
// provider object was built in) when `module` is null, cut to kMaxTraceResourceChars; none when
// the module has no such string.
std::optional<std::u16string> LoadTraceResource(DWORD id,
                                                const platform::Module* module = nullptr);

// Traces, at the general level, the string resource `id` of `module` (null: the provider
// library's own) formatted with `args` as Trace formats them; the module's own string table is
// part of the program, as a literal format is. Nothing when the level is off (the string is not
// even looked up), when the module has no such string, or when the string does not match the
// arguments.
template <typename... Args>
void TraceResourceOf(const platform::Module* module, DWORD id, const Args&... args) noexcept {
    try {
        if ((GetLogger().GetTraceLevel() & trace_level::kGeneral) == 0) return;
        const std::optional<std::u16string> format = LoadTraceResource(id, module);
        if (!format || (GetLogger().GetTraceLevel() & trace_level::kGeneral) == 0) return;
        const platform::detail::FormatArg erased[sizeof...(Args) + 1] = {
            platform::detail::MakeFormatArg(args)..., platform::detail::FormatArg{}};
        std::optional<std::u16string> line =
            platform::detail::FormatWithArgs(*format, std::span(erased, sizeof...(Args)));
        if (line) TraceText(std::move(*line));
    } catch (...) {
        // Dropped, as a line without a buffer is.
    }
}

// TraceResourceOf the provider library's own module. This provider's library carries no
// string table, so the framework itself traces with Trace.
template <typename... Args>
void TraceResource(DWORD id, const Args&... args) noexcept {
    TraceResourceOf(nullptr, id, args...);
}
