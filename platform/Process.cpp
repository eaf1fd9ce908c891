/*
 * Wraps the C runtime's environment and terminal calls, choosing the POSIX or the Microsoft
 * function at compile time. Names that are empty or hold '=' are refused before any system call.
 */
#include "platform/Process.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {

// An '=' would split the stored name=value entry, so such a name could not be read back.
bool IsVariableName(const std::string& name) {
    return !name.empty() && name.find('=') == std::string::npos;
}

}  // namespace

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
    if (!IsVariableName(name)) return false;
#ifdef _WIN32
    // Windows has no empty variables: an empty text removes the variable there.
    return _putenv_s(name.c_str(), value.c_str()) == 0;
#else
    // An overwrite flag of 1 replaces an existing value instead of keeping it.
    return setenv(name.c_str(), value.c_str(), /*overwrite=*/1) == 0;
#endif
}

bool UnsetEnvironmentValue(const std::string& name) {
    if (!IsVariableName(name)) return false;
#ifdef _WIN32
    return _putenv_s(name.c_str(), "") == 0;
#else
    return unsetenv(name.c_str()) == 0;
#endif
}

bool StandardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

}  // namespace platform
