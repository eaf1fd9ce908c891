/*
 * Turns the installer's argument list into a command with its first and optional second argument,
 * and takes the preset-credentials text out of a second argument. PrintUsage writes the help text,
 * which includes the length limit from korvex::kMaxSetupTextLength.
 */
#include "installer/CommandLine.h"

#include <ostream>

#include "client/SetupValue.h"

namespace vxtspinstaller {
namespace {

constexpr std::u16string_view kOptionsPrefix = u"/options=";
// The argument must say more than the prefix and one character.
constexpr std::size_t kShortestOptions = 10;

}  // namespace

Arguments ParseArguments(std::span<const std::u16string> args) {
    // A default Arguments is kUsage, with an empty name and no extra.
    if (args.empty() || args.size() > 2) return {};
    Arguments parsed;
    if (args[0] == u"/install") {
        parsed.command = Command::kInstall;
    } else if (args[0] == u"/uninstall") {
        parsed.command = Command::kUninstall;
    } else if (args[0] == u"/configure" && args.size() == 1) {
        parsed.command = Command::kConfigure;
    } else {
        return {};
    }
    parsed.name = args[0];
    if (args.size() == 2) parsed.extra = args[1];
    return parsed;
}

std::optional<std::u16string> SetupTextOf(std::u16string_view extra) {
    if (extra.size() <= kShortestOptions || !extra.starts_with(kOptionsPrefix)) return std::nullopt;
    return std::u16string(extra.substr(kOptionsPrefix.size()));
}

void PrintUsage(std::ostream& out) {
    out << "Usage:\n"
        << "/install\n"
        << "/uninstall\n"
        << "/install /options=username:password:pbx.example.com\n"
        << "    eg: /install /options=jdoe:12345678:pbx.example.com\n"
        << "    (none of the three may hold ':', the user name and the server may not be empty,\n"
        << "    and the whole of it may be at most " << korvex::kMaxSetupTextLength
        << " characters long)\n"
        << "/configure\n";
    out.flush();
}

}  // namespace vxtspinstaller
