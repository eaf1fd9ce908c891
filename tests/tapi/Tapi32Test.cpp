// The TAPI32.DLL stand-in: lineGetTranslateCapsA and lineGetCountryA answered from the dialing
// data in the registry, with TAPI's layouts and its dwNeededSize protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/Registry.h"
#include "tapi/Tapi32.h"
#include "tapi/tapi32/DialingData.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

// A structure buffer of `size` bytes with dwTotalSize set.
std::vector<BYTE> Buffer(std::size_t size) {
    // Every byte past dwTotalSize starts as the same non-zero filler, so a field the call never
    // writes does not read as zero, and the zero checks on a too-small buffer still mean
    // something.
    std::vector<BYTE> bytes(size, 0xCD);
    const auto total = static_cast<DWORD>(size);
    // memcpy writes the DWORD without assuming the vector's storage is aligned for it. It needs
    // size ≥ 4; every caller passes at least 23.
    std::memcpy(bytes.data(), &total, sizeof total);
    return bytes;
}

// Reads four bytes at `offset` with no bounds check, so each caller picks offsets inside the fixed
// parts it sized the buffer for.
DWORD DwordAt(const std::vector<BYTE>& bytes, std::size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The narrow text whose size field is at `sizeField` (offset in the next field), checked to lie
// inside the buffer and to end with its NUL exactly at its size.
std::string TextAt(const std::vector<BYTE>& bytes, std::size_t sizeField) {
    // A TAPI string is a size/offset pair: the size DWORD comes first and the offset follows at
    // +4, both counted from the start of the whole structure.
    const DWORD size = DwordAt(bytes, sizeField);
    const DWORD offset = DwordAt(bytes, sizeField + 4);
    EXPECT_GT(size, 0u);
    EXPECT_LE(std::uint64_t{offset} + size, bytes.size());
    // Stops here on an empty or out-of-range string so the read below never leaves the vector; the
    // EXPECTs above have already recorded the failure.
    if (size == 0 || std::uint64_t{offset} + size > bytes.size()) return "<bad>";
    EXPECT_EQ(bytes[offset + size - 1], 0) << "the size counts the NUL";
    // size - 1 drops the terminating NUL, so "425" stored with size 4 comes back as "425".
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), size - 1);
}

// Sets only the id, name and country; every other location field keeps its default until a test
// assigns it.
tapi32::DialingLocation Location(DWORD id, std::u16string name, DWORD countryId) {
    tapi32::DialingLocation location;
    location.id = id;
    location.name = std::move(name);
    location.countryId = countryId;
    return location;
}

class Tapi32Test : public ::testing::Test {
protected:
    // The fixture's machine_ member is built before SetUp runs, so tapi32.dll is already linked
    // into the system directory this loads from.
    void SetUp() override {
        tapi_ = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
        ASSERT_TRUE(tapi_.IsLoaded());
        getTranslateCaps_ =
            reinterpret_cast<PFN_lineGetTranslateCapsA>(tapi_.Symbol("lineGetTranslateCapsA"));
        getCountry_ = reinterpret_cast<PFN_lineGetCountryA>(tapi_.Symbol("lineGetCountryA"));
        ASSERT_NE(getTranslateCaps_, nullptr);
        ASSERT_NE(getCountry_, nullptr);
    }

    // Writes the locations in the order 4 then 2 and the countries in the order 1, 44, 7. The
    // tests expect both lists sorted by id, so the written order cannot leak into the answers.
    void WriteData() {
        tapi32::DialingLocation home = Location(4, u"Home", 1);
        home.areaCode = u"425";
        home.localAccessCode = u"9";
        home.longDistanceAccessCode = u"8";
        home.cancelCallWaiting = u"*70,";
        home.tollPrefixes = u"555,";
        home.preferredCardId = 0;
        home.options = 1;  // pulse dialling
        // The last character of this name is outside Latin-1, so the narrow answer is expected to
        // show it as '?'.
        tapi32::DialingLocation away = Location(2, u"Z\u00fcrich \u4e2d", 41);
        away.areaCode = u"44";
        // Location 2 is made current below, so this card id 7, not home's 0, becomes
        // dwCurrentPreferredCardID.
        away.preferredCardId = 7;
        ASSERT_EQ(tapi32::WriteLocation(home), 0);
        ASSERT_EQ(tapi32::WriteLocation(away), 0);
        ASSERT_EQ(tapi32::WriteCurrentLocation(2), 0);
        ASSERT_EQ(tapi32::WriteCard({7, u"Card", u"G", u"1FG", u"011EFG", 0}), 0);
        ASSERT_EQ(tapi32::WriteCountry({1, 1, u"United States", u"G", u"1FG", u"011EFG"}), 0);
        ASSERT_EQ(tapi32::WriteCountry({44, 44, u"United Kingdom", u"G", u"0FG", u"00EFG"}), 0);
        ASSERT_EQ(tapi32::WriteCountry({7, 7, u"Russia", u"G", u"8FG", u"810EFG"}), 0);
    }

