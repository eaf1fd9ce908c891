// Canonical form of a dialled number: "+" country code, area code in brackets, number.
#pragma once

#include <string>
#include <string_view>

#include "framework/LocationInfo.h"

// The area code of `digits` for `country`, removed from `digits` when it stands there:
// - the location's country: the location's area code when fewer than its length + 7 digits
//   remain (the digits stay), otherwise the first that many digits;
// - country "1" with at least 10 digits: the first 3;
// - otherwise empty.
std::u16string SplitAreaCodeWith(std::u16string_view country, std::u16string& digits,
                                 const LocationCodes& location);

// `number` in canonical form for `location`. A number that begins with "+", or has 6 digits or
// fewer, is returned unchanged. Unless `keepAccessCodes`, a leading local (or else long-distance)
// access code and then the disable-call-waiting code are removed first.
std::u16string FormatCanonical(std::u16string_view number, bool keepAccessCodes,
                               const LocationCodes& location);
