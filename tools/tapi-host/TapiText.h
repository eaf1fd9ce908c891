// Names of TAPI values for the command-line host, in both directions, and the reading of texts
// out of TAPI's self-sized structures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace hostcli {

// "0x00000100".
std::string Hex(DWORD value);

// LINECALLSTATE_ values by their name without the prefix ("CONNECTED"); one bit each.
std::string CallStateName(DWORD state);
std::optional<DWORD> CallStateFromName(std::string_view name);

// LINEDEVSTATE_ bits by name without the prefix ("INSERVICE"), several joined by '|'.
std::string LineDevStateNames(DWORD states);
std::optional<DWORD> LineDevStateFromName(std::string_view name);

// LINEDEVSTATUSFLAGS_ bits ("CONNECTED|INSERVICE"); "none" for 0.
std::string DevStatusFlagNames(DWORD flags);

// LINECALLORIGIN_ bits ("INBOUND|EXTERNAL").
std::string CallOriginNames(DWORD origin);

// LINEMEDIAMODE_ bits by name without the prefix ("INTERACTIVEVOICE|DATAMODEM"); "none" for 0.
std::string MediaModeNames(DWORD modes);
std::optional<DWORD> MediaModeFromName(std::string_view name);

// LINEDIGITMODE_ bits ("DTMF"), and the one LINEGATHERTERM_ or LINEGENERATETERM_ value an
// event carries ("TERMDIGIT", "DONE").
std::string DigitModeNames(DWORD modes);
std::string GatherTermName(DWORD reason);
std::string GenerateTermName(DWORD reason);

// The message number of "LINE_CALLSTATE" and the like (any name tapi::MessageName gives).
std::optional<DWORD> MessageFromName(std::string_view name);

// The UTF-16 text at `offset`, `size` bytes long, inside a structure of `total` bytes at
// `base`, cut at its first NUL and converted to UTF-8 with controls escaped (a caller name the
// server sent cannot print a line of its own). Empty when the part lies outside the structure:
// what a provider wrote is read only within the size it announced.
std::string StructText(const void* base, DWORD total, DWORD offset, DWORD size);

}  // namespace hostcli