    // Declared before tapi_, so the module is unloaded first and the machine root it was loaded
    // from is removed only afterwards.
    tapitest::ProviderMachine machine_{"tapi32.dll", TAPI32_LIBRARY_PATH};
    platform::Module tapi_;
    PFN_lineGetTranslateCapsA getTranslateCaps_ = nullptr;
    PFN_lineGetCountryA getCountry_ = nullptr;
};

TEST_F(Tapi32Test, TranslateCapsCarryEveryLocationAndCardInTapisLayout) {
    WriteData();
    std::vector<BYTE> caps = Buffer(4096);
    ASSERT_EQ(getTranslateCaps_(nullptr, TAPI_VERSION2_0,
                                reinterpret_cast<LINETRANSLATECAPS*>(caps.data())),
              0);

    // With a 4096-byte buffer everything fits, so dwUsedSize must equal dwNeededSize.
    const DWORD needed = DwordAt(caps, offsetof(LINETRANSLATECAPS, dwNeededSize));
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwTotalSize)), 4096u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwUsedSize)), needed);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwNumLocations)), 2u);
    // The fixed part is 44 bytes and each LINELOCATIONENTRY is 68, so two locations take 136 bytes
    // starting at offset 44. The card list follows at 44 + 136 = 180 and holds one 44-byte
    // LINECARDENTRY.
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwLocationListSize)), 2 * 68u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwLocationListOffset)), 44u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwCurrentLocationID)), 2u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwNumCards)), 1u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwCardListSize)), 44u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwCardListOffset)), 44u + 136u);
    EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwCurrentPreferredCardID)), 7u);

    // Locations in the order of their ids: 2 (away), then 4 (home).
    const std::size_t away = 44;
    const std::size_t home = 44 + 68;
    auto field = [](std::size_t entry, std::size_t offset) { return entry + offset; };
    EXPECT_EQ(DwordAt(caps, field(away, offsetof(LINELOCATIONENTRY, dwPermanentLocationID))), 2u);
    // TextAt also checks that the string's offset and size stay inside the 4096-byte buffer.
    EXPECT_EQ(TextAt(caps, field(away, offsetof(LINELOCATIONENTRY, dwLocationNameSize))),
              "Z\xfcrich ?")
        << "the ANSI code page is Latin-1; other characters become '?'";
    // Country 41 is not among the three countries written, so its code falls back to 41. Home's
    // country 1 is in the list, and its code is 1.
    EXPECT_EQ(DwordAt(caps, field(away, offsetof(LINELOCATIONENTRY, dwCountryCode))), 41u)
        << "a country missing from the list keeps its id as its code";
    EXPECT_EQ(DwordAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwPermanentLocationID))), 4u);
    EXPECT_EQ(DwordAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwCountryCode))), 1u);
    EXPECT_EQ(DwordAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwCountryID))), 1u);
    EXPECT_EQ(DwordAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwOptions))), 1u);
    EXPECT_EQ(TextAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwCityCodeSize))), "425");
    EXPECT_EQ(TextAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwLocalAccessCodeSize))), "9");
    EXPECT_EQ(TextAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwLongDistanceAccessCodeSize))),
              "8");
    EXPECT_EQ(TextAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwTollPrefixListSize))), "555,");
    EXPECT_EQ(TextAt(caps, field(home, offsetof(LINELOCATIONENTRY, dwCancelCallWaitingSize))),
              "*70,");

    const std::size_t card = 44 + 136;
    EXPECT_EQ(DwordAt(caps, field(card, offsetof(LINECARDENTRY, dwPermanentCardID))), 7u);
    EXPECT_EQ(DwordAt(caps, field(card, offsetof(LINECARDENTRY, dwCardNumberDigits))), 0u);
    EXPECT_EQ(TextAt(caps, field(card, offsetof(LINECARDENTRY, dwCardNameSize))), "Card");
    EXPECT_EQ(TextAt(caps, field(card, offsetof(LINECARDENTRY, dwInternationalRuleSize))),
              "011EFG");
}

