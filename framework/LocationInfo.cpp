/*
 * Reads the dialing location from TAPI and publishes it as whole immutable records. Load runs
 * under loadMutex_ and takes the followed location id. ReadFromTapi then asks
 * lineGetTranslateCapsA for that location's entry and lineGetCountryA for its country's dialing
 * rules. The finished record is swapped in by Install, and on failure Reset installs the defaults
 * instead. The location id and the record pointer share mutex_, which is held only to copy or swap
 * them and never while TAPI is asked.
 */
#include "framework/LocationInfo.h"

#include <vector>

#include "framework/DialableAddress.h"
#include "framework/LocationReaders.h"
#include "framework/TapiStructQuery.h"
#include "framework/Trace.h"
#include "platform/Module.h"
#include "platform/WideText.h"
#include "tapi/Tapi32.h"

namespace {

// The version whose structure layouts the readers know.
constexpr DWORD kQueryVersion = TAPI_VERSION2_0;

// The narrow texts of TAPI's "A" answers are in the ANSI code page, which is Latin-1 here.
std::u16string FromAnsi(const std::string& text) { return platform::WidenLatin1(text); }

// Keeps only the prefix that LeadingDigitCount measures; the rest of the dialing rule is dropped.
std::u16string LeadingDigits(std::u16string_view rule) {
    return std::u16string(rule.substr(0, LeadingDigitCount(rule)));
}

// For example, 44 becomes u"44".
std::u16string Decimal(DWORD value) { return platform::WidenLatin1(std::to_string(value)); }

// Reads the codes of `locationId` (the current location for 0, which is then set to its id).
std::optional<LocationCodes> ReadFromTapi(DWORD& locationId) {
    // The library is loaded for this call only; the function pointers taken from it are used only
    // while `tapi` is in scope.
    const platform::Module tapi = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
    const auto getTranslateCaps =
        reinterpret_cast<PFN_lineGetTranslateCapsA>(tapi.Symbol("lineGetTranslateCapsA"));
    const auto getCountry = reinterpret_cast<PFN_lineGetCountryA>(tapi.Symbol("lineGetCountryA"));
    // Without lineGetTranslateCapsA nothing can be read. A missing lineGetCountryA is checked only
    // after the location entry is found, so an unlisted location id still yields a loaded record.
    if (getTranslateCaps == nullptr) return std::nullopt;

    const auto caps = QueryTapiStructure([&](void* buffer) {
        return getTranslateCaps(nullptr, kQueryVersion, static_cast<LINETRANSLATECAPS*>(buffer));
    });
    if (!caps) return std::nullopt;
    const auto location = ReadTranslateCapsLocation(*caps, locationId);
    if (!location) return std::nullopt;
    // A request for 0 is resolved to TAPI's current id. Load then stores that id, so later loads
    // ask for that location by id.
    if (locationId == 0) locationId = location->currentLocationId;

    LocationCodes codes;
    codes.loaded = true;
    // An unlisted location returns a loaded record with the reset values, for example CountryCode
    // "1" and InternationalCode "011".
    if (!location->found) return codes;
    codes.CountryCode = Decimal(location->countryCode);
    codes.AreaCode = FromAnsi(location->cityCode);
    codes.LongDistanceAccessCode = DialableDigits(FromAnsi(location->longDistanceAccessCode), u"");
    codes.LocalAccessCode = DialableDigits(FromAnsi(location->localAccessCode), u"");
    // Only the call-waiting code is given "#*", matching the field rule that it alone may hold "#"
    // and "*".
    codes.DisableCallWaiting = DialableDigits(FromAnsi(location->cancelCallWaiting), u"#*");

    if (getCountry == nullptr) return std::nullopt;
    const auto list = QueryTapiStructure([&](void* buffer) {
        return getCountry(location->countryId, kQueryVersion,
                          static_cast<LINECOUNTRYLIST*>(buffer));
    });
    if (!list) return std::nullopt;
    const auto rules = ReadCountryRules(*list, location->countryId);
    if (!rules) return std::nullopt;
    // A country without an international rule keeps InternationalCode "011"; one without a
    // long-distance rule keeps NationalCode empty.
    if (rules->internationalRule)
        codes.InternationalCode = LeadingDigits(FromAnsi(*rules->internationalRule));
    if (rules->longDistanceRule)
        codes.NationalCode = LeadingDigits(FromAnsi(*rules->longDistanceRule));
    return codes;
}

}  // namespace

LOCATIONINFO::LOCATIONINFO() : codes_(std::make_shared<const LocationCodes>()) {}

bool LOCATIONINFO::Load() {
    std::lock_guard load(loadMutex_);
    // Readers keep seeing the previous record until the new one is complete.
    DWORD locationId = GetCurrentLocation();
    std::optional<LocationCodes> codes = ReadFromTapi(locationId);
    // The id is stored before the result is checked, so an id resolved from 0 is kept even when
    // the country query then fails.
    SetCurrentLocation(locationId);
    // Reset keeps the stored id and installs the not-loaded defaults.
    if (!codes) {
        Reset();
        return false;
    }
    Trace(trace_level::kDeviceIds, u"LOCATIONINFO structure loaded:\n");
    Trace(trace_level::kDeviceIds,
          u" CurrentLocation = %ld\n CountryCode = (%s)\n AreaCode = (%s)\n NationalCode = (%s)\n"
          u" InternationalCode = (%s)\n LongDistance Access Code = (%s)\n"
          u" Local Access Code = (%s)\n Disable Call Waiting = (%s)\n",
          locationId, codes->CountryCode, codes->AreaCode, codes->NationalCode,
          codes->InternationalCode, codes->LongDistanceAccessCode, codes->LocalAccessCode,
          codes->DisableCallWaiting);
    Install(std::move(*codes));
    return true;
}

void LOCATIONINFO::Reset() { Install(LocationCodes{}); }

bool LOCATIONINFO::IsLoaded() const { return Snapshot()->loaded; }

DWORD LOCATIONINFO::GetCurrentLocation() const {
    std::lock_guard lock(mutex_);
    return locationId_;
}

void LOCATIONINFO::SetCurrentLocation(DWORD locationId) {
    std::lock_guard lock(mutex_);
    locationId_ = locationId;
}

std::shared_ptr<const LocationCodes> LOCATIONINFO::Snapshot() const {
    std::lock_guard lock(mutex_);
    return codes_;
}

void LOCATIONINFO::Install(LocationCodes codes) {
    // The record is built before the lock is taken, so the copy and allocation stay outside
    // mutex_.
    auto fresh = std::make_shared<const LocationCodes>(std::move(codes));
    std::lock_guard lock(mutex_);
    codes_.swap(fresh);
    // The old record is released after the lock (a reader may still hold it).
}
