// The host's commands for a call's digits and tones, park and unpark.
#pragma once

#include <span>

#include "tools/tapi-host/HostCommands.h"

namespace hostcli {

// Their rows, in the order help lists them; CommandTable includes them.
std::span<const CommandRow> CallMediaCommands();

}  // namespace hostcli
