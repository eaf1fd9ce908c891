#pragma once

// The installer's logger: one line per entry, to the console and to the debugger output, each
// with its own level threshold. Line: "<timestamp> [korvex_Tapi] [TID=<thread id>] <tag> <text>\n"
// with the timestamp of FormatTimestamp ("03/07 14:05:09:0042").
//
// Never log a secret: not the second argument of /install (it carries the password), not the
// `setup` value, not an api token. Console output may be captured by deployment tools.
//
// Thread-safe: entries may be written from any thread; each formats into its own buffers and
// hands every output the finished line in one call. The thresholds are atomics, meant to be set
// before entries are written.

#include <string>
#include <string_view>

#include "client/text/FormatWide.h"
#include "installer/LogSink.h"
#include "platform/Types.h"

namespace vxtspinstaller {

// Entry levels; an output shows an entry when its threshold is the entry's level or more, and a
// threshold of 0 (or below) turns the output off.
inline constexpr LONG kLogError = 1;
inline constexpr LONG kLogWarning = 2;
inline constexpr LONG kLogApplication = 3;
inline constexpr LONG kLogDebug = 4;
inline constexpr LONG kLogTrace = 5;

// Both thresholds start at this, and the installer sets them to it again at start: only error
// entries are shown.
inline constexpr LONG kDefaultLogLevel = 1;

// A formatted message longer than this many UTF-16 units is cut to it, so the line handed to
// the outputs is bounded whatever its arguments hold.
inline constexpr std::size_t kMaxLogMessageLength = 65536;

void SetConsoleLevel(LONG level);
void SetDebuggerLevel(LONG level);
LONG ConsoleLevel();
LONG DebuggerLevel();

// "[ERROR] ", "[WARN]  ", "[APP]  ", "[DEBUG] ", "[TRACE] " for levels 1 to 5, else "[UNKNOWN] ".
std::u16string_view LevelTag(LONG level);

// The finished line of one entry (the message is an argument of the line format, never a format).
std::u16string FormatLogLine(std::u16string_view timestamp, DWORD threadId, LONG level,
                             std::u16string_view message);

// Writes an already formatted message as an entry of `level` to the outputs whose threshold
// admits it, with the current time stamp and the calling thread's id.
void WriteLogEntry(LONG level, std::u16string message);

// Formats one entry (FormatWide: "%s" takes wide text) and writes it.
template <typename... Args>
void LogWrite(LONG level, platform::FormatString format, const Args&... args) {
    WriteLogEntry(level, korvex::FormatWide(format, args...));
}

// An error entry; not even formatted when both outputs are off.
template <typename... Args>
void LogError(platform::FormatString format, const Args&... args) {
    if (ConsoleLevel() <= 0 && DebuggerLevel() <= 0) return;
    LogWrite(kLogError, format, args...);
}

// A debug entry; formatted only when an output shows debug entries.
template <typename... Args>
void LogDebug(platform::FormatString format, const Args&... args) {
    if (ConsoleLevel() < kLogDebug && DebuggerLevel() < kLogDebug) return;
    LogWrite(kLogDebug, format, args...);
}

// Sends the console and debugger outputs to `console` and `debugger` for the life of this
// object, then restores the previous outputs. Does not own the sinks, which must outlive it.
// Install and remove it while no other thread logs.
class ScopedLogSinks {
public:
    ScopedLogSinks(LogSink& console, LogSink& debugger);
    ~ScopedLogSinks();
    ScopedLogSinks(const ScopedLogSinks&) = delete;
    ScopedLogSinks& operator=(const ScopedLogSinks&) = delete;

private:
    LogSink* previousConsole_;
    LogSink* previousDebugger_;
};

}  // namespace vxtspinstaller
