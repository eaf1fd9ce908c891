// A device built from the provider data the configuration side stored: its lines (with their
// addresses), phones, agent activities and agent groups, read from the registry stream in the
// stored order; stored data that cannot be read refuses the device.
#include "framework/CTSPIDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "framework/CDebugLoggerBase.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/ProviderProfile.h"
#include "framework/TRegstream.h"
#include "framework/Trace.h"
#include "tests/framework/DeviceFixture.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/ProviderDataWriter.h"

namespace vxtest {
namespace {

// Provider name under which the stored data and profile values are written and read back; each
// write and read in this file passes it together with a provider id.
constexpr std::u16string_view kProvider = u"TestProvider";

// Only the name, dialable number and active-call limit vary between addresses. Media, bearer and
// address-type values stay fixed, so the two addresses differ only where the test looks.
AddressSettings Address(std::u16string name, std::u16string number, DWORD maxActiveCalls) {
    AddressSettings address;
    address.name = std::move(name);
    address.dialableNumber = std::move(number);
    address.mediaModes = 6;
    address.bearerModes = 1;
    address.maxActiveCalls = maxActiveCalls;
    address.addressTypes = 1;
    return address;
}

// The reference data: two lines, then one phone with one button, two agent activities and one
// agent group. Order matters because the device is checked by index. The first line has two
// addresses and a protocol; the second has none, so an empty address list must also round-trip.
StoredDevice Stored(DWORD providerId) {
    const AddressSettings desk = Address(u"Desk", u"301", 2);
    const AddressSettings backup = Address(u"Backup", u"302", 1);
    StoredDevice device{.providerId = providerId};
    device.lines = {
        {.permanentId = 0x00A10005, .name = u"Front desk", .addresses = {desk, backup},
         .protocol = TAPIPROTOCOL_PSTN},
        {.permanentId = 0x00A20005, .name = u"Hall"},
    };
    device.phones = {{.permanentId = 0x00B10005, .name = u"Desk phone",
                      .buttons = {{.mode = 1, .function = 2, .lampModes = 1, .text = u"Hold"}}}};
    device.activities = {{7, u"Lunch"}, {9, u"Meeting"}};
    device.groups = {{{1, 2, 3, 4}, u"Sales"}};
    return device;
}

// Matches a whole trace line exactly, including its trailing newline, not a substring.
bool HasTrace(const std::vector<std::u16string>& lines, std::u16string_view text) {
    return std::ranges::find(lines, std::u16string(text)) != lines.end();
}

class DeviceProviderDataTest : public DeviceTest {
protected:
    // Calls TSPI_providerInit directly rather than going through the fixture's Start, so a failing
    // result reaches the test instead of being asserted away.
    LONG Init(DWORD lines, DWORD phones) {
        DWORD options = 0;
        const LONG result = TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, kLineBase,
                                              kPhoneBase, lines, phones,
                                              tapi::CallbackRouter::CompletionCallback(), &options);
        // Only a successful start is handed to the fixture for shut-down. A refused start leaves
        // no device behind, so there is nothing to shut down.
        if (result == 0) start_.AdoptStart();
        return result;
    }
};

TEST_F(DeviceProviderDataTest, TheDeviceIsBuiltFromWhatTheConfigurationStored) {
    ASSERT_TRUE(WriteProviderData(kProvider, Stored(kProviderId)));
    DWORD lines = 0;
    DWORD phones = 0;
    // Enumeration takes its counts from the stored data (2 lines, 1 phone), not from any argument.
    ASSERT_EQ(TSPI_providerEnumDevices(kProviderId, &lines, &phones, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(phones, 1u);
    // Full tracing is switched on only around the start, so the "Adding ..." messages below are
    // recorded. It is then returned to following the registry.
    SetTraceLevel(0x7FFFFFFF);
    ASSERT_EQ(Init(lines, phones), 0);
    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
    ASSERT_TRUE(device_);

    ASSERT_EQ(device_->GetLineCount(), 2u);
    CTSPILineConnection* front = device_->GetLineByIndex(0);
    EXPECT_EQ(front->GetDeviceID(), kLineBase);
    EXPECT_EQ(front->GetPermanentDeviceID(), 0x00A10005u);
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(0x00A10005), front);
    EXPECT_EQ(front->GetName(), u"Front desk");
    ASSERT_EQ(front->GetAddressCount(), 2u);
    EXPECT_EQ(front->GetAddress(1)->GetDialableNumber(), u"302");
    EXPECT_EQ(front->GetAddress(0)->GetAddressCaps().dwMaxNumActiveCalls, 2u);
    CTSPILineConnection* hall = device_->GetLineByIndex(1);
    EXPECT_EQ(hall->GetDeviceID(), kLineBase + 1);
    EXPECT_EQ(hall->GetName(), u"Hall");
    EXPECT_EQ(hall->GetAddressCount(), 0u);

    ASSERT_EQ(device_->GetPhoneCount(), 1u);
    CTSPIPhoneConnection* phone = device_->GetPhoneByIndex(0);
    EXPECT_EQ(phone->GetDeviceID(), kPhoneBase);
    EXPECT_EQ(phone->GetPermanentDeviceID(), 0x00B10005u);
    EXPECT_EQ(phone->GetName(), u"Desk phone");

    ASSERT_EQ(device_->GetAgentActivityCount(), 2u);
    EXPECT_EQ(device_->GetAgentActivity(1), (AGENTACTIVITYENTRY{9, u"Meeting"}));
    ASSERT_EQ(device_->GetAgentGroupCount(), 1u);
    EXPECT_EQ(device_->GetAgentGroup(0), (AGENTGROUPENTRY{{1, 2, 3, 4}, u"Sales"}));

    const auto trace = provider_.TraceLines();
    // "#1" is the 1-based line number and "a" is kLineBase 10 printed in hex.
    EXPECT_TRUE(HasTrace(trace, u"Adding Line #1 (id a) to device list\n"));
    // Activity #2 is index 1, the entry {9, "Meeting"}; its id is printed as 0x9.
    EXPECT_TRUE(HasTrace(trace, u"Added agent activity #2: [0x9] Meeting\n"));
    EXPECT_TRUE(HasTrace(trace, u"Added agent group #1: [0x1 0x2 0x3 0x4] Sales\n"));
    // A pure read stores nothing back.
    EXPECT_EQ(tsplib::ReadProfileValue(kProvider, kProviderId, u"Count"), 1u);
}

TEST_F(DeviceProviderDataTest, StoredDataThatCannotBeReadRefusesTheDevice) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const auto setCount = [](std::u16string_view value, DWORD count) {
        ASSERT_TRUE(tsplib::WriteProfileValue(kProvider, kProviderId, value, count));
    };
    // Each case spoils one piece of otherwise good data. It either sets a count past what is
    // really stored (3 activities where 2 exist, a million groups), sets the chunk count to 0 or
    // to 0x7FFFFFFF, or shortens the data.
    const Case cases[] = {
        {"more agent activities than stored", [&] { setCount(u"AgentActivityCount", 3); }},
        {"more agent groups than stored", [&] { setCount(u"AgentGroupCount", 1000000); }},
        {"no chunk at all", [&] { setCount(u"Count", 0); }},
        {"a chunk count beyond the bound", [&] { setCount(u"Count", 0x7FFFFFFF); }},
        {"the stream cut inside a line",
         [&] {
             platform::RegistryKey key;
             ASSERT_EQ(platform::RegistryKey::Open(tsplib::ProfileKeyPath(kProvider, kProviderId),
                                                   key),
                       ERROR_SUCCESS);
             std::vector<BYTE> chunk;
             ASSERT_EQ(key.GetBinary(u"Data0", chunk), ERROR_SUCCESS);
             // Keeps only the first 30 bytes of the first chunk, so reading runs out partway
             // through.
             chunk.resize(30);
             ASSERT_EQ(key.SetBinary(u"Data0", chunk), ERROR_SUCCESS);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh data is written in every pass so that each case sees only its own spoiling, not
        // the previous one's.
        ASSERT_TRUE(WriteProviderData(kProvider, Stored(kProviderId)));
        c.spoil();
        SetTraceLevel(0x7FFFFFFF);
        // The counts are the ones a good enumeration of this data gives (2, 1), so the refusal
        // comes from the unreadable data alone.
        EXPECT_EQ(Init(2, 1), LINEERR_NODEVICE);
        SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
        EXPECT_FALSE(provider_.FindDevice(kProviderId));
        EXPECT_TRUE(HasTrace(provider_.TraceLines(),
                             u"Exception [] caught loading provider data from stream\n"));
        EXPECT_FALSE(provider_.FindLine(kLineBase)) << "the lines made so far went with it";
    }
}

TEST_F(DeviceProviderDataTest, UseTspUIOtherThanOneStillOpensTheStreamButReportsNoCounts) {
    ASSERT_TRUE(WriteProviderData(kProvider, Stored(kProviderId)));
    // Written for provider id 0, not 5, and it still changes how provider 5 behaves.
    ASSERT_TRUE(tsplib::WriteProfileValue(kProvider, 0, u"UseTspUI", 2));
    DWORD lines = 9;
    DWORD phones = 9;
    // With UseTspUI set to 2, no counts are reported and the outputs keep their prior value 9.
    EXPECT_FALSE(provider_.ReadDeviceCounts(kProviderId, &lines, &phones));
    EXPECT_EQ(lines, 9u);
    ASSERT_EQ(Init(2, 1), 0);
    EXPECT_EQ(device_->GetLineByIndex(0)->GetName(), u"Front desk");
    // At 2 the stream still opens, which is why Init above built "Front desk". At 0 it does not.
    EXPECT_NE(device_->OpenProviderStream(), nullptr);

    ASSERT_TRUE(tsplib::WriteProfileValue(kProvider, 0, u"UseTspUI", 0));
    EXPECT_EQ(device_->OpenProviderStream(), nullptr);
}

TEST_F(DeviceProviderDataTest, TheDeviceRecordIsItsProviderId) {
    Start(0, 0);
    MemoryStream stream;
    device_->WriteToStream(stream);
    // The record is the provider id as four bytes, low byte first: {5, 0, 0, 0}.
    EXPECT_EQ(stream.Bytes(), std::vector<BYTE>({kProviderId, 0, 0, 0}));
    device_->ReadFromStream(stream);
    // The first read takes those four bytes. A second read finds none left and throws
    // schema_error.
    EXPECT_THROW(device_->ReadFromStream(stream), schema_error);
}

}  // namespace
}  // namespace vxtest
