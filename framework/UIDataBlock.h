// The 8-byte block the user-interface library exchanges with the provider through
// TSPI_providerGenericDialogData. The answer overwrites the request in place.
#pragma once

#include "platform/Types.h"

struct UIDataBlock {
    DWORD dwCode;
    DWORD dwValue;
};
static_assert(sizeof(UIDataBlock) == 8);

// Requests and their answers.
inline constexpr DWORD UIDATA_GET_PROVIDER_ID = 0xAB110301u;   // answered with UIDATA_PROVIDER_ID
inline constexpr DWORD UIDATA_PROVIDER_ID = 0xAB110302u;       // value: permanent provider id
inline constexpr DWORD UIDATA_GET_PERMANENT_ID = 0xAB110303u;  // answered with UIDATA_PERMANENT_ID
inline constexpr DWORD UIDATA_PERMANENT_ID = 0xAB110304u;      // value: permanent line/phone id
