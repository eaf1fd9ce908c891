#pragma once

// The outputs of the installer's logger: the console (standard output) and the "debugger".
// Windows' OutputDebugStringW has no counterpart here, so the debugger output is the standard
// error stream; tests install their own sinks with ScopedLogSinks (InstallerLog.h).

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
    // The debugger: standard error.
    static StreamLogSink& StandardError();

private:
    std::FILE* stream_;
};

}  // namespace vxtspinstaller
