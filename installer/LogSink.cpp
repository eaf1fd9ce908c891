/*
 * Implements the logger's outputs: a stdio sink that writes each line as UTF-8 and flushes it, and
 * a debugger sink, chosen at compile time, that falls back to standard error.
 */
#include "installer/LogSink.h"

#include <string>

#include "platform/DebugString.h"
#include "platform/WideText.h"

namespace vxtspinstaller {

void StreamLogSink::Write(std::u16string_view line) {
    const std::string utf8 = platform::Utf16ToUtf8(line);
    std::fwrite(utf8.data(), 1, utf8.size(), stream_);
    // Flushing after each line hands the entry on at once instead of leaving it in the stream's
    // buffer.
    std::fflush(stream_);
}

StreamLogSink& StreamLogSink::StandardOutput() {
    // Function-local statics are created once, on first use, and their initialisation is
    // thread-safe.
    static StreamLogSink sink(stdout);
    return sink;
}

StreamLogSink& StreamLogSink::StandardError() {
    static StreamLogSink sink(stderr);
    return sink;
}

void DebugStringLogSink::Write(std::u16string_view line) { platform::WriteDebugString(line); }

LogSink& DebuggerOutput() {
    if constexpr (platform::kHasDebugStrings) {
        static DebugStringLogSink sink;
        return sink;
    } else {
        return StreamLogSink::StandardError();
    }
}

}  // namespace vxtspinstaller
