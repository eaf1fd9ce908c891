// The process's environment variables and standard streams, the same way on both systems
// (setenv and isatty on Linux, _putenv_s and _isatty on Windows).
//
// Not thread-safe with respect to other changes of the environment: set variables before
// starting threads that read them.
#pragma once

#include <string>

namespace platform {

// Sets (or replaces) a variable of the process's environment, as std::getenv reads it. False
// when the system refuses (an empty name, a name holding '='). Windows has no empty variables:
// an empty `value` removes the variable there.
bool SetEnvironmentValue(const std::string& name, const std::string& value);

// Removes a variable; true also when it was not set.
bool UnsetEnvironmentValue(const std::string& name);

// Whether standard input is a terminal (an interactive console on Windows).
bool StandardInputIsTerminal();

}  // namespace platform