TEST_F(Tapi32Test, SmallBuffersLearnTheNeededSize) {
    WriteData();
    std::vector<BYTE> full = Buffer(4096);
    ASSERT_EQ(getTranslateCaps_(nullptr, TAPI_VERSION3_1,
                                reinterpret_cast<LINETRANSLATECAPS*>(full.data())),
              0);
    const DWORD needed = DwordAt(full, offsetof(LINETRANSLATECAPS, dwNeededSize));
    // The strings follow the fixed entries, so the needed size must exceed 44 + 136 + 44 = 224.
    ASSERT_GT(needed, 44u + 136u + 44u);

    // Tries 44 (exactly the fixed part), one byte short of the full answer, and exactly enough.
    // The full answer above used version 3.1 while these calls use 2.0, so the byte comparison
    // below also shows that the layout is the same for both versions.
    for (std::size_t size : {std::size_t{44}, std::size_t{needed - 1}, std::size_t{needed}}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> caps = Buffer(size);
        ASSERT_EQ(getTranslateCaps_(nullptr, TAPI_VERSION2_0,
                                    reinterpret_cast<LINETRANSLATECAPS*>(caps.data())),
                  0);
        EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwNeededSize)), needed);
        // A buffer that is too small still succeeds: only the fixed header is written,
        // dwNeededSize is reported, and the lists stay empty.
        if (size < needed) {
            EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwUsedSize)), 44u);
            EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwNumLocations)), 0u);
            EXPECT_EQ(DwordAt(caps, offsetof(LINETRANSLATECAPS, dwLocationListOffset)), 0u);
        } else {
            // Skips the first four bytes because dwTotalSize differs (4096 against `needed`).
            // Everything after it must match byte for byte.
            EXPECT_EQ(std::memcmp(caps.data() + 4, full.data() + 4, needed - 4), 0);
        }
    }

    std::vector<BYTE> list = Buffer(24);
    ASSERT_EQ(getCountry_(0, TAPI_VERSION2_0, reinterpret_cast<LINECOUNTRYLIST*>(list.data())), 0);
    // Three 44-byte entries after the 24-byte fixed part make 156 bytes, and the country strings
    // push the need beyond that.
    EXPECT_GT(DwordAt(list, offsetof(LINECOUNTRYLIST, dwNeededSize)), 24u + 3 * 44u);
    EXPECT_EQ(DwordAt(list, offsetof(LINECOUNTRYLIST, dwUsedSize)), 24u);
    EXPECT_EQ(DwordAt(list, offsetof(LINECOUNTRYLIST, dwNumCountries)), 0u);
}

