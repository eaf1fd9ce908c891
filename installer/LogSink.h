#pragma once

// The outputs of the installer's logger: the console (standard output) and the debugger: the
// system's debugger output on Windows (OutputDebugStringW), and the standard error stream where
// the system has none. Tests install their own sinks with ScopedLogSinks (InstallerLog.h).

#include <cstdio>
#include <string_view>

namespace vxtspinstaller {

// One output. Thread-safe: Write may be called from several threads at once; each call gets one
// finished line, ending in '\n', which must not be interleaved with other lines.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(std::u16string_view line) = 0;
};

// Writes each line as UTF-8 to a stdio stream in one call and flushes it. The line is data,
// never a format. Thread-safe (stdio locks the stream for each call).
class StreamLogSink final : public LogSink {
public:
    explicit StreamLogSink(std::FILE* stream) : stream_(stream) {}

    // Interface
    void Write(std::u16string_view line) override;

    // The console: standard output.
    static StreamLogSink& StandardOutput();
    // Standard error.
    static StreamLogSink& StandardError();

private:
    std::FILE* stream_;
};

// Hands each line to the system's debugger output (platform/DebugString.h). Thread-safe.
class DebugStringLogSink final : public LogSink {
public:
    // Interface
    void Write(std::u16string_view line) override;
};

// The debugger: a DebugStringLogSink where the system has a debugger output, else standard
// error.
LogSink& DebuggerOutput();

}  // namespace vxtspinstaller
