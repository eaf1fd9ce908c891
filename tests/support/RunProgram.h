// Runs a program through the shell, as a person at a terminal would, and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vxtest {

struct ProgramRun {
    int status = -1;   // the exit status; -1 when the program could not be started
    std::string text;  // what it wrote to the stream the command line sends to the pipe
};

// Runs `command` with /bin/sh and reads its standard output to the end.
inline ProgramRun RunProgram(const std::string& command) {
    ProgramRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.text.append(buffer, got);
    }
    run.status = WEXITSTATUS(::pclose(pipe));
    return run;
}

}  // namespace vxtest
