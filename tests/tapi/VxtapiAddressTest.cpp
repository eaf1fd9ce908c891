// The built provider library's lines and addresses through the host's queries: the answers
// grow to the size the provider names, every address the line reports answers its
// capabilities and status within the buffer, and the capabilities read as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiVersions.h"
#include "tapi/host/CapsText.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

// The fixture passes kLineBase as the line id base and writes a one-line profile, so 10 is the
// only valid line device id and 11 is already unknown.
constexpr const char* kProviderFile = "vxtapi.tsp";
constexpr DWORD kProviderId = 1;
constexpr DWORD kLineBase = 10;

// SetUp repeats StartedProviderTest's start: write the profile, load the host, enumerate, then
// Init with the counts the enumeration reported.
class VxtapiAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tapitest::WriteProviderProfile(/*lineCount=*/1));
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
        const tapi::Enumeration enumeration = host_->EnumDevices(kProviderId);
        ASSERT_EQ(enumeration.result, 0);
        ASSERT_EQ(host_
                      ->Init({.provider_id = kProviderId,
                              .line_id_base = kLineBase,
                              .lines = enumeration.lines,
                              .phones = enumeration.phones})
                      .result,
                  0);
    }
    // Shuts down only when SetUp got as far as loading the host; a failed Load leaves host_ null.
    void TearDown() override {
        if (host_) {
            EXPECT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
        }
    }

    tapitest::ProviderMachine machine_{kProviderFile, VXTAPI_LIBRARY_PATH};
    std::unique_ptr<tapi::TapiHost> host_;
    // Passed to OpenLine as the TAPI-side line handle; these tests never read it back.
    HTAPILINE htLine_ = reinterpret_cast<HTAPILINE>(0x5150);
};

