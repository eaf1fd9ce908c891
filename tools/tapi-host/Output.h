// Where the command-line host writes: whole lines, from the command thread and the thread that
// follows the provider's callbacks, never mixed within a line.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace hostcli {

// Lifetime: does not own the file, which must outlive it. Thread-safe: one mutex serialises the
// lines, each written whole and flushed, so a reader of a pipe sees every line as it happens.
class Output {
public:
    explicit Output(std::FILE* file) : file_(file) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Line(std::string_view text);
    // Writes `text` without a line end (the interactive prompt).
    void Prompt(std::string_view text);

private:
    std::mutex mutex_;
    std::FILE* file_;  // guarded by mutex_
};

}  // namespace hostcli
