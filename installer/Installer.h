#pragma once

// The installer program: one command per run (CommandLine.h), its steps traced through the
// installer's logger (InstallerLog.h).
//
//   /install: when TAPI does not list the provider, first checks the second argument's preset
//   credentials (PresetCredentials.h; nothing is written when they cannot be passed on); then
//   registers the event-log source; when TAPI lists the provider already, ends there with
//   success. Otherwise stores the credentials (when given) protected in `setup` for as long as
//   the install runs, and adds the provider to TAPI, whose user-interface library then installs
//   it. A failure is said in one error entry: the reason the library's silent configuration left
//   (client/SetupFailure.h), or TAPI's error.
//   /uninstall: removes the event-log source; when the provider is listed, removes it from TAPI
//   and deletes the settings (Software\korvexTapi with all below it). The api token stays.
//   /configure: runs the listed provider's configuration through TAPI (lineConfigProvider);
//   fails when the provider is not listed or the configuration did not end with OK.
// Every failure but a bad command line (the usage text) ends with one error entry saying why.

#include <iosfwd>
#include <span>
#include <string>

#include "installer/InstallerLog.h"
#include "installer/TapiProviderCalls.h"

namespace vxtspinstaller {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;  // a shell sees 255

// Runs the command in `args` (without the program's name) and returns the exit code. The
// logger's two levels are set to `logLevel` first (the program passes kDefaultLogLevel, so only
// error entries appear). The usage text goes to `usageOut`.
int RunInstaller(std::span<const std::u16string> args, TapiProviderCalls& tapi,
                 std::ostream& usageOut, LONG logLevel = kDefaultLogLevel);

}  // namespace vxtspinstaller
