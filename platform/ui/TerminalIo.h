// The terminal host's reads and writes of its descriptors, and a terminal without echo: the part
// of platform/ui/TerminalDialogHost that differs between systems. Private to platform/ui/.
#pragma once

#include <cstddef>
#include <memory>

namespace platform::ui {

inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;

// Up to `size` bytes from `fd` (an interrupted read is made again); 0 at the end of the input,
// less than 0 on failure.
long ReadTerminal(int fd, char* buffer, std::size_t size);
// Up to `size` bytes to `fd` (an interrupted write is made again); less than 1 on failure.
long WriteTerminal(int fd, const char* data, std::size_t size);
// Whether `fd` is a terminal (a console on Windows), where a person types.
bool IsTerminal(int fd);

// Turns the terminal's echo and line editing off for as long as it lives (Ctrl-C too, so it
// reaches the reader instead of ending the process with the echo still off). Does nothing when
// `fd` is no terminal.
class NoEchoTerminal {
public:
    explicit NoEchoTerminal(int fd);
    ~NoEchoTerminal();
    NoEchoTerminal(const NoEchoTerminal&) = delete;
    NoEchoTerminal& operator=(const NoEchoTerminal&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;  // null when nothing was changed
};

}  // namespace platform::ui
