// The UI-side objects through the provider-data stream: what SaveObjects writes is the record
// format the provider reads (the bytes of the test writer the provider's own tests read), and
// LoadObjects brings it back; a damaged stream leaves partly read objects and goes on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ProviderProfile.h"
#include "platform/Registry.h"
#include "tests/support/ProviderDataWriter.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/ui/RegistryProbe.h"
#include "vxtsp/UI/CServiceProviderUI.h"

namespace {

// The device's permanent provider id; the device key path and the Device0 value are both derived
// from it.
constexpr DWORD kProviderId = 7;
constexpr std::u16string_view kProvider = u"korvexTessivarTAPI";

// The stored chunk Data0 of a provider's device.
std::vector<BYTE> StoredChunk(std::u16string_view providerName) {
    // Gives an empty vector when the device key is missing; the read's result is ignored, so a
    // failed read also leaves it empty.
    platform::RegistryKey key;
    std::vector<BYTE> bytes;
    if (platform::RegistryKey::Open(tsplib::ProfileKeyPath(providerName, kProviderId), key) ==
        ERROR_SUCCESS) {
        (void)key.GetBinary(u"Data0", bytes);
    }
    return bytes;
}

// One device with a line (one address) associated with a phone (one button), an agent activity
// and an agent group, made through the UI-side objects.
void AddStoredDevice(CServiceProviderUI& app) {
    CTSPUIDevice& device = app.AddDevice(kProviderId);
    auto phone = std::make_unique<CTSPUIPhoneConnection>();
    phone->permanentPhoneId = 0x200;
    phone->name = u"Desk phone";
    auto button = std::make_unique<tsplibui::CPhoneButtonInfo>();
    button->buttonMode = 2;
    button->buttonFunction = 5;
    button->lampMode = 4;
    button->description = u"Hold";
    phone->buttons.push_back(std::move(button));
    // The phone is added before the line so SetAssociatedPhone can find id 0x200; an unknown id
    // leaves no association.
    device.AddPhone(std::move(phone));

    auto line = std::make_unique<CTSPUILineConnection>();
    line->permanentLineId = 0x100;
    line->name = u"Agent line";
    line->lineKind = 2;
    line->agentProxy = true;
    auto address = std::make_unique<CTSPUIAddressInfo>();
    const CTSPUIAddressInfo::Block dial{1, 2, 3, 4};
    // Arguments map as: number and name, then allowIncoming and allowOutgoing. Next come media
    // modes, bearer modes and the min and max rates, the dial block, the five call and conference
    // limits, and finally the address types.
    address->SetAddressInfo(u"201", u"Main", true, false, 0x10, 0x20, 300, 400, &dial, 5, 6, 7, 8,
                            9, 1);
    line->addresses.push_back(std::move(address));
    device.AddLine(std::move(line)).SetAssociatedPhone(0x200);

    device.agentActivities.push_back({11, u"Break"});
    device.agentGroups.push_back({{1, 2, 3, 4}, u"Sales"});
}

TEST(UiObjectsStreamTest, SavedObjectsAreTheProvidersRecordsAndLoadBack) {
    vxtest::ScopedMachineRoot root;
    {
        CServiceProviderUI app{std::u16string(kProvider)};
        AddStoredDevice(app);
        // SaveObjects writes both the profile values checked below and the device's Data0 chunk.
        app.SaveObjects();
    }
    EXPECT_EQ(uitest::ReadDword(uitest::kProviderKey, u"UseTspUI"), 1u);
    EXPECT_EQ(uitest::ReadDword(uitest::kProviderKey, u"DeviceCount"), 1u);
    // The list entry Device0 names provider id 7.
    EXPECT_EQ(uitest::ReadDword(uitest::kProviderKey, u"Device0"), kProviderId);

    // The same device through the writer whose records the provider's tests read.
    vxtest::StoredLine line;
    // The writer's fields mirror the UI objects: lineType is lineKind, and allowOutgoing false
    // matches SetAddressInfo's fourth argument.
    line.permanentId = 0x100;
    line.lineType = 2;
    line.associatedPhone = 0x200;
    line.name = u"Agent line";
    AddressSettings address;
    address.dialableNumber = u"201";
    address.name = u"Main";
    address.allowOutgoing = false;
    address.mediaModes = 0x10;
    address.bearerModes = 0x20;
    address.minRate = 300;
    address.maxRate = 400;
    address.dialParams = LINEDIALPARAMS{1, 2, 3, 4};
    address.maxActiveCalls = 5;
    address.maxOnHoldCalls = 6;
    address.maxOnHoldPendingCalls = 7;
    address.maxConferenceSize = 8;
    address.maxTransferConferenceSize = 9;
    address.addressTypes = 1;
    line.addresses = {address};
    line.agentProxy = true;
    // The fields are the phone id, its associated line, its name and one button given as mode,
    // function, lamp mode and description.
    vxtest::StoredPhone phone{0x200, 0x100, u"Desk phone", {{2, 5, 4, u"Hold"}}};
    const vxtest::StoredDevice stored{
        kProviderId, {line}, {phone}, {{11, u"Break"}}, {{{1, 2, 3, 4}, u"Sales"}}};
    // The writer stores under the provider name "writer", so its chunk sits beside the UI's and
    // can be compared byte for byte.
    ASSERT_TRUE(vxtest::WriteProviderData(u"writer", stored));
    // Checks that the chunk is not empty, so two missing chunks cannot pass the comparison.
    EXPECT_FALSE(StoredChunk(kProvider).empty());
    EXPECT_EQ(StoredChunk(kProvider), StoredChunk(u"writer"));

    CServiceProviderUI loaded{std::u16string(kProvider)};
    loaded.LoadObjects();
    ASSERT_EQ(loaded.GetDeviceCount(), 1);
    const CTSPUIDevice& device = *loaded.GetDeviceByIndex(0);
    EXPECT_EQ(device.permanentProviderId, kProviderId);
    ASSERT_EQ(device.GetLineCount(), 1);
    ASSERT_EQ(device.GetPhoneCount(), 1);
    const CTSPUILineConnection& readLine = *device.GetLineByIndex(0);
    EXPECT_EQ(readLine.permanentLineId, 0x100);
    EXPECT_EQ(readLine.lineKind, 2u);
    EXPECT_EQ(readLine.name, u"Agent line");
    EXPECT_TRUE(readLine.agentProxy);
    // Associations come back as pointers into the loaded device.
    EXPECT_EQ(readLine.GetAssociatedPhone(), device.GetPhoneByIndex(0));
    ASSERT_EQ(readLine.addresses.size(), 1u);
    const CTSPUIAddressInfo& readAddress = *readLine.addresses[0];
    EXPECT_EQ(readAddress.dialableAddress, u"201");
    EXPECT_EQ(readAddress.name, u"Main");
    EXPECT_FALSE(readAddress.allowOutgoing);
    // Same order as SetAddressInfo's numbers: the four before the block, then the five limits.
    EXPECT_EQ(readAddress.parameters, (std::array<DWORD, 9>{0x10, 0x20, 300, 400, 5, 6, 7, 8, 9}));
    EXPECT_EQ(readAddress.dialParams, (CTSPUIAddressInfo::Block{1, 2, 3, 4}));
    const CTSPUIPhoneConnection& readPhone = *device.GetPhoneByIndex(0);
    EXPECT_EQ(readPhone.name, u"Desk phone");
    EXPECT_EQ(readPhone.GetAssociatedLine(), &readLine);
    ASSERT_EQ(readPhone.buttons.size(), 1u);
    EXPECT_EQ(readPhone.buttons[0]->description, u"Hold");
    ASSERT_EQ(device.agentActivities.size(), 1u);
    EXPECT_EQ(device.agentActivities[0].name, u"Break");
    ASSERT_EQ(device.agentGroups.size(), 1u);
    EXPECT_EQ(device.agentGroups[0].id, (std::array<DWORD, 4>{1, 2, 3, 4}));
}

TEST(UiObjectsStreamTest, ADamagedStreamLeavesPartlyReadObjectsAndLoadingGoesOn) {
    vxtest::ScopedMachineRoot root;
    {
        CServiceProviderUI app{std::u16string(kProvider)};
        AddStoredDevice(app);
        app.SaveObjects();
    }
    // Counts that promise more than the stream holds: the second line and the phones are read
    // from the wrong bytes or the stream's end, the missing activity and group are dropped.
    const std::u16string deviceKey(tsplib::ProfileKeyPath(kProvider, kProviderId));
    // Raising LineCount and AgentActivityCount in the device key makes the loader read past the
    // stored records.
    uitest::WriteDword(deviceKey, u"LineCount", 2);
    uitest::WriteDword(deviceKey, u"AgentActivityCount", 3);
    CServiceProviderUI loaded{std::u16string(kProvider)};
    loaded.LoadObjects();
    ASSERT_EQ(loaded.GetDeviceCount(), 1);
    const CTSPUIDevice& device = *loaded.GetDeviceByIndex(0);
    // Both promised lines exist even though only the first was stored intact.
    EXPECT_EQ(device.GetLineCount(), 2);
    EXPECT_EQ(device.GetLineByIndex(0)->name, u"Agent line");
    EXPECT_EQ(device.GetPhoneCount(), 1);
    // Missing activities are dropped instead of made up, so there are at most three.
    EXPECT_LE(device.agentActivities.size(), 3u);

    // Without UseTspUI a device has no stream: it is listed, with nothing read.
    uitest::WriteDword(uitest::kProviderKey, u"UseTspUI", 0);
    CServiceProviderUI bare{std::u16string(kProvider)};
    bare.LoadObjects();
    ASSERT_EQ(bare.GetDeviceCount(), 1);
    EXPECT_EQ(bare.GetDeviceByIndex(0)->GetLineCount(), 0);
}

// InitInstance returns true in every row, and only a UseTspUI of 1 loads the device; 2 loads none,
// just like 0.
TEST(UiObjectsStreamTest, InitInstanceLoadsTheObjectsOnlyWhenUseTspUIIsExactlyOne) {
    vxtest::ScopedMachineRoot root;
    {
        CServiceProviderUI app{std::u16string(kProvider)};
        AddStoredDevice(app);
        app.SaveObjects();
    }
    const struct {
        DWORD useTspUI;
        int devices;
    } rows[] = {{1, 1}, {0, 0}, {2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.useTspUI);
        uitest::WriteDword(uitest::kProviderKey, u"UseTspUI", row.useTspUI);
        CServiceProviderUI app{std::u16string(kProvider)};
        EXPECT_TRUE(app.InitInstance());
        ASSERT_EQ(app.GetDeviceCount(), row.devices);
        if (row.devices == 0) continue;
        EXPECT_EQ(app.GetDeviceByIndex(0)->permanentProviderId, kProviderId);
        ASSERT_EQ(app.GetDeviceByIndex(0)->GetLineCount(), 1);
        EXPECT_EQ(app.GetDeviceByIndex(0)->GetLineByIndex(0)->name, u"Agent line");
    }
}

}  // namespace
