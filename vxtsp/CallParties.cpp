/*
 * Small conversions from a channel event's fields to TAPI party flags, the call origin and the
 * text form of the phone-call id.
 */
#include "vxtsp/CallParties.h"

#include <string>

#include "tapi/TapiLineConstants.h"

namespace vxtsp {

DWORD PartyIdFlags(std::u16string_view number, std::u16string_view name) {
    DWORD flags = 0;
    if (!name.empty()) flags |= LINECALLPARTYID_NAME;
    if (!number.empty()) flags |= LINECALLPARTYID_ADDRESS;
    return flags != 0 ? flags : LINECALLPARTYID_UNKNOWN;
}

DWORD CallOriginOf(bool outbound, bool internal) {
    const DWORD direction = outbound ? LINECALLORIGIN_OUTBOUND : LINECALLORIGIN_INBOUND;
    return direction | (internal ? LINECALLORIGIN_INTERNAL : LINECALLORIGIN_EXTERNAL);
}

std::u16string PhonecallIdText(std::int32_t phonecallId) {
    // to_string gives only ASCII digits and '-', so widening each char keeps the text: -42 becomes
    // u"-42".
    const std::string digits = std::to_string(phonecallId);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace vxtsp
