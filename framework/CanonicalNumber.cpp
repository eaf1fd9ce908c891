/*
 * Turns a dialled number into "+country (area) number" for a location. FormatCanonical reduces the
 * text to digits and strips access codes. It finds the country through an international prefix,
 * the number's length or the location, then lets SplitAreaCodeWith take the area code before
 * joining the parts.
 */
#include "framework/CanonicalNumber.h"

#include "framework/DialableAddress.h"

namespace {

// Removes `prefix` from the front of `digits` when it is not empty and stands there.
bool RemovePrefix(std::u16string& digits, std::u16string_view prefix) {
    // An empty prefix never matches, so a location without that code removes nothing.
    if (prefix.empty() || !std::u16string_view(digits).starts_with(prefix)) return false;
    digits.erase(0, prefix.size());
    return true;
}

// The country code among the first three digits, removed from them.
std::u16string TakeCountryCode(std::u16string& digits) {
    // CountryCodeOf sees at most three digits; when none of its codes matches, it returns all of
    // them, and they are removed as the country code.
    std::u16string country = CountryCodeOf(std::u16string_view(digits).substr(0, 3));
    digits.erase(0, country.size());
    return country;
}

}  // namespace

std::u16string SplitAreaCodeWith(std::u16string_view country, std::u16string& digits,
                                 const LocationCodes& location) {
    if (country == location.CountryCode) {
        const std::size_t length = location.AreaCode.size();
        // Example: area code "206" needs at least 10 digits, so "5551234" keeps its 7 digits and
        // gets "206".
        if (digits.size() < length + 7) return location.AreaCode;
        std::u16string area = digits.substr(0, length);
        digits.erase(0, length);
        return area;
    }
    if (country == u"1" && digits.size() >= 10) {
        std::u16string area = digits.substr(0, 3);
        digits.erase(0, 3);
        return area;
    }
    return std::u16string();
}

std::u16string FormatCanonical(std::u16string_view number, bool keepAccessCodes,
                               const LocationCodes& location) {
    if (number.starts_with(u'+')) return std::u16string(number);
    // Keeps the digits plus any character of the disable-call-waiting code, so that code can still
    // be found and removed below.
    std::u16string digits = DialableDigits(number, location.DisableCallWaiting);
    if (digits.size() <= 6) return std::u16string(number);

    if (!keepAccessCodes) {
        // Only one access code is removed: the long-distance code is tried only when no local code
        // stood in front.
        if (!RemovePrefix(digits, location.LocalAccessCode)) {
            RemovePrefix(digits, location.LongDistanceAccessCode);
        }
        RemovePrefix(digits, location.DisableCallWaiting);
    }

    std::u16string country;
    if (RemovePrefix(digits, location.InternationalCode)) {
        country = TakeCountryCode(digits);
    } else if (keepAccessCodes && number.size() > 10) {
        country = TakeCountryCode(digits);
    } else {
        // Without a national prefix, a number of more than 10 digits may still begin with the
        // location's own country code, which is then dropped.
        if (!RemovePrefix(digits, location.NationalCode) && digits.size() > 10) {
            RemovePrefix(digits, location.CountryCode);
        }
        country = location.CountryCode;
    }

    const std::u16string area = SplitAreaCodeWith(country, digits, location);
    // Only the leading decimal digits remain as the subscriber number; everything from the first
    // other character on is dropped.
    const std::u16string_view subscriber =
        std::u16string_view(digits).substr(0, LeadingDigitCount(digits));

    // Example: country "1", area "206" and digits "5551234" give "+1 (206) 5551234".
    std::u16string result;
    if (!country.empty()) result += u"+" + country + u" ";
    if (!area.empty()) result += u"(" + area + u") ";
    result += subscriber;
    return result;
}
