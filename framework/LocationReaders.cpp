/*
 * Checks and reads TAPI's variable-length LINETRANSLATECAPS and LINECOUNTRYLIST answers.
 * TapiStructReader::Open first checks the span against the fixed part. EntryArray then finds the
 * entry list and confirms it holds the stated count. Each reader scans for the entry with the
 * requested id and copies its texts through NarrowText, treating any unreadable text as a
 * malformed answer.
 */
#include "framework/LocationReaders.h"

#include <cstddef>

#include "framework/TapiStructReader.h"
#include "tapi/TapiStructs.h"

namespace {

// The entry array of a list whose count, size and offset fields are given; empty unless the
// part lies inside the structure and holds `count` entries of `entrySize` bytes.
std::optional<std::span<const BYTE>> EntryArray(const TapiStructReader& reader,
                                                std::size_t countField, std::size_t sizeField,
                                                std::size_t entrySize) {
    // PartAt is given only the size field's offset; in both structures the list's offset field
    // comes right after its size field.
    const auto part = reader.PartAt(sizeField);
    if (!part) return std::nullopt;
    // The product is formed in 64 bits, so a large count cannot wrap: 2^28 entries of 64 bytes
    // need 2^34 bytes, which would wrap to 0 in 32 bits but here exceed the part and are refused.
    const unsigned long long needed =
        static_cast<unsigned long long>(reader.Field(countField)) * entrySize;
    if (needed > part->size()) return std::nullopt;
    // The span is trimmed to exactly count entries, so padding after the list is ignored and the
    // loops' count equals the stated number.
    return part->first(static_cast<std::size_t>(needed));
}

}  // namespace

std::optional<TranslateCapsLocation> ReadTranslateCapsLocation(std::span<const BYTE> caps,
                                                               DWORD locationId) {
    const auto reader = TapiStructReader::Open(caps, sizeof(LINETRANSLATECAPS));
    if (!reader) return std::nullopt;
    const auto entries =
        EntryArray(*reader, offsetof(LINETRANSLATECAPS, dwNumLocations),
                   offsetof(LINETRANSLATECAPS, dwLocationListSize), sizeof(LINELOCATIONENTRY));
    if (!entries) return std::nullopt;

    TranslateCapsLocation result;
    result.currentLocationId = reader->Field(offsetof(LINETRANSLATECAPS, dwCurrentLocationID));
    // An id of 0 selects the answer's own current location.
    const DWORD wanted = locationId != 0 ? locationId : result.currentLocationId;
    const std::size_t count = entries->size() / sizeof(LINELOCATIONENTRY);
    // The first entry with a matching id wins; later duplicates are never read.
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = TapiStructReader::EntryOf<LINELOCATIONENTRY>(*entries, i);
        if (entry->dwPermanentLocationID != wanted) continue;
        auto cityCode = reader->NarrowText(entry->dwCityCodeOffset, entry->dwCityCodeSize);
        auto local =
            reader->NarrowText(entry->dwLocalAccessCodeOffset, entry->dwLocalAccessCodeSize);
        auto longDistance = reader->NarrowText(entry->dwLongDistanceAccessCodeOffset,
                                               entry->dwLongDistanceAccessCodeSize);
        auto cancel =
            reader->NarrowText(entry->dwCancelCallWaitingOffset, entry->dwCancelCallWaitingSize);
        // All four texts must read, or the whole answer counts as malformed.
        if (!cityCode || !local || !longDistance || !cancel) return std::nullopt;
        result.found = true;
        result.countryCode = entry->dwCountryCode;
        result.countryId = entry->dwCountryID;
        result.cityCode = std::move(*cityCode);
        result.localAccessCode = std::move(*local);
        result.longDistanceAccessCode = std::move(*longDistance);
        result.cancelCallWaiting = std::move(*cancel);
        return result;
    }
    // With no match, found stays false, but currentLocationId is still filled so the caller can
    // resolve a request for 0.
    return result;
}

std::optional<CountryRules> ReadCountryRules(std::span<const BYTE> list, DWORD countryId) {
    const auto reader = TapiStructReader::Open(list, sizeof(LINECOUNTRYLIST));
    if (!reader) return std::nullopt;
    const auto entries =
        EntryArray(*reader, offsetof(LINECOUNTRYLIST, dwNumCountries),
                   offsetof(LINECOUNTRYLIST, dwCountryListSize), sizeof(LINECOUNTRYENTRY));
    if (!entries) return std::nullopt;

    CountryRules rules;
    const std::size_t count = entries->size() / sizeof(LINECOUNTRYENTRY);
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = TapiStructReader::EntryOf<LINECOUNTRYENTRY>(*entries, i);
        if (entry->dwCountryID != countryId) continue;
        rules.found = true;
        // A zero size means the entry has no rule, which leaves the optional empty rather than
        // making the answer malformed.
        if (entry->dwInternationalRuleSize != 0) {
            rules.internationalRule = reader->NarrowText(entry->dwInternationalRuleOffset,
                                                         entry->dwInternationalRuleSize);
            if (!rules.internationalRule) return std::nullopt;
        }
        if (entry->dwLongDistanceRuleSize != 0) {
            rules.longDistanceRule =
                reader->NarrowText(entry->dwLongDistanceRuleOffset, entry->dwLongDistanceRuleSize);
            if (!rules.longDistanceRule) return std::nullopt;
        }
        return rules;
    }
    // With no matching country, found is false and both rules are absent.
    return rules;
}
