// A line set up from its record of provider data: identity, name, addresses, and what its
// line type changes; a record that ends early leaves the line with what was read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/CTSPIPhoneConnection.h"
#include "tests/framework/AddressFixture.h"
#include "tests/support/MemoryStream.h"

namespace vxtest {
namespace {

// The line's permanent id as written into each record; the tests compare GetPermanentDeviceID
// against it, and the value itself is never decoded.
constexpr DWORD kPermanentId = 0x00070005;

// What a line record may name besides its addresses.
struct RecordExtras {
    DWORD phoneId = 0xFFFFFFFFu;  // the associated phone's permanent id; none
    // Written as the last value of the record; the third test sets it and checks that
    // kAgentProxyEnabled follows.
    bool agentProxy = false;
    // Only written for a record of version 3 or later, and MSPIdentify hands it back.
    GUID classId{};
};

// One line record with the given line version, line type and addresses (names, numbers).
MemoryStream LineRecord(
    std::optional<DWORD> version, DWORD lineType,
    const std::vector<std::pair<std::u16string, std::u16string>>& addresses,
    const RecordExtras& extras = {}) {
    MemoryStream stream;
    // Without a version the record starts straight with the permanent id, as the early-ending
    // record in the last test does.
    if (version) stream.PutVersion(*version);
    stream.PutDword(kPermanentId).PutDword(lineType).PutDword(extras.phoneId).PutString(
        u"Front desk");
    stream.PutDword(static_cast<DWORD>(addresses.size()));
    for (const auto& [name, number] : addresses) {
        // Each address carries its own version 3, a name, a dialable number and two flags before
        // its numeric fields.
        stream.PutVersion(3).PutString(name).PutString(number).PutBool(true).PutBool(true);
        // Media modes, bearer modes, rates, call limits.
        for (const DWORD value : {DWORD{6}, DWORD{1}, DWORD{0}, DWORD{64000}, DWORD{2}, DWORD{1},
                                  DWORD{1}, DWORD{3}, DWORD{0}}) {
            // The first test reads 64000 back as the line's dwMaxRate, and 2, 1 and 3 as the
            // address's active, on-hold and conference call limits.
            stream.PutDword(value);
        }
        // The fields are in LINEDIALPARAMS order, so 3000 is dwWaitForDialtone; the record gives
        // only this maximum, which is why the line's minimum stays 0.
        const LINEDIALPARAMS dialParams{100, 95, 60, 3000};
        stream.PutBytes(&dialParams, sizeof(dialParams));
        stream.PutDword(1);  // address types (version 3)
    }
    stream.PutBool(extras.agentProxy);
    // value_or(0) treats a record without a version as older than 3, so it gets neither the class
    // id nor the protocol GUID.
    if (version.value_or(0) >= 3) {
        stream.PutBytes(&extras.classId, sizeof(GUID));
        stream.PutBytes(&TAPIPROTOCOL_PSTN, sizeof(GUID));
    }
    return stream;
}

class LineStreamTest : public AddressTest {
protected:
    // A line of the base class, joined to the started device under an id of its own.
    RefPtr<CTSPILineConnection> NewLine() {
        return RefPtr<CTSPILineConnection>::Adopt(new CTSPILineConnection());
    }
};

TEST_F(LineStreamTest, ARecordGivesTheLineItsIdentityAndAddresses) {
    StartWithModuleExports();
    auto line = NewLine();
    MemoryStream stream = LineRecord(3, 1, {{u"Desk", u"301"}, {u"Backup", u"302"}});
    // kLineBase + 5 gives the new line a device id apart from the fixture's started lines.
    line->InitFromStream(device_.Get(), kLineBase + 5, stream);
    // Nothing left over shows that the reader consumed every field, the two trailing GUIDs
    // included.
    EXPECT_EQ(stream.Remaining(), 0u);
    EXPECT_EQ(line->GetPermanentDeviceID(), kPermanentId);
    EXPECT_EQ(line->GetName(), u"Front desk");
    ASSERT_EQ(line->GetAddressCount(), 2u);
    EXPECT_EQ(line->GetAddress(1)->GetDialableNumber(), u"302");
    EXPECT_EQ(line->GetAddress(1)->GetName(), u"Backup");
    const LINEADDRESSCAPS caps = line->GetAddress(0)->GetAddressCaps();
    EXPECT_EQ(caps.dwMaxNumActiveCalls, 2u);
    EXPECT_EQ(caps.dwMaxNumOnHoldCalls, 1u);
    EXPECT_EQ(caps.dwMaxNumConference, 3u);
    const LINEDEVCAPS lineCaps = line->GetLineDevCaps();
    EXPECT_EQ(lineCaps.dwNumAddresses, 2u);
    EXPECT_EQ(lineCaps.dwMaxRate, 64000u);
    EXPECT_EQ(lineCaps.MaxDialParams.dwWaitForDialtone, 3000u);
    EXPECT_EQ(lineCaps.MinDialParams.dwWaitForDialtone, 0u);
    // Seeded with a value no address has, so the check below shows that GetAddressID wrote the id.
    DWORD addressId = 9;
    // The lookup matches the dialable number "302" to the second address, whose id is 1.
    EXPECT_EQ(line->GetAddressID(&addressId, LINEADDRESSMODE_DIALABLEADDR, u"302"), 0);
    EXPECT_EQ(addressId, 1u);
}

TEST_F(LineStreamTest, TheLineTypeSetsTheAddressCapabilityFlags) {
    StartWithModuleExports();
    struct Case {
        DWORD lineType;
        DWORD addrCapFlags;
        DWORD addressFeatures;
    };
    // Each row is the line type, the address capability flags and the address features expected
    // for an address read under that type.
    const Case cases[] = {
        {1, 0x860, 0x6},
        {CTSPILineConnection::kLineTypeQueue, LINEADDRCAPFLAGS_QUEUE, 0x6},
        {CTSPILineConnection::kLineTypeRoutePoint, LINEADDRCAPFLAGS_ROUTEPOINT, 0x6},
        {CTSPILineConnection::kLineTypePredictive, 0x800060, LINEADDRFEATURE_MAKECALL},
        {CTSPILineConnection::kLineTypeStation, LINEADDRCAPFLAGS_NOINTERNALCALLS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line type " << c.lineType);
        auto line = NewLine();
        MemoryStream stream = LineRecord(3, c.lineType, {{u"Desk", u"301"}});
        line->InitFromStream(device_.Get(), kLineBase + 5, stream);
        const LINEADDRESSCAPS caps = line->GetAddress(0)->GetAddressCaps();
        EXPECT_EQ(caps.dwAddrCapFlags, c.addrCapFlags);
        EXPECT_EQ(caps.dwAddressFeatures, c.addressFeatures);
        // The line keeps the type exactly as the record gave it.
        EXPECT_EQ(line->GetLineType(), c.lineType);
    }
}

TEST_F(LineStreamTest, ARecordNamesThePhoneTheClassIdAndTheAgentProxy) {
    // One phone is started so that the record can name a real permanent id.
    StartWithModuleExports(/*phones=*/1);
    CTSPIPhoneConnection* phone = device_->GetPhoneByIndex(0);
    ASSERT_NE(phone, nullptr);
    const GUID classId{0xC1A55, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    auto line = NewLine();
    MemoryStream stream =
        LineRecord(3, 1, {{u"Desk", u"301"}},
                   {.phoneId = phone->GetPermanentDeviceID(), .agentProxy = true,
                    .classId = classId});
    line->InitFromStream(device_.Get(), kLineBase + 5, stream);
    // The phone id in the record is resolved to the started device's phone object.
    EXPECT_EQ(line->GetAssociatedPhone(), phone);
    // Associating the line also gives the phone a "tapi/line" device class.
    ASSERT_TRUE(phone->FindDeviceClass(u"tapi/line"));
    EXPECT_NE(line->GetFlags() & CTSPILineConnection::kAgentProxyEnabled, 0u);
    GUID identified{};
    ASSERT_EQ(line->MSPIdentify(&identified), 0);
    EXPECT_EQ(std::memcmp(&identified, &classId, sizeof classId), 0);
    // A class id in the record makes the line report LINEDEVCAPFLAGS_MSP.
    EXPECT_NE(line->GetLineDevCaps().dwDevCapFlags & LINEDEVCAPFLAGS_MSP, 0u);
    // A phone terminal of the line names the phone in "tapi/terminal"; another names none.
    line->AddTerminal(u"Set", {LINETERMDEV_PHONE, 0, LINETERMSHARING_PRIVATE}, 0);
    line->AddTerminal(u"Head", {LINETERMDEV_HEADSET, 0, LINETERMSHARING_PRIVATE}, 0);
    ASSERT_TRUE(line->AddDefaultDeviceClasses());
    const std::optional<DEVICECLASSENTRY> terminals = line->FindDeviceClass(u"tapi/terminal");
    ASSERT_TRUE(terminals);
    std::vector<DWORD> values(2);
    ASSERT_EQ(terminals->data.size(), sizeof(DWORD) * 2);
    std::memcpy(values.data(), terminals->data.data(), terminals->data.size());
    // One DWORD per terminal in the order they were added: the phone terminal gets the phone's
    // device id, kPhoneBase, and the headset gets 0xFFFFFFFF.
    EXPECT_EQ(values, (std::vector<DWORD>{kPhoneBase, 0xFFFFFFFFu}));

    // Without provider data nothing names a phone, and a line without one adds no class.
    auto plain = NewLine();
    // No started phone has this permanent id, so the line is left without an associated phone.
    MemoryStream none = LineRecord(3, 1, {{u"Desk", u"301"}}, {.phoneId = 0x00990005});
    plain->InitFromStream(device_.Get(), kLineBase + 6, none);
    EXPECT_EQ(plain->GetAssociatedPhone(), nullptr);
    // False here means no default class was added, because the line has no phone and no terminals.
    EXPECT_FALSE(plain->AddDefaultDeviceClasses());
    EXPECT_EQ(plain->GetFlags() & CTSPILineConnection::kAgentProxyEnabled, 0u);
}

TEST_F(LineStreamTest, ARecordThatEndsEarlyLeavesWhatWasRead) {
    StartWithModuleExports();
    auto line = NewLine();
    MemoryStream stream;
    // No version comes first, so the permanent id is the first value read.
    stream.PutDword(kPermanentId).PutDword(1).PutDword(0xFFFFFFFFu).PutString(u"Front desk");
    stream.PutDword(1).PutVersion(3).PutString(u"Desk");  // the address stops after its name
    // The reader throws schema_error when the record runs out in the middle of the address.
    EXPECT_THROW(line->InitFromStream(device_.Get(), kLineBase + 5, stream), schema_error);
    EXPECT_EQ(line->GetPermanentDeviceID(), kPermanentId);
    EXPECT_EQ(line->GetName(), u"Front desk");
    // The half-read address is not kept, yet the identity and name read before it stay.
    EXPECT_EQ(line->GetAddressCount(), 0u);
}

}  // namespace
}  // namespace vxtest
