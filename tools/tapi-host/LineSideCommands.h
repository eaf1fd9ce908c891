// The host's commands for a line's own requests (forward, terminals, transfer and conference
// set-up, completions, media control, device-specific requests, dialog data).
#pragma once

#include <span>

#include "tools/tapi-host/HostCommands.h"

namespace hostcli {

// Their rows, in the order help lists them; CommandTable includes them.
std::span<const CommandRow> LineSideCommands();

}  // namespace hostcli