// Whatever first buffer size is given (292, 12 or 4096), the answer must come back complete, with
// dwUsedSize equal to dwNeededSize and within dwTotalSize.
TEST_F(VxtapiAddressTest, QueriesGrowToTheSizeTheProviderNames) {
    struct Case {
        const char* name;
        DWORD firstSize;
    };
    // The case names call 292 bytes the fixed part only and 12 bytes too small.
    const Case cases[] = {{"fixed part only", 292}, {"too small", 12}, {"roomy", 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tapi::StructAnswer answer =
            tapi::GetDevCaps(*host_, kLineBase, TAPI_CURRENT_VERSION, c.firstSize);
        ASSERT_EQ(answer.result, 0);
        const auto caps = answer.Fixed<LINEDEVCAPS>();
        EXPECT_EQ(caps.dwUsedSize, caps.dwNeededSize);
        EXPECT_LE(caps.dwNeededSize, caps.dwTotalSize);
        EXPECT_GT(caps.dwProviderInfoSize, 0u);
    }
    EXPECT_EQ(tapi::GetDevCaps(*host_, kLineBase + 1, TAPI_CURRENT_VERSION).result,
              LINEERR_BADDEVICEID);
}

// Opens the line first, because the address count and status queries take the provider's line
// handle, while the caps queries take the device id.
TEST_F(VxtapiAddressTest, EveryAddressOfTheLineAnswersWithinItsBuffer) {
    const tapi::LineOpened opened =
        tapi::OpenLine(*host_, kLineBase, htLine_, TAPI_CURRENT_VERSION);
    ASSERT_EQ(opened.result, 0);
    const DWORD count = tapi::GetNumAddressIDs(*host_, opened.handle);
    EXPECT_EQ(count, tapi::GetDevCaps(*host_, kLineBase, TAPI_CURRENT_VERSION)
                         .Fixed<LINEDEVCAPS>()
                         .dwNumAddresses);
    for (DWORD id = 0; id < count; ++id) {
        SCOPED_TRACE(testing::Message() << "address " << id);
        // Asks at TAPI 1.4 and at the current version, each time starting from a 12-byte buffer,
        // so the helper must grow the buffer for either version.
        for (const DWORD version : {TAPI_VERSION1_4, TAPI_CURRENT_VERSION}) {
            const tapi::StructAnswer caps =
                tapi::GetAddressCaps(*host_, kLineBase, id, version, 12);
            ASSERT_EQ(caps.result, 0);
            const auto fixed = caps.Fixed<LINEADDRESSCAPS>();
            EXPECT_LE(fixed.dwUsedSize, fixed.dwTotalSize);
            EXPECT_EQ(fixed.dwLineDeviceID, kLineBase);
        }
        const tapi::StructAnswer status = tapi::GetAddressStatus(*host_, opened.handle, id, 12);
        ASSERT_EQ(status.result, 0);
        // Expects the status to fill exactly 64 bytes at every address.
        EXPECT_EQ(status.Fixed<LINEADDRESSSTATUS>().dwUsedSize, 64u);
    }
    // Past the last address.
    EXPECT_EQ(tapi::GetAddressCaps(*host_, kLineBase, count, TAPI_CURRENT_VERSION).result,
              LINEERR_INVALADDRESSID);
    // `count` is one past the last valid address id, since ids run from 0 to count - 1.
    EXPECT_EQ(tapi::GetAddressStatus(*host_, opened.handle, count).result, LINEERR_INVALADDRESSID);
    EXPECT_EQ(tapi::CloseLine(*host_, opened.handle), 0);
}

TEST_F(VxtapiAddressTest, LineGetIdForTheLineAnswersItsDeviceId) {
    const tapi::LineOpened opened =
        tapi::OpenLine(*host_, kLineBase, htLine_, TAPI_CURRENT_VERSION);
    ASSERT_EQ(opened.result, 0);
    struct Case {
        const char16_t* deviceClass;
        LONG result;
        DWORD value;
    };
    // The first two cases show the device class is matched without regard to case; a phone class
    // is refused on a line.
    const Case cases[] = {
        {u"tapi/line", 0, kLineBase},
        {u"TAPI/Line", 0, kLineBase},
        {u"tapi/phone", LINEERR_INVALDEVICECLASS, 0},
    };
    for (const Case& c : cases) {
        const tapi::StructAnswer answer =
            tapi::GetID(*host_, opened.handle, 0, nullptr, LINECALLSELECT_LINE, c.deviceClass);
        ASSERT_EQ(answer.result, c.result);
        if (c.result != 0) continue;
        const auto id = answer.Fixed<VARSTRING>();
        ASSERT_EQ(id.dwStringSize, sizeof(DWORD));
        // Checks that the VARSTRING's string lies inside the answer before copying its DWORD.
        ASSERT_LE(id.dwStringOffset + id.dwStringSize, answer.bytes.size());
        DWORD value = 0;
        std::memcpy(&value, answer.bytes.data() + id.dwStringOffset, sizeof(value));
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(tapi::CloseLine(*host_, opened.handle), 0);
}

TEST_F(VxtapiAddressTest, TheLinesCapabilitiesReadAsText) {
    const tapi::StructAnswer caps = tapi::GetDevCaps(*host_, kLineBase, TAPI_CURRENT_VERSION);
    ASSERT_EQ(caps.result, 0);
    std::vector<std::vector<BYTE>> addresses;
    for (DWORD id = 0; id < caps.Fixed<LINEDEVCAPS>().dwNumAddresses; ++id) {
        addresses.push_back(
            tapi::GetAddressCaps(*host_, kLineBase, id, TAPI_CURRENT_VERSION).bytes);
    }
    // Formats the device caps together with each address's caps, collected in address-id order.
    const std::string text = tapi::FormatLineCaps(caps.bytes, addresses);
    // The profile gives line index 0 of provider 1 the permanent id ((0 + 1) << 16) | 1 = 0x10001.
    EXPECT_NE(text.find("Permanent line id: 0x10001"), std::string::npos) << text;
    EXPECT_NE(text.find("Device classes: tapi/line, tapi/providerid"), std::string::npos) << text;
    EXPECT_NE(text.find("Line features: 0x8"), std::string::npos) << text;
}

}  // namespace
