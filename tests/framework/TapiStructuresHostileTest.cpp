// TAPI structures whose offsets and sizes point outside them: every reader answers its error
// code and reads nothing past the structure (AddressSanitizer watches the exact-size buffers).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/CallParamsCopy.h"
#include "framework/ForwardList.h"
#include "framework/LocationReaders.h"
#include "framework/TapiStructQuery.h"
#include "framework/TapiStructReader.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"

namespace {

// A structure's bytes in a heap buffer of exactly its dwTotalSize.
class Bytes {
public:
    // The buffer starts zeroed, and its first DWORD, dwTotalSize in each of these TAPI structures,
    // is set to the buffer's own size.
    explicit Bytes(std::size_t size) : bytes_(size, 0) { Put(0, static_cast<DWORD>(size)); }

    // memcpy lets the value land at any byte offset, aligned or not; the offset is not
    // bounds-checked, so callers must stay inside.
    void Put(std::size_t offset, DWORD value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
    // Stores the size and offset of a part at `sizeField` and the field after it.
    void PutPart(std::size_t sizeField, DWORD size, DWORD offset) {
        // The +4 relies on each part's Offset field following directly after its Size field.
        Put(sizeField, size);
        Put(sizeField + 4, offset);
    }
    void PutWide(std::size_t offset, std::u16string_view text) {
        // Copies text.size() UTF-16 units of two bytes each; a NUL is copied only when the view
        // includes it.
        std::memcpy(bytes_.data() + offset, text.data(), text.size() * 2);
    }
    void PutNarrow(std::size_t offset, std::string_view text) {
        std::memcpy(bytes_.data() + offset, text.data(), text.size());
    }
    template <typename T>
    const T* As() const {
        // The pointer shares the vector's storage, so it is valid only while this Bytes lives and
        // is not resized.
        return reinterpret_cast<const T*>(bytes_.data());
    }
    std::span<const BYTE> Span() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

// Close enough to 2^32 that adding a small size wraps: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits.
constexpr DWORD kHuge = 0xFFFFFFF0u;

// ---- LINECALLPARAMS
// ------------------------------------------------------------------------------

TEST(CallParamsCopyTest, RefusesPartsOutsideTheBlock) {
    // Sixteen bytes of text follow the fixed part: "12\0" at kText, and "5678" with no NUL at
    // kText+8.
    constexpr std::size_t kTotal = sizeof(LINECALLPARAMS) + 16;
    constexpr std::size_t kText = sizeof(LINECALLPARAMS);
    struct Case {
        const char* what;
        std::size_t sizeField;
        DWORD size;
        DWORD offset;
        LONG result;
    };
    // A part must lie wholly inside dwTotalSize, and a text part must end in a NUL within its
    // size; size 0 is accepted at any offset. For example, size 17 at kText ends at kTotal+1, one
    // byte past the block.
    const Case cases[] = {
        {"text inside, with its NUL", offsetof(LINECALLPARAMS, dwOrigAddressSize), 6, kText, 0},
        {"size 0, any offset", offsetof(LINECALLPARAMS, dwCommentSize), 0, kHuge, 0},
        {"offset past the end", offsetof(LINECALLPARAMS, dwOrigAddressSize), 4, kTotal,
         LINEERR_INVALCALLPARAMS},
        {"size past the end", offsetof(LINECALLPARAMS, dwUserUserInfoSize), 17, kText,
         LINEERR_INVALCALLPARAMS},
        {"offset + size wraps in 32 bits", offsetof(LINECALLPARAMS, dwDevSpecificSize), 0x20, kHuge,
         LINEERR_INVALCALLPARAMS},
        {"huge size", offsetof(LINECALLPARAMS, dwCallDataSize), kHuge, 16, LINEERR_INVALCALLPARAMS},
        {"text without a NUL in its part", offsetof(LINECALLPARAMS, dwCalledPartySize), 4,
         kText + 8, LINEERR_INVALCALLPARAMS},
        {"last text field checked too", offsetof(LINECALLPARAMS, dwCallingPartyIDSize), 2,
         kTotal - 1, LINEERR_INVALCALLPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes params(kTotal);
        // Built with length 3 so the NUL is kept: six bytes in all.
        params.PutWide(kText, std::u16string_view(u"12\0", 3));
        // Four units fill bytes kText+8 to kText+15, the end of the block, leaving no room for a
        // NUL.
        params.PutWide(kText + 8, u"5678");  // no NUL before the end
        params.PutPart(c.sizeField, c.size, c.offset);
        CallParamsCopy copy;
        EXPECT_EQ(CallParamsCopy::Make(params.As<LINECALLPARAMS>(), copy), c.result);
        // A failed Make leaves the copy empty, and a successful one fills it.
        EXPECT_EQ(copy.IsEmpty(), c.result != 0);
    }
}

TEST(CallParamsCopyTest, CopiesDeeplyAndZeroesNewerFields) {
    // A null pointer is refused before any field is read.
    EXPECT_EQ(CallParamsCopy::Check(nullptr), LINEERR_INVALPOINTER);
    Bytes tooSmall(CallParamsCopy::kMinimumSize - 4);
    EXPECT_EQ(CallParamsCopy::Check(tooSmall.As<LINECALLPARAMS>()), LINEERR_STRUCTURETOOSMALL);

    // A TAPI 1.4 block: no room for the 2.0 fields, whose places a copy reads as 0.
    Bytes old(CallParamsCopy::kMinimumSize);
    // Set inside the old block to show that its fields are copied.
    old.Put(offsetof(LINECALLPARAMS, dwBearerMode), 1);
    CallParamsCopy copy;
    ASSERT_EQ(CallParamsCopy::Make(old.As<LINECALLPARAMS>(), copy), 0);
    // The copy keeps the caller's dwTotalSize, while dwAddressType, a newer field beyond it, reads
    // as 0.
    EXPECT_EQ(copy.Get()->dwTotalSize, CallParamsCopy::kMinimumSize);
    EXPECT_EQ(copy.Get()->dwBearerMode, 1u);
    EXPECT_EQ(copy.Get()->dwAddressType, 0u);

    // Held by unique_ptr so the reset below frees TAPI's block before the copies are read;
    // AddressSanitizer would flag any copy still pointing into it.
    auto params = std::make_unique<Bytes>(sizeof(LINECALLPARAMS) + 12);
    params->PutWide(sizeof(LINECALLPARAMS), u"42\0");
    params->PutPart(offsetof(LINECALLPARAMS, dwTargetAddressSize), 6, sizeof(LINECALLPARAMS));
    ASSERT_EQ(CallParamsCopy::Make(params->As<LINECALLPARAMS>(), copy), 0);
    const CallParamsCopy clone = copy.Clone();
    params.reset();  // TAPI's buffer is gone; the copies keep the text
    // Both the copy and its clone must carry the text on their own.
    for (const CallParamsCopy* held : {static_cast<const CallParamsCopy*>(&copy), &clone}) {
        const auto reader = TapiStructReader::Open(held->Get(), CallParamsCopy::kMinimumSize);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->WideTextAt(offsetof(LINECALLPARAMS, dwTargetAddressSize)), u"42");
    }
}

// ---- LINEFORWARDLIST
// -----------------------------------------------------------------------------

// A forward list of `count` entries followed by `textBytes` bytes for texts.
Bytes ForwardListBytes(DWORD count, std::size_t textBytes) {
    // Eight bytes for dwTotalSize and dwNumEntries, then the entries, then the text area.
    Bytes list(8 + count * sizeof(LINEFORWARD) + textBytes);
    list.Put(offsetof(LINEFORWARDLIST, dwNumEntries), count);
    return list;
}

std::size_t EntryField(DWORD index, std::size_t field) {
    // Byte offset of a field inside entry index of the list.
    return offsetof(LINEFORWARDLIST, ForwardList) + index * sizeof(LINEFORWARD) + field;
}

// Parses dialable text with default capabilities and characters; both forward-list tests share it.
const DialableParser kParse = [](const std::u16string& text, DialAddressList& out) {
    return ParseDialableAddresses(text, DialCapabilities{}, kDefaultDialableChars, out);
};

TEST(ForwardListTest, ReadsEntriesAndTheirAddresses) {
    Bytes list = ForwardListBytes(2, 24);
    // The texts start after the two entries: "201\0" at texts and "9W555|1\0" eight bytes later,
    // 24 bytes in all.
    const DWORD texts = 8 + 2 * sizeof(LINEFORWARD);
    list.PutWide(texts, u"201\0");
    list.PutWide(texts + 8, u"9W555|1\0");
    list.Put(EntryField(0, offsetof(LINEFORWARD, dwForwardMode)), LINEFORWARDMODE_UNCOND);
    list.PutPart(EntryField(0, offsetof(LINEFORWARD, dwDestAddressSize)), 8, texts);
    list.Put(EntryField(1, offsetof(LINEFORWARD, dwForwardMode)), LINEFORWARDMODE_BUSY);
    list.Put(EntryField(1, offsetof(LINEFORWARD, dwDestCountryCode)), 44);
    // Entry 1's caller address reuses entry 0's destination text.
    list.PutPart(EntryField(1, offsetof(LINEFORWARD, dwCallerAddressSize)), 8, texts);
    list.PutPart(EntryField(1, offsetof(LINEFORWARD, dwDestAddressSize)), 16, texts + 8);

    ForwardEntryList entries;
    ASSERT_EQ(ReadForwardList(list.As<LINEFORWARDLIST>(), kParse, entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->dwForwardMode, LINEFORWARDMODE_UNCOND);
    EXPECT_TRUE(entries[0]->callerAddresses.empty());
    EXPECT_EQ(entries[0]->destAddresses, (DialAddressList{{u"201", u"", u"", false}}));
    EXPECT_EQ(entries[1]->dwDestCountry, 44u);
    EXPECT_EQ(entries[1]->callerAddresses, (DialAddressList{{u"201", u"", u"", false}}));
    // The text after '|' lands in the third field of the parsed address.
    EXPECT_EQ(entries[1]->destAddresses, (DialAddressList{{u"9W555", u"", u"1", false}}));

    // A null list means no forwarding: success, with the result emptied.
    EXPECT_EQ(ReadForwardList(nullptr, kParse, entries), 0);
    EXPECT_TRUE(entries.empty());
}

TEST(ForwardListTest, RefusesEntriesAndTextsOutsideTheList) {
    struct Case {
        const char* what;
        DWORD count;        // entries the list holds
        DWORD claimed;      // dwNumEntries
        std::size_t field;  // LINEFORWARD size field to set, or 0
        DWORD size;
        DWORD offset;
        LONG result;
    };
    const DWORD text = 8 + sizeof(LINEFORWARD);  // the text after one entry
    // The first two cases test dwNumEntries against dwTotalSize, and 0x08000001 entries must not
    // pass by wrapping their byte count in 32 bits. The others set one part of the single entry.
    const Case cases[] = {
        {"more entries than the list holds", 1, 2, 0, 0, 0, LINEERR_STRUCTURETOOSMALL},
        {"entry count that wraps 32 bits", 1, 0x08000001, 0, 0, 0, LINEERR_STRUCTURETOOSMALL},
        {"destination past the end", 1, 1, offsetof(LINEFORWARD, dwDestAddressSize), 8, text + 8,
         LINEERR_INVALPARAM},
        {"destination offset + size wraps", 1, 1, offsetof(LINEFORWARD, dwDestAddressSize), 0x20,
         kHuge, LINEERR_INVALPARAM},
        {"caller address without a NUL", 1, 1, offsetof(LINEFORWARD, dwCallerAddressSize), 6, text,
         LINEERR_INVALPARAM},
        {"parse error of a good text", 1, 1, offsetof(LINEFORWARD, dwDestAddressSize), 8, text,
         LINEERR_DIALPROMPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes list = ForwardListBytes(c.count, 8);
        list.Put(offsetof(LINEFORWARDLIST, dwNumEntries), c.claimed);
        // The parse-error case gets "12?\0", which the parser refuses with LINEERR_DIALPROMPT;
        // every other case gets "1234" with no NUL.
        list.PutWide(text, c.result == LINEERR_DIALPROMPT ? std::u16string_view(u"12?\0", 4)
                                                          : std::u16string_view(u"1234", 4));
        if (c.field != 0) list.PutPart(EntryField(0, c.field), c.size, c.offset);
        ForwardEntryList entries;
        EXPECT_EQ(ReadForwardList(list.As<LINEFORWARDLIST>(), kParse, entries), c.result);
        // On any error the output list is left empty.
        EXPECT_TRUE(entries.empty());
    }
    // Six bytes cannot reach dwNumEntries at offset 4, so the list is too small.
    Bytes tiny(6);
    ForwardEntryList entries;
    EXPECT_EQ(ReadForwardList(tiny.As<LINEFORWARDLIST>(), kParse, entries),
              LINEERR_STRUCTURETOOSMALL);
}

// ---- LINETRANSLATECAPS and LINECOUNTRYLIST
// ---------------------------------------------------------

// One location (id 7) and its texts, well formed.
Bytes TranslateCaps() {
    // The fixed part, then one location entry, then 16 bytes of texts whose first three are the
    // city code "20\0".
    constexpr DWORD kList = sizeof(LINETRANSLATECAPS);
    constexpr DWORD kTexts = kList + sizeof(LINELOCATIONENTRY);
    Bytes caps(kTexts + 16);
    caps.Put(offsetof(LINETRANSLATECAPS, dwNumLocations), 1);
    caps.PutPart(offsetof(LINETRANSLATECAPS, dwLocationListSize), sizeof(LINELOCATIONENTRY), kList);
    caps.Put(offsetof(LINETRANSLATECAPS, dwCurrentLocationID), 7);
    caps.Put(kList + offsetof(LINELOCATIONENTRY, dwPermanentLocationID), 7);
    caps.Put(kList + offsetof(LINELOCATIONENTRY, dwCountryCode), 44);
    caps.PutNarrow(kTexts, std::string_view("20\0", 3));
    caps.PutPart(kList + offsetof(LINELOCATIONENTRY, dwCityCodeSize), 3, kTexts);
    return caps;
}

TEST(LocationReadersTest, TranslateCapsWithPartsOutsideAreRefused) {
    constexpr DWORD kList = sizeof(LINETRANSLATECAPS);
    const auto good = ReadTranslateCapsLocation(TranslateCaps().Span(), 0);
    ASSERT_TRUE(good && good->found);
    EXPECT_EQ(good->cityCode, "20");
    EXPECT_EQ(good->countryCode, 44u);

    struct Case {
        const char* what;
        std::size_t field;
        DWORD value;
    };
    // Each case overwrites one DWORD of a good block; field 0 is dwTotalSize, and 40 is below the
    // fixed part.
    const Case cases[] = {
        {"total beyond the buffer", 0, static_cast<DWORD>(TranslateCaps().Span().size() + 1)},
        {"total below the fixed part", 0, 40},
        {"more locations than the list holds", offsetof(LINETRANSLATECAPS, dwNumLocations), 2},
        {"location count that wraps", offsetof(LINETRANSLATECAPS, dwNumLocations), 0x04000000},
        {"list offset past the end", offsetof(LINETRANSLATECAPS, dwLocationListOffset), kHuge},
        {"city code past the end", kList + offsetof(LINELOCATIONENTRY, dwCityCodeOffset), kHuge},
        {"city code without a NUL", kList + offsetof(LINELOCATIONENTRY, dwCityCodeSize), 2},
        {"cancel-call-waiting size past the end",
         kList + offsetof(LINELOCATIONENTRY, dwCancelCallWaitingSize), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes caps = TranslateCaps();
        caps.Put(c.field, c.value);
        // Any refused part makes the reader return nothing at all, not a partial location.
        EXPECT_FALSE(ReadTranslateCapsLocation(caps.Span(), 0));
    }
    // Asking for 8 finds no location, yet the answer still carries the current location id 7.
    const auto other = ReadTranslateCapsLocation(TranslateCaps().Span(), 8);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->found);
    EXPECT_EQ(other->currentLocationId, 7u);
}

// One country (id 44) with both rules.
Bytes CountryList() {
    constexpr DWORD kList = sizeof(LINECOUNTRYLIST);
    constexpr DWORD kTexts = kList + sizeof(LINECOUNTRYENTRY);
    // Twelve bytes of texts: "00EFG\0" and "0FG\0" back to back, with sizes 6 and 4.
    Bytes list(kTexts + 12);
    list.Put(offsetof(LINECOUNTRYLIST, dwNumCountries), 1);
    list.PutPart(offsetof(LINECOUNTRYLIST, dwCountryListSize), sizeof(LINECOUNTRYENTRY), kList);
    list.Put(kList + offsetof(LINECOUNTRYENTRY, dwCountryID), 44);
    // The adjacent literals join with their NULs inside, and length 10 takes both texts whole.
    list.PutNarrow(kTexts, std::string_view("00EFG\0"
                                            "0FG\0",
                                            10));
    list.PutPart(kList + offsetof(LINECOUNTRYENTRY, dwInternationalRuleSize), 6, kTexts);
    list.PutPart(kList + offsetof(LINECOUNTRYENTRY, dwLongDistanceRuleSize), 4, kTexts + 6);
    return list;
}

TEST(LocationReadersTest, CountryListWithPartsOutsideIsRefused) {
    constexpr DWORD kList = sizeof(LINECOUNTRYLIST);
    const auto good = ReadCountryRules(CountryList().Span(), 44);
    ASSERT_TRUE(good && good->found);
    EXPECT_EQ(good->internationalRule, "00EFG");
    EXPECT_EQ(good->longDistanceRule, "0FG");

    struct Case {
        const char* what;
        std::size_t field;
        DWORD value;
    };
    const Case cases[] = {
        {"total beyond the buffer", 0, static_cast<DWORD>(CountryList().Span().size() + 4)},
        {"more countries than the list holds", offsetof(LINECOUNTRYLIST, dwNumCountries), 3},
        {"list size past the end", offsetof(LINECOUNTRYLIST, dwCountryListSize), kHuge},
        {"rule offset + size wraps", kList + offsetof(LINECOUNTRYENTRY, dwInternationalRuleOffset),
         kHuge},
        {"rule without a NUL", kList + offsetof(LINECOUNTRYENTRY, dwLongDistanceRuleSize), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes list = CountryList();
        list.Put(c.field, c.value);
        EXPECT_FALSE(ReadCountryRules(list.Span(), 44));
    }
    // Country 1 is not listed, so the answer exists with found false.
    const auto other = ReadCountryRules(CountryList().Span(), 1);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->found);
}

// The query starts at kTapiQueryInitialSize, and when the answer's dwNeededSize at byte 4 exceeds
// the buffer, it asks again at that size, for at most kTapiQueryMaxAttempts calls. A size it will
// not allocate ends it after the first call.
TEST(TapiStructQueryTest, GrowsToTheNeededSizeAndNoFurther) {
    struct Case {
        const char* what;
        std::vector<DWORD> needed;  // what each answer claims to need, in turn
        bool succeeds;
        std::size_t calls;
    };
    const Case cases[] = {
        {"fits at once", {500}, true, 1},
        {"grows once", {5000, 5000}, true, 2},
        {"keeps growing", {2000, 3000, 4000, 5000, 6000}, false, kTapiQueryMaxAttempts},
        {"absurd size", {0xFFFFFFFF}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t calls = 0;
        std::vector<DWORD> sizesAsked;
        const auto answer = QueryTapiStructure([&](void* buffer) -> LONG {
            DWORD total = 0;
            std::memcpy(&total, buffer, sizeof total);
            sizesAsked.push_back(total);
            // Clamped to the last entry, so a case with fewer answers than calls repeats its last
            // one.
            const DWORD needed = c.needed[std::min(calls++, c.needed.size() - 1)];
            std::memcpy(static_cast<BYTE*>(buffer) + 4, &needed, sizeof needed);
            return 0;
        });
        EXPECT_EQ(answer.has_value(), c.succeeds);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(sizesAsked.front(), kTapiQueryInitialSize);
        if (answer) {
            // The buffer returned has the size of the last request.
            EXPECT_EQ(answer->size(), sizesAsked.back());
        }
    }
    // An error code from the query ends it with no answer.
    EXPECT_FALSE(QueryTapiStructure([](void*) { return LINEERR_NOMEM; }));
}

}  // namespace
