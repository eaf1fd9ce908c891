// TAPI's public types and constants as this project declares them: result codes, versions,
// handles, callbacks, event message numbers and the line and phone constants. The structure
// layouts are in tapi/TapiStructs.h, the provider's exported functions in tapi/Tspi.h.
#pragma once

#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiPhoneConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiTypes.h"
#include "tapi/TapiVersions.h"
