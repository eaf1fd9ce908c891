/*
 * Builds the answers of lineGetTranslateCapsA and lineGetCountryA from dialing data already read.
 * Each filler lays its answer out in a VarStructImage: the fixed part, then an entry array
 * reserved in one piece, then texts appended while the entries are filled, with each text's size
 * and offset stored back into its entry. The arrays must be reserved before any text is appended,
 * because each entry's position is the array's offset plus its index times the entry size. The
 * caller's buffer is touched only by the final CopyTo.
 */
#include "tapi/tapi32/LocationAnswers.h"

#include <algorithm>
#include <cstddef>

#include "tapi/tapi32/VarStructImage.h"

namespace tapi32 {
namespace {

// Appends the text and stores its size and offset in the fields at `sizeField` and the next.
void PutText(VarStructImage& image, std::size_t sizeField, std::u16string_view text) {
    // Relies on TAPI's layout, where each text's dwXxxSize field is directly followed by its
    // dwXxxOffset field, so one field offset locates both.
    DWORD size = 0;
    const DWORD offset = image.AppendText(text, size);
    image.PutDword(sizeField, size);
    image.PutDword(sizeField + sizeof(DWORD), offset);
}

// Linear search by country id, so with duplicate ids the first one wins.
DWORD CountryCodeOf(const std::vector<DialingCountry>& countries, DWORD countryId) {
    for (const DialingCountry& country : countries) {
        if (country.id == countryId) return country.countryCode;
    }
    // A country that is not listed gives its id as the code: country id 49 with no entry of id 49
    // answers 49.
    return countryId;
}

}  // namespace

void FillTranslateCaps(DWORD currentLocationId, const std::vector<DialingLocation>& locations,
                       const std::vector<CallingCard>& cards,
                       const std::vector<DialingCountry>& countries, LINETRANSLATECAPS* target) {
    // Both arrays are reserved before any text, so they follow the fixed part in that order. With
    // 3 locations and 2 cards, the location array is 3 LINELOCATIONENTRY sizes long and the card
    // array comes after it. An empty list reserves 0 bytes but still gets an offset.
    VarStructImage image(sizeof(LINETRANSLATECAPS));
    const DWORD locationListSize = static_cast<DWORD>(locations.size() * sizeof(LINELOCATIONENTRY));
    const DWORD locationList = image.Append(locationListSize);
    const DWORD cardListSize = static_cast<DWORD>(cards.size() * sizeof(LINECARDENTRY));
    const DWORD cardList = image.Append(cardListSize);
    // Stays 0 when no location has the current id, and dwCurrentPreferredCardID then answers 0.
    DWORD currentCard = 0;

    image.PutDword(offsetof(LINETRANSLATECAPS, dwNumLocations),
                   static_cast<DWORD>(locations.size()));
    image.PutDword(offsetof(LINETRANSLATECAPS, dwLocationListSize), locationListSize);
    image.PutDword(offsetof(LINETRANSLATECAPS, dwLocationListOffset), locationList);
    image.PutDword(offsetof(LINETRANSLATECAPS, dwCurrentLocationID), currentLocationId);
    image.PutDword(offsetof(LINETRANSLATECAPS, dwNumCards), static_cast<DWORD>(cards.size()));
    image.PutDword(offsetof(LINETRANSLATECAPS, dwCardListSize), cardListSize);
    image.PutDword(offsetof(LINETRANSLATECAPS, dwCardListOffset), cardList);

    for (std::size_t i = 0; i < locations.size(); ++i) {
        const DialingLocation& location = locations[i];
        const std::size_t entry = locationList + i * sizeof(LINELOCATIONENTRY);
        auto field = [entry](std::size_t offset) { return entry + offset; };
        image.PutDword(field(offsetof(LINELOCATIONENTRY, dwPermanentLocationID)), location.id);
        image.PutDword(field(offsetof(LINELOCATIONENTRY, dwCountryCode)),
                       CountryCodeOf(countries, location.countryId));
        image.PutDword(field(offsetof(LINELOCATIONENTRY, dwPreferredCardID)),
                       location.preferredCardId);
        image.PutDword(field(offsetof(LINELOCATIONENTRY, dwCountryID)), location.countryId);
        image.PutDword(field(offsetof(LINELOCATIONENTRY, dwOptions)), location.options);
        PutText(image, field(offsetof(LINELOCATIONENTRY, dwLocationNameSize)), location.name);
        PutText(image, field(offsetof(LINELOCATIONENTRY, dwCityCodeSize)), location.areaCode);
        PutText(image, field(offsetof(LINELOCATIONENTRY, dwLocalAccessCodeSize)),
                location.localAccessCode);
        PutText(image, field(offsetof(LINELOCATIONENTRY, dwLongDistanceAccessCodeSize)),
                location.longDistanceAccessCode);
        PutText(image, field(offsetof(LINELOCATIONENTRY, dwTollPrefixListSize)),
                location.tollPrefixes);
        PutText(image, field(offsetof(LINELOCATIONENTRY, dwCancelCallWaitingSize)),
                location.cancelCallWaiting);
        // With duplicate ids, the last matching location's card wins. The card is known only after
        // this loop, so its field is written below it.
        if (location.id == currentLocationId) currentCard = location.preferredCardId;
    }
    image.PutDword(offsetof(LINETRANSLATECAPS, dwCurrentPreferredCardID), currentCard);

    for (std::size_t i = 0; i < cards.size(); ++i) {
        const CallingCard& card = cards[i];
        const std::size_t entry = cardList + i * sizeof(LINECARDENTRY);
        auto field = [entry](std::size_t offset) { return entry + offset; };
        image.PutDword(field(offsetof(LINECARDENTRY, dwPermanentCardID)), card.id);
        image.PutDword(field(offsetof(LINECARDENTRY, dwOptions)), card.options);
        PutText(image, field(offsetof(LINECARDENTRY, dwCardNameSize)), card.name);
        PutText(image, field(offsetof(LINECARDENTRY, dwSameAreaRuleSize)), card.sameAreaRule);
        PutText(image, field(offsetof(LINECARDENTRY, dwLongDistanceRuleSize)),
                card.longDistanceRule);
        PutText(image, field(offsetof(LINECARDENTRY, dwInternationalRuleSize)),
                card.internationalRule);
    }
    image.CopyTo(target, sizeof(LINETRANSLATECAPS));
}

bool FillCountryList(const std::vector<DialingCountry>& countries, DWORD countryId,
                     LINECOUNTRYLIST* target) {
    // A countryId of 0 selects every country; any other id selects only the countries with that
    // id, kept in the order of `countries`. With ids [1, 7, 20] and countryId 7, only index 1 is
    // chosen.
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < countries.size(); ++i) {
        if (countryId == 0 || countries[i].id == countryId) chosen.push_back(i);
    }
    // An unknown id answers false before anything is laid out, so the target is left untouched.
    if (countryId != 0 && chosen.empty()) return false;

