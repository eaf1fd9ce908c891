/*
 * Converts each command-line argument after the program name from UTF-8 to UTF-16, in order.
 */
#include "platform/ProgramArguments.h"

#include "platform/WideText.h"

namespace platform {

std::vector<std::u16string> ProgramArguments(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8ToUtf16(argv[i]));
    return args;
}

}  // namespace platform
