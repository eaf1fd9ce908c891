// platform/ui/TerminalIo.h on Linux: read, write and termios.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ui/TerminalIo.h"

namespace platform::ui {

// A read that a signal interrupts before any byte arrives returns -1 with errno EINTR; only that
// case is retried, and any other failure is returned as it is.
long ReadTerminal(int fd, char* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long WriteTerminal(int fd, const char* data, std::size_t size) {
    ssize_t written = 0;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    return static_cast<long>(written);
}

// isatty answers 1 for a terminal and 0 for anything else, such as a pipe or a file.
bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

struct NoEchoTerminal::Saved {
    int fd;
    termios mode;
};

NoEchoTerminal::NoEchoTerminal(int fd) {
    termios saved{};
    // When `fd` is no terminal, tcgetattr fails and saved_ stays null, so the destructor restores
    // nothing.
    if (::tcgetattr(fd, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    // VMIN 1 with VTIME 0 makes each read wait until at least one byte is there, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The old mode is kept only once the new one took effect. TCSAFLUSH drops input typed but not
    // yet read.
    if (::tcsetattr(fd, TCSAFLUSH, &raw) == 0) saved_ = std::make_unique<Saved>(Saved{fd, saved});
}

NoEchoTerminal::~NoEchoTerminal() {
    if (saved_) ::tcsetattr(saved_->fd, TCSAFLUSH, &saved_->mode);
}

}  // namespace platform::ui
