// The program's command-line arguments as UTF-16 text.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name. On Windows they come from the system's own wide
// command line: the narrow `argv` that `main` gets there is in the ANSI code page, which
// corrupts what it cannot hold, so `argv` is not read. Elsewhere `argv` is read as UTF-8.
std::vector<std::u16string> ProgramArguments(int argc, char** argv);

}  // namespace platform
