// platform/ui/TerminalIo.h on Windows: the C runtime's descriptors and the console's input mode.
#include <io.h>

#include "platform/ui/TerminalIo.h"

#include "platform/win32/Win32Api.h"

namespace platform::ui {
namespace {

// The console's limit for one read or write call.
constexpr std::size_t kMaxChunk = 1U << 30;

}  // namespace

long ReadTerminal(int fd, char* buffer, std::size_t size) {
    // The size is clamped before the cast to unsigned, so a request of 3 GiB reads at most 1 GiB;
    // the caller reads again for the rest.
    return ::_read(fd, buffer, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}

long WriteTerminal(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}

// GetConsoleMode succeeds only on a console handle, so a descriptor redirected to a file or pipe
// gives false.
bool IsTerminal(int fd) {
    Win32Dword mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

struct NoEchoTerminal::Saved {
    HANDLE console;
    Win32Dword mode;
};

NoEchoTerminal::NoEchoTerminal(int fd) {
    const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    Win32Dword mode = 0;
    if (console == INVALID_HANDLE_VALUE || ::GetConsoleMode(console, &mode) == 0) return;
    // Clearing processed input stops the system from handling Ctrl-C itself, so it arrives as a
    // character; clearing line input lets each key reach the reader without waiting for Enter.
    const Win32Dword raw = mode & ~static_cast<Win32Dword>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT |
                                                           ENABLE_PROCESSED_INPUT);
    // `mode` is saved only after SetConsoleMode succeeded, so the destructor puts back exactly the
    // mode that was replaced.
    if (::SetConsoleMode(console, raw) != 0) saved_ = std::make_unique<Saved>(Saved{console, mode});
}

NoEchoTerminal::~NoEchoTerminal() {
    if (saved_) ::SetConsoleMode(saved_->console, saved_->mode);
}

}  // namespace platform::ui
