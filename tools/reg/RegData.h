// Value types and data of the reg tool: from the command line's text to the registry's bytes, and
// from the bytes back to the text `reg query` prints.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace regtool {

// REG_SZ, REG_DWORD or REG_BINARY for their names (without regard to case); empty otherwise.
std::optional<DWORD> ParseTypeName(const std::string& name);

// The name `reg query` prints for a type ("REG_SZ", ...; "REG_0x<hex>" for an unknown one).
std::string TypeName(DWORD type);

// The bytes to store for `data` (UTF-8) as `type`; empty when the text is not valid for it:
//   REG_SZ      the text as UTF-16LE with its terminating NUL
//   REG_DWORD   decimal or 0x-hex, at most 0xFFFFFFFF, as 4 little-endian bytes
//   REG_BINARY  an even number of hex digits, one byte per pair
std::optional<std::vector<BYTE>> EncodeData(DWORD type, const std::string& data);

// The data as `reg query` prints it, with control characters escaped: texts up to their first
// NUL (REG_MULTI_SZ: the texts joined by an escaped NUL), numbers as 0x-hex, anything else as
// upper-case hex digits.
std::string FormatData(DWORD type, std::span<const BYTE> data);

}  // namespace regtool
