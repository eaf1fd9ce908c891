// LINEADDRESSCAPS and LINEADDRESSSTATUS through TSPI_lineGetAddressCaps and
// TSPI_lineGetAddressStatus: by negotiated version and buffer size, never past dwTotalSize.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tapi/TapiResults.h"
#include "tapi/TapiVersions.h"
#include "tests/framework/AddressFixture.h"

namespace vxtest {
namespace {

// Fill byte for every byte the provider is not asked to write, so an untouched region reads back
// as all kCanary.
constexpr BYTE kCanary = 0xA5;
// Extra bytes allocated past dwTotalSize, which the provider must never write.
constexpr std::size_t kCanaryBytes = 64;
// The LINEADDRESSCAPS fixed size from version 2.0 on in kVersions. The needed size is measured
// against it at every version.
constexpr DWORD kFullCapsSize = 228;
// The LINEADDRESSSTATUS size expected as the needed size while the status carries no forwarding
// entries.
constexpr DWORD kStatusSize = 64;

// A structure TAPI hands over: `total` bytes announced in dwTotalSize, followed by canary bytes
// (and the canary in every byte the provider is not asked to fill).
class Buffer {
public:
    // At least 12 bytes are allocated so the header can be read back even when total is smaller.
    // Only total itself is written into dwTotalSize.
    explicit Buffer(DWORD total) : bytes_(std::max<DWORD>(total, 12) + kCanaryBytes, kCanary) {
        std::memcpy(bytes_.data(), &total, sizeof(total));
    }
    template <typename Struct>
    Struct* As() {
        return reinterpret_cast<Struct*>(bytes_.data());
    }
    // True when each byte from `from` to the end of the allocation, canary tail included, still
    // holds kCanary.
    bool UntouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < bytes_.size(); ++i) {
            if (bytes_[i] != kCanary) return false;
        }
        return true;
    }
    // Copies size bytes as UTF-16 units, so embedded NULs and separators stay visible to the
    // comparisons.
    std::u16string Text(DWORD offset, DWORD size) const {
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), bytes_.data() + offset, size);
        return text;
    }

private:
    std::vector<BYTE> bytes_;
};

struct VersionCase {
    DWORD version;
    DWORD fixedSize;
};

// The fixed size of LINEADDRESSCAPS the provider must fill at each negotiated version: 176 bytes
// at 1.0, 180 at 1.4, and 228 from 2.0 on.
constexpr VersionCase kVersions[] = {
    {TAPI_VERSION1_0, 176}, {TAPI_VERSION1_4, 180}, {TAPI_VERSION2_0, 228}, {TAPI_VERSION2_1, 228},
    {TAPI_VERSION2_2, 228}, {TAPI_VERSION3_0, 228}, {TAPI_VERSION3_1, 228},
};

class AddressGatherTest : public AddressTest {
protected:
    LONG GetCaps(DWORD version, Buffer& buffer) {
        return TSPI_lineGetAddressCaps(kLineBase, 0, version, 0, buffer.As<LINEADDRESSCAPS>());
    }
};

