// The provider object: its names and classes, its line count, and its plain dialing rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "platform/Registry.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tests/support/ScopedMachineRoot.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace {

// Writes value as a REG_DWORD, least significant byte first, creating the key if needed; a failed
// ASSERT returns only from this helper, not from the test.
void PutDword(std::u16string_view keyPath, std::u16string_view name, DWORD value) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(keyPath, key), ERROR_SUCCESS);
    const std::vector<BYTE> bytes = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16),
                                     BYTE(value >> 24)};
    ASSERT_EQ(key.SetValue(name, REG_DWORD, bytes), ERROR_SUCCESS);
}

// root_ is declared first, so the scoped machine root exists before the provider is built and
// outlives it, and every registry write of a test goes into that root.
class ProviderObjectTest : public ::testing::Test {
protected:
    vxtest::ScopedMachineRoot root_;
    CvxtspServiceProvider provider_;
};

// Only the device, line and call classes are the provider's own; phone, address and conference
// stay the framework's. The UI module name is copied into a 32-character buffer.
TEST_F(ProviderObjectTest, NamesItsOwnDeviceLineAndCallClassesAndKeepsTheFrameworksOthers) {
    EXPECT_EQ(provider_.GetProviderName(), u"korvexTessivarTAPI");
    EXPECT_EQ(provider_.GetDeviceClassName(), "CvxtspDevice");
    EXPECT_EQ(provider_.GetLineClassName(), "CvxtspLine");
    EXPECT_EQ(provider_.GetCallClassName(), "CvxtspCall");
    EXPECT_EQ(provider_.GetPhoneClassName(), "CTSPIPhoneConnection");
    EXPECT_EQ(provider_.GetAddressClassName(), "CTSPIAddressInfo");
    EXPECT_EQ(provider_.GetConferenceCallClassName(), "CTSPIConferenceCall");
    WCHAR name[32] = {};
    ASSERT_EQ(provider_.providerUIIdentify(name), 0);
    EXPECT_EQ(std::u16string(name), u"vxtapiui.dll");

    // The provider's device by its name; the framework's default still by the framework's.
    auto made = RefPtr<CTSPIBaseObject>::Adopt(TDynamicCreate::CreateObjectByName("cvxtspdevice"));
    // Creation by name finds the provider's device even from the lower-case name.
    EXPECT_NE(dynamic_cast<CvxtspDevice*>(made.Get()), nullptr);
    // The provider's device leaves CTSPIDevice still creating the framework's base device.
    auto base = RefPtr<CTSPIBaseObject>::Adopt(TDynamicCreate::CreateObjectByName("CTSPIDevice"));
    ASSERT_NE(base.Get(), nullptr);
    EXPECT_EQ(dynamic_cast<CvxtspDevice*>(base.Get()), nullptr);
}

// The profile asks for 5 lines and 3 phones, but the line count follows UserCount under
// Software\korvexTapi alone, and the phone count stays 0.
TEST_F(ProviderObjectTest, ReportsOneLinePerConfiguredUserAndNoPhoneWhateverTheProfileSays) {
    const std::u16string profile =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\korvexTessivarTAPI";
    PutDword(profile, u"UseTspUI", 1);
    PutDword(profile + u"\\Device1", u"LineCount", 5);
    PutDword(profile + u"\\Device1", u"PhoneCount", 3);
    struct Case {
        const char* name;
        std::optional<DWORD> userCount;
        DWORD lines;
    };
    const Case cases[] = {{"two users", 2, 2}, {"no users", 0, 0}, {"no setting", std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one root and run in order, so the last one removes the value written
        // before it; a missing value gives no lines.
        if (c.userCount)
            PutDword(u"Software\\korvexTapi", u"UserCount", *c.userCount);
        else {
            platform::RegistryKey key;
            ASSERT_EQ(platform::RegistryKey::Create(u"Software\\korvexTapi", key), ERROR_SUCCESS);
            (void)key.DeleteValue(u"UserCount");
        }
        // Both outputs start at 99, so a count left unwritten would show.
        DWORD lines = 99;
        DWORD phones = 99;
        ASSERT_EQ(provider_.providerEnumDevices(1, &lines, &phones, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(phones, 0u);
    }
}

// A line without LINEDEVCAPFLAGS_MULTIPLEADDR keeps only the first newline-separated address, e.g.
// 201 from 201\n202; the multi-address line and the empty capabilities keep the whole text as one
// number.
TEST_F(ProviderObjectTest, DialableTextsBecomeOneAddressAsTyped) {
    const DialCapabilities line{.lineDevCapFlags = DWORD{0}, .addressCapFlags = std::nullopt};
    const DialCapabilities multiLine{.lineDevCapFlags = LINEDEVCAPFLAGS_MULTIPLEADDR,
                                     .addressCapFlags = std::nullopt};
    const DialCapabilities noLine{};
    struct Case {
        const char* name;
        const char16_t* text;
        DialCapabilities caps;
        LONG result;
        std::u16string number;
    };
    const Case cases[] = {
        {"two addresses on a provider line", u"201\n202", line, 0, u"201"},
        {"two addresses on a multi-address line", u"201\n202", multiLine, 0, u"201\n202"},
        {"two addresses without line", u"201\n202", noLine, 0, u"201\n202"},
        {"international format", u"+49 (89) 1234", line, 0, u"+49 (89) 1234"},
        {"letters and blanks kept", u" 12ab ;", line, 0, u" 12ab ;"},
        {"empty text", u"", line, 0, u""},
        {"prompt", u"12?3", line, LINEERR_DIALPROMPT, u""},
        {"no text", nullptr, line, LINEERR_INVALPOINTER, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialAddressList addresses;
        EXPECT_EQ(provider_.CheckDialableNumber(c.caps, c.text, addresses), c.result);
        // A '?' fails with LINEERR_DIALPROMPT and a null text with LINEERR_INVALPOINTER; a failure
        // adds no address.
        if (c.result != 0) {
            EXPECT_TRUE(addresses.empty());
            continue;
        }
        // Success gives exactly one address, even for empty text, with the text kept as typed and
        // no name or subaddress.
        ASSERT_EQ(addresses.size(), 1u);
        EXPECT_EQ(addresses[0].number, c.number);
        EXPECT_TRUE(addresses[0].name.empty());
        EXPECT_TRUE(addresses[0].subAddress.empty());
    }
    // Canonical conversion returns the text unchanged, and a null text gives an empty string.
    EXPECT_EQ(provider_.ConvertDialableToCanonical(u"+49 (89) 1234"), u"+49 (89) 1234");
    EXPECT_EQ(provider_.ConvertDialableToCanonical(nullptr), u"");
}

}  // namespace
