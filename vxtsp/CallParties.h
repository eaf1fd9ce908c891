// What a channel event tells of a call's parties, origin and server identity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace vxtsp {

// The LINECALLPARTYID_ flags of a caller or called id: NAME for a name, ADDRESS for a number,
// both for both, UNKNOWN for neither.
DWORD PartyIdFlags(std::u16string_view number, std::u16string_view name);

// LINECALLORIGIN_OUTBOUND or _INBOUND by direction, with _INTERNAL or _EXTERNAL.
DWORD CallOriginOf(bool outbound, bool internal);

// The server's phone-call id as decimal text, with a leading minus sign when negative.
std::u16string PhonecallIdText(std::int32_t phonecallId);

}  // namespace vxtsp