TEST_F(AddressGatherTest, CapsAnswerByVersionAndBufferSizeWithinTheBuffer) {
    StartWithModuleExports();
    for (const VersionCase& v : kVersions) {
        struct SizeCase {
            DWORD total;
            LONG result;
        };
        // Sizes tried at each version: below the header, 4 bytes short of the fixed part, exactly
        // the fixed part, 6 bytes more than that, and ample room.
        const SizeCase sizes[] = {
            {12, LINEERR_STRUCTURETOOSMALL},
            {v.fixedSize - 4, LINEERR_STRUCTURETOOSMALL},
            {v.fixedSize, 0},
            {v.fixedSize + 6, 0},  // room for a part of the texts only
            {4096, 0},
        };
        for (const SizeCase& s : sizes) {
            SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v.version << std::dec
                                            << " total " << s.total);
            Buffer buffer(s.total);
            ASSERT_EQ(GetCaps(v.version, buffer), s.result);
            const LINEADDRESSCAPS* caps = buffer.As<LINEADDRESSCAPS>();
            EXPECT_EQ(caps->dwTotalSize, s.total);
            EXPECT_EQ(caps->dwNeededSize >= kFullCapsSize, true);
            // A refused buffer still reports the full 228-byte needed size at every version, but
            // nothing from dwUsedSize onward is written.
            if (s.result != 0) {
                EXPECT_EQ(caps->dwNeededSize, kFullCapsSize);
                EXPECT_TRUE(buffer.UntouchedFrom(offsetof(LINEADDRESSCAPS, dwUsedSize)));
                continue;
            }
            EXPECT_TRUE(buffer.UntouchedFrom(s.total));
            EXPECT_GE(caps->dwUsedSize, v.fixedSize);
            EXPECT_LE(caps->dwUsedSize, s.total);
            EXPECT_TRUE(buffer.UntouchedFrom(caps->dwUsedSize));
            // The address text is always there to append.
            EXPECT_GT(caps->dwNeededSize, kFullCapsSize);
            // The needed size counts the 2.0 fixed part at every version, while the used size
            // counts only the version's own fixed part. At 1.0 the 8-byte text "201" plus NUL
            // makes needed 228 + 8 = 236 and used 236 - 52 = 184, which is 176 + 8.
            if (s.total >= caps->dwNeededSize) {
                EXPECT_EQ(caps->dwUsedSize, caps->dwNeededSize - (kFullCapsSize - v.fixedSize));
                EXPECT_EQ(buffer.Text(caps->dwAddressOffset, caps->dwAddressSize),
                          std::u16string(u"201\0", 4));
            }
            // Exactly the fixed part leaves no room for the address text, so it is left out and
            // its size stays 0.
            if (s.total == v.fixedSize) {
                EXPECT_EQ(caps->dwUsedSize, v.fixedSize);
                EXPECT_EQ(caps->dwAddressSize, 0u);
            }
        }
    }
}

TEST_F(AddressGatherTest, CapsClearWhatTheVersionDoesNotKnow) {
    StartWithModuleExports();
    struct Case {
        DWORD version;
        DWORD callFeatures;
        DWORD callInfoStates;
        DWORD disconnectModes;
        DWORD addressStates;
        bool deviceClasses;
    };
    // Each row holds the fields as reported at that version. From 1.0 to 1.4 the disconnect modes
    // gain 0x1000 and the address states gain 0x100. From 2.0 the call features gain 0x80000000,
    // the call info states gain 0x40000000, and the disconnect modes gain every bit from 0x2000 to
    // 0x80000.
    const Case cases[] = {
        {TAPI_VERSION1_0, 0x08202884, 0x0C2FC7FD, 0x00FEF, 0x07D, false},
        {TAPI_VERSION1_4, 0x08202884, 0x0C2FC7FD, 0x01FEF, 0x17D, false},
        {TAPI_VERSION2_0, 0x88202884, 0x4C2FC7FD, 0xFFFEF, 0x17D, true},
        {TAPI_VERSION3_0, 0x88202884, 0x4C2FC7FD, 0xFFFEF, 0x17D, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version);
        Buffer buffer(4096);
        ASSERT_EQ(GetCaps(c.version, buffer), 0);
        const LINEADDRESSCAPS* caps = buffer.As<LINEADDRESSCAPS>();
        EXPECT_EQ(caps->dwCallFeatures, c.callFeatures);
        EXPECT_EQ(caps->dwCallInfoStates, c.callInfoStates);
        EXPECT_EQ(caps->dwDisconnectModes, c.disconnectModes);
        EXPECT_EQ(caps->dwAddressStates, c.addressStates);
        EXPECT_EQ(caps->dwLineDeviceID, kLineBase);
        // Only checked from 2.0 on, because the device-class fields lie inside the 228-byte fixed
        // part and past the 176- and 180-byte parts.
        if (c.deviceClasses) {
            // The address has no classes of its own: the line's, NUL-separated, one more NUL
            // ending the list and the text's own.
            const std::u16string list(u"tapi/line\0tapi/providerid\0\0\0", 28);
            // 28 units: "tapi/line" is 9, then a NUL, "tapi/providerid" is 15, then a NUL, then
            // the list's closing NUL and the text's own.
            EXPECT_EQ(buffer.Text(caps->dwDeviceClassesOffset, caps->dwDeviceClassesSize), list);
        }
        EXPECT_TRUE(buffer.UntouchedFrom(caps->dwUsedSize));
    }
}

