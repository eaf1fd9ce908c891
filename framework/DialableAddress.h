// TAPI's dialable-address format: parsing a destination text into addresses, and the digit
// helpers that canonical formatting uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

// One parsed address.
struct DIALADDRESS {
    std::u16string number;      // only the allowed dialable characters
    std::u16string name;        // the text after "^"
    std::u16string subAddress;  // the text after "|"
    bool partialDial = false;   // the address ended with ";"

    bool operator==(const DIALADDRESS&) const = default;
};

// The addresses of one destination text, in order. Copying copies every record.
using DialAddressList = std::vector<DIALADDRESS>;

// What dial modifiers are checked against: the line's LINEDEVCAPS dwDevCapFlags and the
// address's LINEADDRESSCAPS dwAddrCapFlags, each present only when the caller names a line
// (an address).
struct DialCapabilities {
    std::optional<DWORD> lineDevCapFlags;
    std::optional<DWORD> addressCapFlags;
};

// The digits followed by "ABCD*#!WPT@$+,".
inline constexpr std::u16string_view kDefaultDialableChars = u"0123456789ABCDWPT*#!@$+,";
// What ends a sub-address, and what ends a number.
inline constexpr std::u16string_view kSubAddressEndChars = u"+|^";
inline constexpr std::u16string_view kNumberEndChars = u"|^";
inline constexpr std::u16string_view kCanonicalDigits = u"0123456789";

// Parses a dialable text into `addresses` (emptied first):
// - a null text gives LINEERR_INVALPOINTER, a "?" anywhere LINEERR_DIALPROMPT;
// - several addresses stand on separate lines (split on each line feed; a carriage return just
//   before it belongs to the separator; a text ending with the separator has no empty address
//   after it); with a line that lacks LINEDEVCAPFLAGS_MULTIPLEADDR only the first is kept;
// - sub-address after the first "|" up to "+", "|" or "^"; name after the first "^"; number up
//   to "|" or "^", in upper case, trailing blanks and a final ";" (partial dial) removed, then
//   reduced to the characters of `allowed`;
// - partial dial on an address without LINEADDRCAPFLAGS_PARTIALDIAL gives LINEERR_INVALPOINTER;
//   on a line, "$", "@" and "W" need LINEDEVCAPFLAGS_DIALBILLING, _DIALQUIET and _DIALDIALTONE
//   (LINEERR_DIALBILLING, LINEERR_DIALQUIET, LINEERR_DIALDIALTONE, checked in that order).
// On any error `addresses` is left empty. Pure and thread-safe.
[[nodiscard]] LONG ParseDialableAddresses(std::optional<std::u16string_view> text,
                                          const DialCapabilities& caps, std::u16string_view allowed,
                                          DialAddressList& addresses);

// The characters of `text`, in order, that are digits or occur in `extra`.
std::u16string DialableDigits(std::u16string_view text, std::u16string_view extra);

// The country code the digits begin with (longest code first); the whole input when none does.
std::u16string CountryCodeOf(std::u16string_view digits);

// The length of the run of decimal digits at the start of `text`.
std::size_t LeadingDigitCount(std::u16string_view text);
