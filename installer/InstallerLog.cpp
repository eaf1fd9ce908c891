/*
 * Keeps the logger's two thresholds and two replaceable outputs in atomics and turns each admitted
 * entry into one finished line. WriteLogEntry checks both thresholds, cuts an overlong message,
 * formats the line once, and hands it to each admitting output. ScopedLogSinks swaps the outputs
 * and later restores the previous ones.
 */
#include "installer/InstallerLog.h"

#include <atomic>

#include "client/text/FormatTimestamp.h"
#include "platform/Thread.h"

namespace vxtspinstaller {
namespace {

std::atomic<LONG> consoleLevel{kDefaultLogLevel};
std::atomic<LONG> debuggerLevel{kDefaultLogLevel};

// Replacements of the outputs; null: standard output and the debugger output (LogSink.h).
std::atomic<LogSink*> consoleSink{nullptr};
std::atomic<LogSink*> debuggerSink{nullptr};

// The acquire load pairs with the exchange and the release store in ScopedLogSinks, so a sink
// installed there is seen fully built.
LogSink& Console() {
    LogSink* sink = consoleSink.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : StreamLogSink::StandardOutput();
}

LogSink& Debugger() {
    LogSink* sink = debuggerSink.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : DebuggerOutput();
}

// A threshold of 0 (or below) turns its output off, even for entries of a level below 1.
bool Admits(LONG threshold, LONG level) { return threshold > 0 && threshold >= level; }

}  // namespace

void SetConsoleLevel(LONG level) { consoleLevel.store(level); }
void SetDebuggerLevel(LONG level) { debuggerLevel.store(level); }
LONG ConsoleLevel() { return consoleLevel.load(); }
LONG DebuggerLevel() { return debuggerLevel.load(); }

std::u16string_view LevelTag(LONG level) {
    switch (level) {
        case kLogError:
            return u"[ERROR] ";
        case kLogWarning:
            return u"[WARN]  ";
        case kLogApplication:
            return u"[APP]  ";
        case kLogDebug:
            return u"[DEBUG] ";
        case kLogTrace:
            return u"[TRACE] ";
        default:
            return u"[UNKNOWN] ";
    }
}

std::u16string FormatLogLine(std::u16string_view timestamp, DWORD threadId, LONG level,
                             std::u16string_view message) {
    return korvex::FormatWide(u"%s [korvex_Tapi] [TID=%ld] %s %s\n", timestamp, threadId,
                              LevelTag(level), message);
}

void WriteLogEntry(LONG level, std::u16string message) {
    const bool toConsole = Admits(ConsoleLevel(), level);
    const bool toDebugger = Admits(DebuggerLevel(), level);
    // Returning here skips building the time stamp and the line when no output would take the
    // entry.
    if (!toConsole && !toDebugger) return;
    // The cut happens before the line is built, so the line is at most the limit plus the fixed
    // parts around the message.
    if (message.size() > kMaxLogMessageLength) message.resize(kMaxLogMessageLength);
    const std::u16string line =
        FormatLogLine(korvex::FormatTimestamp(), platform::CurrentThreadId(), level, message);
    if (toConsole) Console().Write(line);
    if (toDebugger) Debugger().Write(line);
}

// Each exchange returns the sink that was in use before, so nested scopes restore in reverse
// order.
ScopedLogSinks::ScopedLogSinks(LogSink& console, LogSink& debugger)
    : previousConsole_(consoleSink.exchange(&console, std::memory_order_acq_rel)),
      previousDebugger_(debuggerSink.exchange(&debugger, std::memory_order_acq_rel)) {}

ScopedLogSinks::~ScopedLogSinks() {
    consoleSink.store(previousConsole_, std::memory_order_release);
    debuggerSink.store(previousDebugger_, std::memory_order_release);
}

}  // namespace vxtspinstaller
