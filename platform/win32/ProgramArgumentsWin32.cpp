// ProgramArguments on Windows: the process's wide command line, split as the C runtime splits
// it (CommandLineToArgvW).
#include "platform/ProgramArguments.h"

// clang-format off
// shellapi.h is not among Win32Api.h's headers: included here inside the same renaming.
#include "platform/Types.h"
#include "platform/win32/Win32Names.h"
#include <windows.h>
#include <shellapi.h>
#include "platform/win32/Win32NamesEnd.h"
// clang-format on

#include <cwchar>
#include <memory>

namespace platform {
namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t** block) const { ::LocalFree(block); }
};

}  // namespace

std::vector<std::u16string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    const std::unique_ptr<wchar_t*[], LocalFreeDeleter> split(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::u16string> args;
    if (split == nullptr) return args;
    for (int i = 1; i < count; ++i) {
        const wchar_t* arg = split[static_cast<std::size_t>(i)];
        args.emplace_back(reinterpret_cast<const char16_t*>(arg), std::wcslen(arg));
    }
    return args;
}

}  // namespace platform
