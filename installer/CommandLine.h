#pragma once

// The installer's command line:
//
//   vxtapiinstaller /install [/options=USER:PASSWORD:SERVER]
//   vxtapiinstaller /uninstall
//   vxtapiinstaller /configure
//
// The command is compared whole and case-sensitively. The second argument of /install carries a
// password: it is never logged and never shown.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxtspinstaller {

enum class Command { kInstall, kUninstall, kConfigure, kUsage };

struct Arguments {
    Command command = Command::kUsage;
    std::u16string name;                  // the first argument, as given (empty for kUsage)
    std::optional<std::u16string> extra;  // the second argument, looked at only when needed
};

// `args` without the program's name: one or two arguments, the first "/install" or
// "/uninstall", or "/configure" alone; anything else is kUsage.
Arguments ParseArguments(std::span<const std::u16string> args);

// The preset credentials of a second argument of /install: the text after "/options=" when
// the argument is longer than 10 characters and begins with exactly "/options="; empty
// otherwise.
std::optional<std::u16string> SetupTextOf(std::u16string_view extra);

// The usage text, to standard output.
void PrintUsage(std::ostream& out);

}  // namespace vxtspinstaller
