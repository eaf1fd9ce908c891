/*
 * Writes text to the borrowed file while holding the mutex and flushes after each write, so that
 * lines from two threads never interleave.
 */
#include "tools/tapi-host/Output.h"

namespace hostcli {

void Output::Line(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void Output::Prompt(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

}  // namespace hostcli
