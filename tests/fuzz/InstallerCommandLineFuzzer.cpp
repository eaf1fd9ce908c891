// The installer's command line: any arguments (split at NUL bytes, read as UTF-8) are sorted
// into a command, and a second argument's preset credentials are taken only in their form, and
// only when they split into the three pieces the user-interface library can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client/SetupValue.h"
#include "client/StringHelpers.h"
#include "installer/CommandLine.h"
#include "platform/WideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::u16string> args;
    std::size_t start = 0;
    while (start <= input.size() && args.size() < 4) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        args.push_back(platform::Utf8ToUtf16(input.substr(start, end - start)));
        start = end + 1;
    }
    const vxtspinstaller::Arguments parsed = vxtspinstaller::ParseArguments(args);
    if (parsed.command != vxtspinstaller::Command::kUsage && parsed.name != args[0]) std::abort();
    if (parsed.extra) {
        const auto setup = vxtspinstaller::SetupTextOf(*parsed.extra);
        if (setup && setup->size() + 9 != parsed.extra->size()) std::abort();
        if (setup && korvex::SetupTextProblem(*setup).empty()) {
            const auto pieces = korvex::SplitAt(std::u16string_view(*setup), u':');
            if (pieces.size() != 3 || pieces[0].empty() || pieces[2].empty() ||
                setup->size() > korvex::kMaxSetupTextLength) {
                std::abort();
            }
        }
    }
    return 0;
}
