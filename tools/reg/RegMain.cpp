// reg: reads and writes the machine root's HKEY_LOCAL_MACHINE from the command line, in the
// manner of Windows' reg.exe, so settings and an api token can be written without the provider.
// Exit 0 on success; 1 with "ERROR: ..." on standard error, or the usage text, on failure.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/reg/RegArguments.h"
#include "tools/reg/RegCommands.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]\n"
    "  reg query KEY [/v NAME | /ve] [/s]\n"
    "  reg delete KEY [/v NAME | /ve | /va] /f\n"
    "KEY is HKLM\\PATH or HKEY_LOCAL_MACHINE\\PATH; REG_DWORD data is decimal or 0x-hex,\n"
    "REG_BINARY data hex digits.\n";

int Fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    regtool::Arguments parsed;
    const LONG parse = regtool::ParseArguments(args, parsed);
    if (parse == ERROR_INVALID_PARAMETER) {
        std::fprintf(stderr, "ERROR: Invalid syntax.\n%s", kUsage);
        return 1;
    }
    if (parse != ERROR_SUCCESS) return Fail(regtool::ErrorText(parse));

    regtool::Failure failure;
    switch (parsed.operation) {
        case regtool::Operation::kAdd:
            failure = regtool::Add(parsed);
            break;
        case regtool::Operation::kQuery:
            failure = regtool::Query(parsed, stdout);
            break;
        case regtool::Operation::kDelete:
            failure = regtool::Delete(parsed);
            break;
    }
    if (failure) return Fail(*failure);
    if (parsed.operation != regtool::Operation::kQuery) {
        std::puts("The operation completed successfully.");
    }
    return 0;
}
