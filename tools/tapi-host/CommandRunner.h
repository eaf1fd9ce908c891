// Reads the host's commands from a stream (a script file, a pipe or a terminal) and carries
// them out one after the other.
#pragma once

#include <cstddef>
#include <istream>

namespace hostcli {

class HostSession;
class Output;

enum class InputMode {
    kScript,       // each command is printed ("> makecall 0 201") before it runs
    kInteractive,  // a prompt is shown before each line is read
};

struct RunSummary {
    std::size_t commands = 0;  // commands carried out
    std::size_t failed = 0;    // commands that failed, or lines that did not parse
    bool quit = false;         // ended by quit rather than by the end of the input
};

// Runs every command of `input` until its end or `quit`. A line that does not parse is
// reported and counted as failed; the run goes on with the next line.
RunSummary RunCommands(std::istream& input, HostSession& session, Output& output,
                       InputMode mode);

}  // namespace hostcli