    VarStructImage image(sizeof(LINECOUNTRYLIST));
    const DWORD listSize = static_cast<DWORD>(chosen.size() * sizeof(LINECOUNTRYENTRY));
    const DWORD list = image.Append(listSize);
    image.PutDword(offsetof(LINECOUNTRYLIST, dwNumCountries), static_cast<DWORD>(chosen.size()));
    image.PutDword(offsetof(LINECOUNTRYLIST, dwCountryListSize), listSize);
    image.PutDword(offsetof(LINECOUNTRYLIST, dwCountryListOffset), list);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::size_t index = chosen[i];
        const DialingCountry& country = countries[index];
        const std::size_t entry = list + i * sizeof(LINECOUNTRYENTRY);
        auto field = [entry](std::size_t offset) { return entry + offset; };
        // The next id comes from the full list, not from the chosen entries, so a one-country
        // answer still names the id to ask for next. With ids [1, 7, 20], entry 7 gets 20 and
        // entry 20 gets 0. The index check keeps the last entry from reading past the end.
        const DWORD next = index + 1 < countries.size() ? countries[index + 1].id : 0;
        image.PutDword(field(offsetof(LINECOUNTRYENTRY, dwCountryID)), country.id);
        image.PutDword(field(offsetof(LINECOUNTRYENTRY, dwCountryCode)), country.countryCode);
        image.PutDword(field(offsetof(LINECOUNTRYENTRY, dwNextCountryID)), next);
        PutText(image, field(offsetof(LINECOUNTRYENTRY, dwCountryNameSize)), country.name);
        PutText(image, field(offsetof(LINECOUNTRYENTRY, dwSameAreaRuleSize)), country.sameAreaRule);
        PutText(image, field(offsetof(LINECOUNTRYENTRY, dwLongDistanceRuleSize)),
                country.longDistanceRule);
        PutText(image, field(offsetof(LINECOUNTRYENTRY, dwInternationalRuleSize)),
                country.internationalRule);
    }
    image.CopyTo(target, sizeof(LINECOUNTRYLIST));
    return true;
}

}  // namespace tapi32
