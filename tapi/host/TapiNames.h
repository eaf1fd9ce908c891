// Names of TAPI's result codes and event messages, for logs and the command-line host.
#pragma once

#include <string>

#include "platform/Types.h"

namespace tapi {

// "0" for success, "LINEERR_NODEVICE" for a published error, otherwise the value in hex
// ("0xFFFFFFF6"); positive values are request ids and print in decimal.
std::string ResultName(LONG result);

// "LINE_CALLSTATE", "PHONE_STATE", "LINE_NEWCALL"; an unknown number prints in decimal.
std::string MessageName(DWORD message);

}  // namespace tapi
