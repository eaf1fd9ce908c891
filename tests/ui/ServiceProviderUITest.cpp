// The user-interface framework: the provider's profile values, the instance record and its
// removal, the permanent line id asked through TAPI's callback, and the UI-side objects.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/UIDataBlock.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/ui/RegistryProbe.h"
#include "vxtsp/UI/CServiceProviderUI.h"
#include "vxtsp/UI/CTspUIApp.h"

namespace {

using uitest::kProviderKey;
using uitest::kTelephonyKey;

// Members are built in declaration order, so root_ exists before app_ is constructed and is
// destroyed after it; the tests rely on starting with neither a provider key nor a telephony key.
class ServiceProviderUITest : public ::testing::Test {
protected:
    vxtest::ScopedMachineRoot root_;
    // The name given here is the last component of kProviderKey, the key that profile reads and
    // writes for device id 0 land in.
    CServiceProviderUI app_{u"korvexTessivarTAPI"};
};

// ReadProfileDWord returns the caller's default, 7 here, unless the value is a REG_DWORD. The rows
// run in order on one key, each replacing the value left by the row before.
TEST_F(ServiceProviderUITest, ReadProfileDWordTakesOnlyAFourByteDword) {
    platform::RegistryKey provider;
    ASSERT_EQ(platform::RegistryKey::Create(kProviderKey, provider), ERROR_SUCCESS);
    // Its first four bytes read as a little-endian 1, so a reader that took the prefix of any
    // binary value would return 1 instead of the default 7.
    const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    struct Row {
        const char* name;
        std::function<void()> store;
        DWORD expected;
    };
    // The "missing" row ignores the delete's result, because on the first pass there is no value
    // to delete.
    const std::vector<Row> rows = {
        {"missing", [&] { (void)provider.DeleteValue(u"DeviceCount"); }, 7},
        {"REG_SZ", [&] { ASSERT_EQ(provider.SetString(u"DeviceCount", u"3"), ERROR_SUCCESS); }, 7},
        {"REG_BINARY of 8 bytes",
         [&] { ASSERT_EQ(provider.SetBinary(u"DeviceCount", eight), ERROR_SUCCESS); }, 7},
        {"REG_DWORD", [&] { ASSERT_EQ(provider.SetDword(u"DeviceCount", 3), ERROR_SUCCESS); }, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An ASSERT inside a void lambda returns only from that lambda, so a failed store is
        // reported and the loop still checks the read.
        row.store();
        EXPECT_EQ(app_.ReadProfileDWord(0, u"DeviceCount", 7), row.expected);
    }
    // A device id other than 0 reads the device's key.
    EXPECT_EQ(app_.ReadProfileDWord(4, u"LineCount", 9), 9u);
    // Writing for device 4 creates the subkey Device4 under the provider key, as the next line
    // checks.
    EXPECT_TRUE(app_.WriteProfileDWord(4, u"LineCount", 2));
    EXPECT_EQ(uitest::ReadDword(std::u16string(kProviderKey) + u"\\Device4", u"LineCount"), 2u);
    // Once the value exists, the stored 2 wins over the default 9.
    EXPECT_EQ(app_.ReadProfileDWord(4, u"LineCount", 9), 2u);
}

// DeleteProfileEntry returns false when the provider key is missing or the name is neither a
// subkey nor a value. When a subkey and a value share a name, one call removes only the subkey.
TEST_F(ServiceProviderUITest, DeleteProfileEntryTakesASubkeyElseAValue) {
    EXPECT_FALSE(app_.DeleteProfileEntry(0, u"setup"));  // no provider key
    uitest::WriteText(kProviderKey, u"setup", u"a:b:c");
    EXPECT_TRUE(app_.DeleteProfileEntry(0, u"setup"));
    EXPECT_FALSE(uitest::ValueExists(kProviderKey, u"setup"));
    // The value is already gone, so a second delete of the same name fails.
    EXPECT_FALSE(app_.DeleteProfileEntry(0, u"setup"));

    // A subkey Device3 and a value Device3 now both exist under the provider key.
    uitest::WriteDword(std::u16string(kProviderKey) + u"\\Device3", u"Count", 1);
    uitest::WriteDword(kProviderKey, u"Device3", 3);
    EXPECT_TRUE(app_.DeleteProfileEntry(0, u"Device3"));
    EXPECT_FALSE(uitest::KeyExists(std::u16string(kProviderKey) + u"\\Device3"));
    // The same-named value survives, so each call removes at most one entry, subkey first.
    EXPECT_TRUE(uitest::ValueExists(kProviderKey, u"Device3"));
}

TEST_F(ServiceProviderUITest, TheInstanceRecordNamesTheProviderAndRaisesTheDeviceCount) {
    // Install fails while the telephony key is absent.
    EXPECT_EQ(app_.ProviderInstall(5, nullptr), LINEERR_OPERATIONFAILED);  // no telephony key
    // The provider key lies under the telephony key, so this write leaves the telephony key in
    // place. The DeviceCount of 1 it stores is what the install raises to 2.
    ASSERT_EQ(app_.WriteProfileDWord(0, u"DeviceCount", 1), true);
    // A successful install writes Device5 with the provider name into the telephony key, sets
    // UsesTSPLib3 to 1 and adds one to DeviceCount.
    EXPECT_EQ(app_.ProviderInstall(5, nullptr), 0);
    EXPECT_EQ(uitest::ReadText(kTelephonyKey, u"Device5"), u"korvexTessivarTAPI");
    EXPECT_EQ(uitest::ReadDword(kProviderKey, u"UsesTSPLib3"), 1u);
    EXPECT_EQ(uitest::ReadDword(kProviderKey, u"DeviceCount"), 2u);
    EXPECT_EQ(app_.ProviderConfig(5, nullptr), 0);
}

// The provider key as the remove flow finds it.
struct ProviderKeyState {
    // nullopt means no DeviceCount value is written before the remove.
    std::optional<DWORD> deviceCount;
    // DeviceN values whose data is a provider id; they form the list the remove compacts.
    std::vector<std::pair<const char16_t*, DWORD>> listValues;
    // Subkeys made under the provider key, each holding a Count value so that it exists.
    std::vector<const char16_t*> dataKeys;
};

// Traced for "several, compacted": the count is 3 and the list is Device0=7, Device1=9,
// Device2=11. Removing 9 closes the gap, so Device1 takes 11, Device2 is deleted and DeviceCount
// becomes 2. Only the data key named after the removed id, Device9, is deleted. With a count of 1
// or none, the whole provider key goes, including setup and the data keys.
TEST_F(ServiceProviderUITest, RemoveDeletesTheRightEntries) {
    struct Row {
        const char* name;
        DWORD removed;
        bool instanceEntry;
        ProviderKeyState before;
        LONG result;
        bool providerKeyGone;
        std::optional<DWORD> countAfter;
        std::vector<std::pair<const char16_t*, DWORD>> listAfter;
        std::vector<const char16_t*> valuesGone;
        std::vector<const char16_t*> dataKeysAfter;
    };
    // "removed id not in the list" shows DeviceCount drops by one even when no list value matches.
    // "instance entry missing" still compacts the list but reports LINEERR_OPERATIONFAILED.
    const std::vector<Row> rows = {
        {"no device count", 5, true, {std::nullopt, {}, {u"Device5"}}, 0, true, {}, {}, {}, {}},
        {"device count 1", 5, true, {1, {}, {}}, 0, true, {}, {}, {}, {}},
        {"several, compacted",
         9,
         true,
         {3, {{u"Device0", 7}, {u"Device1", 9}, {u"Device2", 11}}, {u"Device9", u"Device7"}},
         0,
         false,
         2,
         {{u"Device0", 7}, {u"Device1", 11}},
         {u"Device2"},
         {u"Device7"}},
        {"instance entry missing",
         9,
         false,
         {3, {{u"Device0", 7}, {u"Device1", 9}, {u"Device2", 11}}, {}},
         LINEERR_OPERATIONFAILED,
         false,
         2,
         {{u"Device0", 7}, {u"Device1", 11}},
         {u"Device2"},
         {}},
        {"list value and data key of one name",
         2,
         true,
         {2, {{u"Device0", 2}, {u"Device1", 1}}, {u"Device1", u"Device2"}},
         0,
         false,
         1,
         {{u"Device0", 1}},
         {u"Device1"},
         {u"Device1"}},
        {"removed id not in the list",
         5,
         true,
         {3, {{u"Device0", 7}, {u"Device1", 9}, {u"Device2", 11}}, {}},
         0,
         false,
         2,
         {{u"Device0", 7}, {u"Device1", 9}, {u"Device2", 11}},
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::RegistryKey telephony;
        ASSERT_EQ(platform::RegistryKey::Create(kTelephonyKey, telephony), ERROR_SUCCESS);
        (void)telephony.DeleteTree(u"korvexTessivarTAPI");
        // The entry name is "Device" plus the removed id in decimal, for example 9 gives
        // "Device9".
        const std::u16string entry = u"Device" + platform::WideFormat(u"%ld", row.removed);
        if (row.instanceEntry) {
            ASSERT_EQ(telephony.SetString(entry, u"korvexTessivarTAPI"), ERROR_SUCCESS);
        }
        // The setup value guarantees the provider key exists before each remove, even in rows with
        // no count.
        uitest::WriteText(kProviderKey, u"setup", u"left:over:value");
        if (row.before.deviceCount) {
            uitest::WriteDword(kProviderKey, u"DeviceCount", *row.before.deviceCount);
        }
        for (const auto& [name, id] : row.before.listValues)
            uitest::WriteDword(kProviderKey, name, id);
        for (const char16_t* key : row.before.dataKeys) {
            uitest::WriteDword(std::u16string(kProviderKey) + u"\\" + key, u"Count", 1);
        }

        EXPECT_EQ(app_.ProviderRemove(row.removed, nullptr), row.result);

        // The instance entry is absent afterwards in every row, including the one where it was
        // never written.
        EXPECT_FALSE(uitest::ValueExists(kTelephonyKey, entry));
        EXPECT_EQ(!uitest::KeyExists(kProviderKey), row.providerKeyGone);
        // With the provider key gone there are no values or subkeys left to check.
        if (row.providerKeyGone) continue;
        EXPECT_EQ(uitest::ReadDword(kProviderKey, u"DeviceCount"), row.countAfter);
        for (const auto& [name, id] : row.listAfter)
            EXPECT_EQ(uitest::ReadDword(kProviderKey, name), id);
        for (const char16_t* name : row.valuesGone)
            EXPECT_FALSE(uitest::ValueExists(kProviderKey, name));
        std::vector<std::u16string> keys;
        for (const char16_t* key : row.dataKeysAfter) keys.emplace_back(key);
        // Subkeys keeps the store's order, so the order of dataKeysAfter matters.
        EXPECT_EQ(uitest::Subkeys(kProviderKey), keys);
    }
    platform::RegistryKey root;
    ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(root), ERROR_SUCCESS);
    // Deleting Software\Microsoft also removes the telephony key, which lies below it.
    ASSERT_EQ(root.DeleteTree(u"Software\\Microsoft"), ERROR_SUCCESS);
    EXPECT_EQ(app_.ProviderRemove(5, nullptr), LINEERR_OPERATIONFAILED);
}

// TAPI's callback for the permanent-id request: answers as the provider does, or fails.
LONG gCallbackResult = 0;
// The code written back into the block; rows change it to check that only UIDATA_PERMANENT_ID
// counts as an answer.
DWORD gAnsweredCode = UIDATA_PERMANENT_ID;
// Records the object type of the last call, so the test can check which kind of object the id was
// asked for.
DWORD gAskedObjectType = 0;
LONG PermanentIdCallback(DWORD_PTR objectId, DWORD objectType, LPVOID params, DWORD size) {
    gAskedObjectType = objectType;
    if (size != sizeof(UIDataBlock)) return LINEERR_INVALPARAM;
    auto* block = static_cast<UIDataBlock*>(params);
    if (block->dwCode != UIDATA_GET_PERMANENT_ID || block->dwValue != objectId) return -1;
    block->dwCode = gAnsweredCode;
    block->dwValue = 0x1000 + static_cast<DWORD>(objectId);
    return gCallbackResult;
}

// GetPermanentLineID passes the callback's failure through and gives id 0. An answer with another
// code still returns 0, but also with id 0. CheckLine succeeds only when a UI-side line has the
// returned permanent id.
TEST_F(ServiceProviderUITest, PermanentLineIdComesThroughTheCallbackAndCheckLineUsesIt) {
    struct Row {
        const char* name;
        LONG callbackResult;
        DWORD answeredCode;
        bool withDevice;
        LONG result;
        DWORD lineId;
        LONG checkLine;
    };
    const Row rows[] = {
        {"answered", 0, UIDATA_PERMANENT_ID, true, 0, 0x1002, 0},
        {"callback failed", LINEERR_OPERATIONFAILED, UIDATA_PERMANENT_ID, true,
         LINEERR_OPERATIONFAILED, 0, LINEERR_OPERATIONFAILED},
        {"other answer", 0, 0x1234, true, 0, 0, LINEERR_OPERATIONFAILED},
        {"no UI-side device", 0, UIDATA_PERMANENT_ID, false, 0, 0x1002, LINEERR_OPERATIONFAILED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTspUIApp app;
        // The device below is added under the same id, 1, given to SetCallContext.
        app.SetCallContext(PermanentIdCallback, TUISPIDLL_OBJECT_PROVIDERID, 1);
        if (row.withDevice) {
            auto line = std::make_unique<CTSPUILineConnection>();
            line->permanentLineId = 0x1002;
            app.AddDevice(1).AddLine(std::move(line));
        }
        gCallbackResult = row.callbackResult;
        gAnsweredCode = row.answeredCode;
        // The 99 sentinel shows the out parameter is overwritten in every row, with 0 when no id
        // came back.
        DWORD lineId = 99;
        EXPECT_EQ(app.GetPermanentLineID(2, lineId), row.result);
        EXPECT_EQ(gAskedObjectType, TUISPIDLL_OBJECT_LINEID);
        EXPECT_EQ(lineId, row.lineId);
        EXPECT_EQ(app.CheckLine(2), row.checkLine);
    }
    // A plain CServiceProviderUI answers these with the "unavailable" codes, and the phone dialog
    // uses the PHONEERR one.
    CServiceProviderUI plain(u"x");
    EXPECT_EQ(plain.CheckLine(2), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(plain.LineConfigDialog(2, nullptr, u"tapi/line"), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(plain.PhoneConfigDialog(2, nullptr, u"tapi/phone"), PHONEERR_OPERATIONUNAVAIL);
}

// An association is kept on both sides. Setting it from either side clears the previous partner's
// link and links the new one, and -1 stands for no partner.
TEST(UiObjectsTest, ALineAndAPhoneAlwaysNameEachOther) {
    CTSPUIDevice device;
    auto& line = device.AddLine(std::make_unique<CTSPUILineConnection>());
    line.permanentLineId = 10;
    auto& other = device.AddLine(std::make_unique<CTSPUILineConnection>());
    other.permanentLineId = 11;
    for (std::int32_t id : {4, 5}) {
        auto phone = std::make_unique<CTSPUIPhoneConnection>();
        phone->permanentPhoneId = id;
        device.AddPhone(std::move(phone));
    }
    CTSPUIPhoneConnection* four = device.FindPhoneByPermanentId(4);
    CTSPUIPhoneConnection* five = device.FindPhoneByPermanentId(5);

    line.SetAssociatedPhone(4);
    EXPECT_EQ(four->AssociatedLineId(), 10);
    line.SetAssociatedPhone(5);
    EXPECT_EQ(four->AssociatedLineId(), -1);
    EXPECT_EQ(five->AssociatedLineId(), 10);
    EXPECT_EQ(line.GetAssociatedPhone(), five);
    // The phone's side: the line it named before lets go.
    five->SetAssociatedLine(11);
    EXPECT_EQ(line.AssociatedPhoneId(), -1);
    EXPECT_EQ(other.AssociatedPhoneId(), 5);
    EXPECT_EQ(five->GetAssociatedLine(), &other);
    // An id that names nothing leaves no association.
    other.SetAssociatedPhone(77);
    EXPECT_EQ(other.AssociatedPhoneId(), -1);
    EXPECT_EQ(five->AssociatedLineId(), -1);
    // Index 2 is past the two lines and -1 is below zero; both give nullptr.
    EXPECT_EQ(device.GetLineByIndex(2), nullptr);
    EXPECT_EQ(device.GetPhoneByIndex(-1), nullptr);
}

// The four numbers before the block pointer and the five after it fill parameters in that order,
// and the last argument goes to addressTypes. A null block keeps the dialParams from the earlier
// call.
TEST(UiObjectsTest, SetAddressInfoKeepsTheBlockWhenNoneIsGiven) {
    CTSPUIAddressInfo address;
    const CTSPUIAddressInfo::Block block = {1, 2, 3, 4};
    address.SetAddressInfo(u"100", u"Alice", true, false, 6, 1, 0, 9, &block, 1, 0, 0, 0, 0, 1);
    address.SetAddressInfo(u"101", u"Bob", false, true, 6, 1, 0, 9, nullptr, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(address.dialParams, block);
    EXPECT_EQ(address.dialableAddress, u"101");
    EXPECT_EQ(address.parameters, (std::array<DWORD, 9>{6, 1, 0, 9, 2, 3, 4, 5, 6}));
    EXPECT_EQ(address.addressTypes, 7u);
    EXPECT_FALSE(address.allowIncoming);
}

}  // namespace
