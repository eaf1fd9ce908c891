/*
 * Reads and writes the telephony dialing data kept in the registry: locations, calling cards and
 * countries. Each reader walks the subkeys of its key, fills one struct per subkey, and returns
 * the list sorted by id. One malformed subkey or value makes the whole read
 * LINEERR_INIFILECORRUPT. A missing Cards or Country List key reads as an empty list, but a
 * missing Locations key counts as corrupt. Writers create the per-item key and set every value,
 * returning the first failing result.
 */
#include "tapi/tapi32/DialingData.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tapi/TapiResults.h"

namespace tapi32 {
namespace {

constexpr std::u16string_view kLocationsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";
constexpr std::u16string_view kCardsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Cards";
constexpr std::u16string_view kCountriesKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

// A text value; absent reads as empty. False when present with another type.
bool ReadText(const platform::RegistryKey& key, std::u16string_view name, std::u16string& text) {
    text.clear();
    const LONG result = key.GetString(name, text);
    // A value of another type makes GetString fail with some other code, which callers treat as
    // corruption.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// A number value; absent reads as `fallback`. False when present with another type or size.
bool ReadNumber(const platform::RegistryKey& key, std::u16string_view name, DWORD& value,
                DWORD fallback = 0) {
    value = fallback;
    const LONG result = key.GetDword(name, value);
    // Keeps value at fallback for an absent value, whatever GetDword left in it.
    if (result == ERROR_FILE_NOT_FOUND) value = fallback;
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// Calls `read` with each subkey of `parent` in turn; stops at the first refusal.
template <typename Read>
bool ForEachSubkey(const platform::RegistryKey& parent, Read read) {
    std::u16string name;
    // The first non-success from EnumKey, whether the end of the subkeys or an error, ends the
    // walk as if it were complete.
    for (DWORD index = 0; parent.EnumKey(index, name) == ERROR_SUCCESS; ++index) {
        platform::RegistryKey child;
        if (parent.OpenKey(name, child) != ERROR_SUCCESS) return false;
        if (!read(name, child)) return false;
    }
    return true;
}

template <typename T>
void SortById(std::vector<T>& items) {
    // Registry enumeration order is not id order, and entries with equal ids end in no particular
    // order.
    std::sort(items.begin(), items.end(),
              [](const T& left, const T& right) { return left.id < right.id; });
}

// The decimal number a country key is named by; false for anything else.
bool ParseCountryId(std::u16string_view name, DWORD& id) {
    // Nine digits at most keep the value within a DWORD, since 999999999 fits. For example, "44"
    // gives 4 then 44, "0044" also gives 44, and "4a" is refused.
    if (name.empty() || name.size() > 9) return false;
    id = 0;
    for (char16_t unit : name) {
        if (unit < u'0' || unit > u'9') return false;
        id = id * 10 + static_cast<DWORD>(unit - u'0');
    }
    return true;
}

std::u16string Decimal(DWORD value) { return platform::WidenLatin1(std::to_string(value)); }

LONG OpenForWriting(std::u16string_view path, platform::RegistryKey& key) {
    return platform::RegistryKey::Create(path, key);
}

}  // namespace

LONG ReadLocations(DWORD& currentLocationId, std::vector<DialingLocation>& locations) {
    locations.clear();
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(kLocationsKey, key) != ERROR_SUCCESS) {
        return LINEERR_INIFILECORRUPT;
    }
    // CurrentID is required, and the data counts as corrupt without it.
    if (key.GetDword(u"CurrentID", currentLocationId) != ERROR_SUCCESS) {
        return LINEERR_INIFILECORRUPT;
    }
    const bool read =
        ForEachSubkey(key, [&](std::u16string_view, const platform::RegistryKey& sub) {
            DialingLocation location;
            // A location's id comes from its ID value, not its key name. A subkey without that
            // value stops the whole read.
            if (sub.GetDword(u"ID", location.id) != ERROR_SUCCESS) return false;
            // Country defaults to 1 when absent, and the other values default to empty or 0. The
            // first malformed value stops both the chain and the read.
            const bool ok = ReadText(sub, u"Name", location.name) &&
                            ReadNumber(sub, u"Country", location.countryId, 1) &&
                            ReadText(sub, u"AreaCode", location.areaCode) &&
                            ReadText(sub, u"OutsideAccess", location.localAccessCode) &&
                            ReadText(sub, u"LongDistanceAccess", location.longDistanceAccessCode) &&
                            ReadText(sub, u"DisableCallWaiting", location.cancelCallWaiting) &&
                            ReadText(sub, u"TollList", location.tollPrefixes) &&
                            ReadNumber(sub, u"PreferredCardID", location.preferredCardId) &&
                            ReadNumber(sub, u"Flags", location.options);
            if (ok) locations.push_back(std::move(location));
            return ok;
        });
    // At least one location must exist.
    if (!read || locations.empty()) return LINEERR_INIFILECORRUPT;
    SortById(locations);
    return 0;
}

LONG ReadCards(std::vector<CallingCard>& cards) {
    cards.clear();
    platform::RegistryKey key;
    // No Cards key means no cards, not corruption, unlike the Locations key.
    if (platform::RegistryKey::Open(kCardsKey, key) != ERROR_SUCCESS) return 0;
    const bool read =
        ForEachSubkey(key, [&](std::u16string_view, const platform::RegistryKey& sub) {
            CallingCard card;
            if (sub.GetDword(u"ID", card.id) != ERROR_SUCCESS) return false;
            const bool ok = ReadText(sub, u"Name", card.name) &&
                            ReadText(sub, u"LocalRule", card.sameAreaRule) &&
                            ReadText(sub, u"LDRule", card.longDistanceRule) &&
                            ReadText(sub, u"InternationalRule", card.internationalRule) &&
                            ReadNumber(sub, u"Flags", card.options);
            if (ok) cards.push_back(std::move(card));
            return ok;
        });
    if (!read) return LINEERR_INIFILECORRUPT;
    SortById(cards);
    return 0;
}

LONG ReadCountries(std::vector<DialingCountry>& countries) {
    countries.clear();
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(kCountriesKey, key) != ERROR_SUCCESS) return 0;
    const bool read =
        ForEachSubkey(key, [&](std::u16string_view name, const platform::RegistryKey& sub) {
            DialingCountry country;
            // A country's id comes from its key name, so one non-numeric subkey makes the whole
            // list corrupt.
            if (!ParseCountryId(name, country.id)) return false;
            // CountryCode defaults to the country's id: key 44 without the value reads code 44.
            const bool ok = ReadNumber(sub, u"CountryCode", country.countryCode, country.id) &&
                            ReadText(sub, u"Name", country.name) &&
                            ReadText(sub, u"SameAreaRule", country.sameAreaRule) &&
                            ReadText(sub, u"LongDistanceRule", country.longDistanceRule) &&
                            ReadText(sub, u"InternationalRule", country.internationalRule);
            if (ok) countries.push_back(std::move(country));
            return ok;
        });
    if (!read) return LINEERR_INIFILECORRUPT;
    SortById(countries);
    return 0;
}

LONG WriteLocation(const DialingLocation& location) {
    platform::RegistryKey key;
    // For example, id 3 writes under Locations\Location3, and Create makes the key if it is
    // absent.
    const std::u16string path =
        std::u16string(kLocationsKey) + u"\\Location" + Decimal(location.id);
    if (LONG result = OpenForWriting(path, key); result != ERROR_SUCCESS) return result;
    // All ten writes in the braced list run before the loop looks at any result, so one failure
    // does not stop the later writes. The first failing result in list order is returned.
    for (LONG result : {key.SetDword(u"ID", location.id), key.SetString(u"Name", location.name),
                        key.SetDword(u"Country", location.countryId),
                        key.SetString(u"AreaCode", location.areaCode),
                        key.SetString(u"OutsideAccess", location.localAccessCode),
                        key.SetString(u"LongDistanceAccess", location.longDistanceAccessCode),
                        key.SetString(u"DisableCallWaiting", location.cancelCallWaiting),
                        key.SetString(u"TollList", location.tollPrefixes),
                        key.SetDword(u"PreferredCardID", location.preferredCardId),
                        key.SetDword(u"Flags", location.options)}) {
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

LONG WriteCurrentLocation(DWORD locationId) {
    platform::RegistryKey key;
    if (LONG result = OpenForWriting(kLocationsKey, key); result != ERROR_SUCCESS) return result;
    // Does not check that a location with this id exists.
    return key.SetDword(u"CurrentID", locationId);
}

LONG WriteCard(const CallingCard& card) {
    platform::RegistryKey key;
    // Cards go under Card<id>, mirroring the Location<id> naming. ReadCards takes the id from the
    // ID value written below.
    const std::u16string path = std::u16string(kCardsKey) + u"\\Card" + Decimal(card.id);
    if (LONG result = OpenForWriting(path, key); result != ERROR_SUCCESS) return result;
    for (LONG result : {key.SetDword(u"ID", card.id), key.SetString(u"Name", card.name),
                        key.SetString(u"LocalRule", card.sameAreaRule),
                        key.SetString(u"LDRule", card.longDistanceRule),
                        key.SetString(u"InternationalRule", card.internationalRule),
                        key.SetDword(u"Flags", card.options)}) {
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

LONG WriteCountry(const DialingCountry& country) {
    platform::RegistryKey key;
    // No ID value is written, because ReadCountries takes the id from this key name; for example,
    // 44 writes under Country List\44.
    const std::u16string path = std::u16string(kCountriesKey) + u"\\" + Decimal(country.id);
    if (LONG result = OpenForWriting(path, key); result != ERROR_SUCCESS) return result;
    for (LONG result :
         {key.SetDword(u"CountryCode", country.countryCode), key.SetString(u"Name", country.name),
          key.SetString(u"SameAreaRule", country.sameAreaRule),
          key.SetString(u"LongDistanceRule", country.longDistanceRule),
          key.SetString(u"InternationalRule", country.internationalRule)}) {
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

}  // namespace tapi32
