// The dialable-address parser and the canonical formatter over any text and any capabilities:
// they never crash, an error leaves no address, and every number holds only allowed characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/CanonicalNumber.h"
#include "framework/DialableAddress.h"
#include "tests/fuzz/FuzzText.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// The input is read front to back: optional flag words, the choice of allowed set, the access-code
// flag, then every remaining byte as the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    DialCapabilities caps;
    // Each flag word is overwritten only when the preceding bool says so; otherwise the default
    // capabilities stay.
    if (input.ConsumeBool()) caps.lineDevCapFlags = input.ConsumeIntegral<DWORD>();
    if (input.ConsumeBool()) caps.addressCapFlags = input.ConsumeIntegral<DWORD>();
    const bool customSet = input.ConsumeBool();
    // A custom set comes from at most 16 bytes, so at most 8 UTF-16 units, and may be empty.
    const std::u16string allowed = customSet ? fuzz::WideFrom(input.ConsumeRandomLengthString(16))
                                             : std::u16string(kDefaultDialableChars);
    const bool keepAccessCodes = input.ConsumeBool();
    const std::u16string text = fuzz::WideFrom(input.ConsumeRemainingBytesAsString());

    DialAddressList addresses;
    const LONG result = ParseDialableAddresses(text, caps, allowed, addresses);
    // Success must yield at least one address and failure none, so an error never leaves partial
    // results.
    Check(result == 0 ? !addresses.empty() : addresses.empty());
    for (const DIALADDRESS& address : addresses) {
        for (char16_t unit : address.number) Check(allowed.find(unit) != std::u16string::npos);
        Check(address.number.size() <= text.size());
        Check(address.name.size() <= text.size());
        Check(address.subAddress.size() <= text.size());
    }

    // The location codes are fixed, so only the text and the access-code flag vary the canonical
    // form.
    LocationCodes location;
    location.loaded = true;
    location.AreaCode = u"425";
    location.LocalAccessCode = u"9";
    location.DisableCallWaiting = u"*70";
    location.NationalCode = u"1";
    const std::u16string canonical = FormatCanonical(text, keepAccessCodes, location);
    // The canonical form may grow beyond the input, but by no more than the area code plus 16
    // units.
    Check(canonical.size() <= text.size() + location.AreaCode.size() + 16);
    const std::u16string digits = DialableDigits(text, u"#*");
    Check(digits.size() <= text.size());
    Check(CountryCodeOf(digits).size() <= digits.size());
    return 0;
}