TEST_F(Tapi32Test, CountriesAreChainedInTheOrderOfTheirIds) {
    WriteData();
    std::vector<BYTE> list = Buffer(2048);
    ASSERT_EQ(getCountry_(0, TAPI_VERSION2_0, reinterpret_cast<LINECOUNTRYLIST*>(list.data())), 0);
    ASSERT_EQ(DwordAt(list, offsetof(LINECOUNTRYLIST, dwNumCountries)), 3u);
    EXPECT_EQ(DwordAt(list, offsetof(LINECOUNTRYLIST, dwCountryListOffset)), 24u);
    EXPECT_EQ(DwordAt(list, offsetof(LINECOUNTRYLIST, dwCountryListSize)), 3 * 44u);
    // The countries were written 1, 44, 7 and come back sorted, each pointing to the next id, with
    // 0 ending the chain.
    const DWORD ids[] = {1, 7, 44};
    const DWORD next[] = {7, 44, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        const std::size_t entry = 24 + i * 44;
        EXPECT_EQ(DwordAt(list, entry + offsetof(LINECOUNTRYENTRY, dwCountryID)), ids[i]);
        EXPECT_EQ(DwordAt(list, entry + offsetof(LINECOUNTRYENTRY, dwNextCountryID)), next[i]);
    }
    // 24 + 44 is the second entry, country 7.
    EXPECT_EQ(TextAt(list, 24 + 44 + offsetof(LINECOUNTRYENTRY, dwCountryNameSize)), "Russia");
    EXPECT_EQ(TextAt(list, 24 + 44 + offsetof(LINECOUNTRYENTRY, dwLongDistanceRuleSize)), "8FG");

    std::vector<BYTE> one = Buffer(512);
    // Asking for one country returns one entry, but its dwNextCountryID still names 44, the next
    // id in the full list, rather than 0.
    ASSERT_EQ(getCountry_(7, TAPI_VERSION2_0, reinterpret_cast<LINECOUNTRYLIST*>(one.data())), 0);
    ASSERT_EQ(DwordAt(one, offsetof(LINECOUNTRYLIST, dwNumCountries)), 1u);
    EXPECT_EQ(DwordAt(one, 24 + offsetof(LINECOUNTRYENTRY, dwCountryCode)), 7u);
    EXPECT_EQ(DwordAt(one, 24 + offsetof(LINECOUNTRYENTRY, dwNextCountryID)), 44u);
    EXPECT_EQ(TextAt(one, 24 + offsetof(LINECOUNTRYENTRY, dwInternationalRuleSize)), "810EFG");
}

TEST_F(Tapi32Test, RefusesWhatItCannotAnswer) {
    std::vector<BYTE> caps = Buffer(1024);
    auto* translateCaps = reinterpret_cast<LINETRANSLATECAPS*>(caps.data());
    // Runs before WriteData, when no locations exist yet.
    EXPECT_EQ(getTranslateCaps_(nullptr, TAPI_VERSION2_0, translateCaps), LINEERR_INIFILECORRUPT)
        << "no locations at all";
    WriteData();
    std::vector<BYTE> tooSmall = Buffer(43);      // one byte short of LINETRANSLATECAPS
    std::vector<BYTE> tooSmallList = Buffer(23);  // and of LINECOUNTRYLIST
    std::vector<BYTE> list = Buffer(1024);
    auto* countryList = reinterpret_cast<LINECOUNTRYLIST*>(list.data());
    struct Case {
        const char* what;
        LONG result;
        LONG expected;
    };
    // Each call runs while the array is built, in this order. The loop below only compares the
    // stored results, and SCOPED_TRACE names the case that fails.
    const Case cases[] = {
        {"caps: no buffer", getTranslateCaps_(nullptr, TAPI_VERSION2_0, nullptr),
         LINEERR_INVALPOINTER},
        {"caps: smaller than the fixed part",
         getTranslateCaps_(nullptr, TAPI_VERSION2_0,
                           reinterpret_cast<LINETRANSLATECAPS*>(tooSmall.data())),
         LINEERR_STRUCTURETOOSMALL},
        {"caps: version 1.3", getTranslateCaps_(nullptr, TAPI_VERSION1_0, translateCaps),
         LINEERR_INCOMPATIBLEAPIVERSION},
        {"caps: version above 3.1", getTranslateCaps_(nullptr, 0x00030002, translateCaps),
         LINEERR_INCOMPATIBLEAPIVERSION},
        {"country: unknown id", getCountry_(33, TAPI_VERSION2_0, countryList),
         LINEERR_INVALCOUNTRYCODE},
        {"country: no buffer", getCountry_(1, TAPI_VERSION2_0, nullptr), LINEERR_INVALPOINTER},
        {"country: smaller than the fixed part",
         getCountry_(1, TAPI_VERSION2_0, reinterpret_cast<LINECOUNTRYLIST*>(tooSmallList.data())),
         LINEERR_STRUCTURETOOSMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, c.expected);
    }

    // The location data already written is valid; adding one more key with a name but no id is
    // enough to make the whole query fail.
    platform::RegistryKey key;
    ASSERT_EQ(
        platform::RegistryKey::Create(
            u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations\\Location9", key),
        ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(u"Name", u"no id"), ERROR_SUCCESS);
    EXPECT_EQ(getTranslateCaps_(nullptr, TAPI_VERSION2_0, translateCaps), LINEERR_INIFILECORRUPT)
        << "a location without its id";
}

}  // namespace