TEST_F(AddressGatherTest, AnAddressWithoutANumberIsNamedByItsId) {
    StartWithModuleExports();
    // With the dialable number emptied, the address text falls back to a name built from the
    // address id, here 0.
    Address()->SetDialableNumber(u"");
    Buffer buffer(4096);
    ASSERT_EQ(GetCaps(TAPI_CURRENT_VERSION, buffer), 0);
    const LINEADDRESSCAPS* caps = buffer.As<LINEADDRESSCAPS>();
    EXPECT_EQ(buffer.Text(caps->dwAddressOffset, caps->dwAddressSize),
              std::u16string(u"Address 0\0", 10));
}

// Completion messages go out in entries of dwCompletionMsgTextEntrySize bytes, a NUL included;
// entry sizes of 0 and 1 hold no character.
TEST_F(AddressGatherTest, CompletionMessagesFitTheirEntrySizeWhateverItIs) {
    StartWithModuleExports();
    Address()->AddCompletionMessage(u"Busy");
    struct Case {
        DWORD entrySize;
        std::u16string text;
    };
    // Entry sizes are in bytes, two per UTF-16 unit. Sizes 0, 1 and 2 leave room for the NUL
    // alone. 8 bytes hold 4 units, so "Busy" is cut to "Bus" plus NUL. 14 bytes hold 7 units, so
    // "Busy" is padded with two spaces before the NUL.
    const Case cases[] = {
        {0, std::u16string(u"\0", 1)},        {1, std::u16string(u"\0", 1)},
        {2, std::u16string(u"\0", 1)},        {8, std::u16string(u"Bus\0", 4)},
        {14, std::u16string(u"Busy  \0", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry size " << c.entrySize);
        // The entry size is set on the address before each query, so each case sees only its own
        // value.
        Address()->ChangeAddressCaps(
            [&](LINEADDRESSCAPS& caps) { caps.dwCompletionMsgTextEntrySize = c.entrySize; });
        Buffer buffer(4096);
        ASSERT_EQ(GetCaps(TAPI_CURRENT_VERSION, buffer), 0);
        const LINEADDRESSCAPS* caps = buffer.As<LINEADDRESSCAPS>();
        EXPECT_EQ(caps->dwNumCompletionMessages, 1u);
        EXPECT_EQ(buffer.Text(caps->dwCompletionMsgTextOffset, caps->dwCompletionMsgTextSize),
                  c.text);
    }
}

TEST_F(AddressGatherTest, StatusAnswersWithinTheBuffer) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    struct Case {
        DWORD total;
        LONG result;
    };
    const Case cases[] = {
        {12, LINEERR_STRUCTURETOOSMALL},
        {kStatusSize - 4, LINEERR_STRUCTURETOOSMALL},
        {kStatusSize, 0},
        {512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.total);
        Buffer buffer(c.total);
        LINEADDRESSSTATUS* status = buffer.As<LINEADDRESSSTATUS>();
        ASSERT_EQ(TSPI_lineGetAddressStatus(handle, 0, status), c.result);
        EXPECT_EQ(status->dwTotalSize, c.total);
        // Refused or not, the needed size is 64 while no forwarding is set.
        EXPECT_EQ(status->dwNeededSize, kStatusSize);
        if (c.result != 0) {
            EXPECT_TRUE(buffer.UntouchedFrom(offsetof(LINEADDRESSSTATUS, dwUsedSize)));
            continue;
        }
        EXPECT_EQ(status->dwUsedSize, kStatusSize);
        EXPECT_TRUE(buffer.UntouchedFrom(kStatusSize));
        EXPECT_EQ(status->dwNumInUse, 0u);
        EXPECT_EQ(status->dwAddressFeatures, LINEADDRFEATURE_MAKECALL | LINEADDRFEATURE_PICKUP);
        EXPECT_EQ(status->dwForwardNumEntries, 0u);
    }
    Buffer buffer(512);
    // The line has a single address, so address id 1 is refused.
    EXPECT_EQ(TSPI_lineGetAddressStatus(handle, 1, buffer.As<LINEADDRESSSTATUS>()),
              LINEERR_INVALADDRESSID);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

// A completed lineForward becomes the address's forwarding list, which the status carries as
// LINEFORWARD entries and their texts.
TEST_F(AddressGatherTest, ForwardingCompletesIntoTheStatusWithItsTexts) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    CTSPIAddressInfo* address = Address();
    // Forward refuses an address that lacks LINEADDRFEATURE_FORWARD, so the feature is set first.
    address->SetAddressFeatures(LINEADDRFEATURE_FORWARD);
    const auto number = [](std::u16string digits) {
        DIALADDRESS address;
        address.number = std::move(digits);
        return address;
    };
    ForwardEntryList entries;
    entries.push_back(FORWARDENTRY::Make());
    entries.back()->dwForwardMode = LINEFORWARDMODE_UNCOND;
    entries.back()->destAddresses = {number(u"305")};
    entries.push_back(FORWARDENTRY::Make());
    entries.back()->dwForwardMode = LINEFORWARDMODE_BUSY;
    entries.back()->dwDestCountry = 49;
    // The empty caller number is dropped when the texts are built, leaving "201" and "202".
    entries.back()->callerAddresses = {number(u"201"), number(u""), number(u"202")};
    entries.back()->destAddresses = {number(u"306")};
    HDRVCALL consult = nullptr;
    // When accepted, Forward answers with the request id 5. The 2 is the rings-no-answer count
    // that the status reports below.
    ASSERT_EQ(address->Forward(5, std::move(entries), 2, nullptr, &consult, {}), 5);
    EXPECT_EQ(recorder_.CompletionResults(5), (std::vector<LONG>{0}));
    EXPECT_EQ(AddressStateEvents(LINEADDRESSSTATE_FORWARD), 1u);
    EXPECT_EQ(address->GetForwardEntryCount(), 2u);

    Buffer full(512);
    ASSERT_EQ(TSPI_lineGetAddressStatus(handle, 0, full.As<LINEADDRESSSTATUS>()), 0);
    const LINEADDRESSSTATUS* status = full.As<LINEADDRESSSTATUS>();
    EXPECT_EQ(status->dwNumRingsNoAnswer, 2u);
    EXPECT_EQ(status->dwForwardNumEntries, 2u);
    // Two LINEFORWARD entries of 24 bytes each.
    ASSERT_EQ(status->dwForwardSize, 48u);
    EXPECT_EQ(status->dwUsedSize, status->dwNeededSize);
    EXPECT_TRUE(full.UntouchedFrom(status->dwUsedSize));
    LINEFORWARD forward[2];
    std::memcpy(&forward[0], full.As<BYTE>() + status->dwForwardOffset, 24);
    std::memcpy(&forward[1], full.As<BYTE>() + status->dwForwardOffset + 24, 24);
    EXPECT_EQ(forward[0].dwForwardMode, LINEFORWARDMODE_UNCOND);
    EXPECT_EQ(forward[0].dwCallerAddressSize, 0u);
    EXPECT_EQ(full.Text(forward[0].dwDestAddressOffset, forward[0].dwDestAddressSize),
              std::u16string(u"305\0", 4));
    EXPECT_EQ(forward[1].dwDestCountryCode, 49u);
    EXPECT_EQ(full.Text(forward[1].dwCallerAddressOffset, forward[1].dwCallerAddressSize),
              std::u16string(u"201\r\n202\0", 9));

    // Too small for the entries: they and their texts are left out but still counted.
    for (const DWORD total : {DWORD{64 + 24}, DWORD{64 + 48}}) {
        SCOPED_TRACE(testing::Message() << "total " << total);
        // 88 bytes leave room after the 64-byte fixed part for one entry, and 112 bytes for both
        // entries but not their texts. Either way the call succeeds and reports the same needed
        // size as the full answer.
        Buffer small(total);
        ASSERT_EQ(TSPI_lineGetAddressStatus(handle, 0, small.As<LINEADDRESSSTATUS>()), 0);
        EXPECT_EQ(small.As<LINEADDRESSSTATUS>()->dwNeededSize, status->dwNeededSize);
        EXPECT_TRUE(small.UntouchedFrom(total));
    }
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

}  // namespace
}  // namespace vxtest
