/*
 * Implements the provider's UI application: the registry bookkeeping of provider instances under
 * the telephony key, the provider's DWORD profile values, the TAPI callback for dialog data, and
 * the loading and saving of UI-side device objects. ProviderInstall goes through RecordInstance,
 * which writes the instance entry and raises DeviceCount. ProviderRemove undoes this and compacts
 * the Device<i> list. InitInstance loads devices only when UseTspUI is 1, and SaveObjects writes
 * back the same DeviceCount and Device<i> entries that LoadObjects reads.
 */
#include "vxtsp/UI/CServiceProviderUI.h"

#include <array>

#include "framework/ProviderProfile.h"
#include "framework/UIDataBlock.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "vxtsp/UI/ProviderNames.h"

namespace {

// The id is formatted in decimal, so 7 gives "Device7". The same name form serves for the
// telephony key's instance entry, the list entries by index, and the devices' data keys.
std::u16string DeviceEntryName(DWORD id) { return platform::WideFormat(u"Device%ld", id); }

// These are the factories the one-argument constructor uses; each one makes the plain framework
// class.
CServiceProviderUI::ObjectClasses DefaultClasses() {
    return {
        [] { return std::make_unique<CTSPUIDevice>(); },
        [] { return std::make_unique<CTSPUILineConnection>(); },
        [] { return std::make_unique<CTSPUIAddressInfo>(); },
        [] { return std::make_unique<CTSPUIPhoneConnection>(); },
    };
}

}  // namespace

CServiceProviderUI::CServiceProviderUI(std::u16string providerName)
    : CServiceProviderUI(std::move(providerName), DefaultClasses()) {}

CServiceProviderUI::CServiceProviderUI(std::u16string providerName, ObjectClasses classes)
    : providerName_(std::move(providerName)), classes_(std::move(classes)) {}

CServiceProviderUI::~CServiceProviderUI() = default;

void CServiceProviderUI::SetCallContext(TUISPIDLLCALLBACK callback, DWORD objectType,
                                        DWORD_PTR objectId) {
    callback_ = callback;
    objectType_ = objectType;
    objectId_ = objectId;
}

// Configuration has no dialog: it reports success and touches nothing.
LONG CServiceProviderUI::ProviderConfig(DWORD /*permanentProviderId*/, HWND /*owner*/) { return 0; }

LONG CServiceProviderUI::ProviderInstall(DWORD permanentProviderId, HWND /*owner*/) {
    return RecordInstance(permanentProviderId);
}

LONG CServiceProviderUI::LineConfigDialog(DWORD, HWND, std::u16string_view) {
    return LINEERR_OPERATIONUNAVAIL;
}

LONG CServiceProviderUI::LineConfigDialogEdit(DWORD, HWND, std::u16string_view) {
    return LINEERR_OPERATIONUNAVAIL;
}

LONG CServiceProviderUI::CheckLine(DWORD) { return LINEERR_OPERATIONUNAVAIL; }

LONG CServiceProviderUI::LineGenericDialog(DWORD, HWND) { return LINEERR_OPERATIONUNAVAIL; }

LONG CServiceProviderUI::PhoneConfigDialog(DWORD, HWND, std::u16string_view) {
    return PHONEERR_OPERATIONUNAVAIL;
}

// ---- Profile values ---------------------------------------------------------------------------

DWORD CServiceProviderUI::ReadProfileDWord(DWORD deviceId, std::u16string_view name,
                                           DWORD defaultValue) const {
    return tsplib::ReadProfileValue(providerName_, deviceId, name).value_or(defaultValue);
}

bool CServiceProviderUI::WriteProfileDWord(DWORD deviceId, std::u16string_view name,
                                           DWORD value) const {
    return tsplib::WriteProfileValue(providerName_, deviceId, name, value);
}

bool CServiceProviderUI::DeleteProfileEntry(DWORD /*deviceId*/, std::u16string_view name) const {
    platform::RegistryKey telephony;
    platform::RegistryKey provider;
    if (platform::RegistryKey::Open(vxtspui::kTelephonyKeyPath, telephony) != ERROR_SUCCESS ||
        telephony.OpenKey(providerName_, provider) != ERROR_SUCCESS) {
        return false;
    }
    // A subkey of that name is tried first. When a name exists both as a key and as a value, only
    // the key goes.
    if (provider.DeleteKey(name) == ERROR_SUCCESS) return true;
    return provider.DeleteValue(name) == ERROR_SUCCESS;
}

// ---- Instances --------------------------------------------------------------------------------

LONG CServiceProviderUI::RecordInstance(DWORD permanentProviderId) const {
    {
        // The block ends the telephony key's lifetime before the profile writes below, which go
        // through tsplib rather than this key.
        platform::RegistryKey telephony;
        if (platform::RegistryKey::Open(vxtspui::kTelephonyKeyPath, telephony) != ERROR_SUCCESS) {
            return LINEERR_OPERATIONFAILED;
        }
        if (telephony.SetString(DeviceEntryName(permanentProviderId), providerName_) !=
            ERROR_SUCCESS) {
            return LINEERR_OPERATIONFAILED;
        }
    }
    // Both writes' results are ignored: once the instance entry is written, the result is 0 even
    // if UsesTSPLib3 or DeviceCount could not be stored.
    WriteProfileDWord(0, u"UsesTSPLib3", 1);
    // An absent DeviceCount reads as 0, so the first install stores 1.
    WriteProfileDWord(0, u"DeviceCount", ReadProfileDWord(0, u"DeviceCount", 0) + 1);
    return 0;
}

LONG CServiceProviderUI::ProviderRemove(DWORD permanentProviderId, HWND /*owner*/) {
    platform::RegistryKey telephony;
    if (platform::RegistryKey::Open(vxtspui::kTelephonyKeyPath, telephony) != ERROR_SUCCESS) {
        return LINEERR_OPERATIONFAILED;
    }
    // The result is fixed here, but the cleanup below runs whether or not the entry existed.
    const LONG result = telephony.DeleteValue(DeviceEntryName(permanentProviderId)) == ERROR_SUCCESS
                            ? 0
                            : LINEERR_OPERATIONFAILED;
    const DWORD count = ReadProfileDWord(0, u"DeviceCount", 0);
    // With DeviceCount 0 or 1 this is the last counted instance, so the provider key and
    // everything below it go instead of the list being compacted.
    if (count < 2) {
        (void)telephony.DeleteTree(providerName_);
        return result;
    }
    WriteProfileDWord(0, u"DeviceCount", count - 1);
    // The provider key lists the instances as DWORD values Device0, Device1, ...; the removed id
    // leaves the list and the entries after it move up by one.
    bool dropped = false;
    // Example: count 3 with Device0=5, Device1=9, Device2=12 and id 9 removed. Index 1 sets
    // dropped, index 2 writes 12 into Device1, and Device2 is deleted below; DeviceCount is
    // already 2.
    for (DWORD index = 0; index < count; ++index) {
        // A missing entry reads as 0, which matches only an id of 0.
        const DWORD id = ReadProfileDWord(0, DeviceEntryName(index), 0);
        if (!dropped && id == permanentProviderId) {
            dropped = true;
        } else if (dropped) {
            WriteProfileDWord(0, DeviceEntryName(index - 1), id);
        }
    }
    // The list's names are also the names of the devices' data keys ("Device<id>"): the list's
    // last value goes as a value, and the removed device's data as a key, so neither removal can
    // take the other's entry of the same name. A list that did not hold the id keeps its entries.
    platform::RegistryKey provider;
    if (telephony.OpenKey(providerName_, provider) == ERROR_SUCCESS) {
        // After the loop the last slot holds either the removed id (when it was last) or a value
        // already copied one place up, like Device2 in the example.
        if (dropped) (void)provider.DeleteValue(DeviceEntryName(count - 1));
        (void)provider.DeleteTree(DeviceEntryName(permanentProviderId));
    }
    return result;
}

// ---- Dialog data ------------------------------------------------------------------------------

LONG CServiceProviderUI::GetPermanentLineID(DWORD lineDeviceId, DWORD& permanentLineId) const {
    // Cleared first so that every failure path, including a missing callback, leaves 0.
    permanentLineId = 0;
    if (callback_ == nullptr) return LINEERR_OPERATIONFAILED;
    // The block carries the request code and the line id. The callback rewrites it in place, and
    // only an answer coded UIDATA_PERMANENT_ID is taken.
    UIDataBlock block{UIDATA_GET_PERMANENT_ID, lineDeviceId};
    const LONG result = callback_(lineDeviceId, TUISPIDLL_OBJECT_LINEID, &block, sizeof(block));
    if (result == 0 && block.dwCode == UIDATA_PERMANENT_ID) permanentLineId = block.dwValue;
    return result;
}

// ---- UI-side objects --------------------------------------------------------------------------

CTSPUIDevice* CServiceProviderUI::GetDeviceByIndex(int index) const {
    // Negative indexes are rejected before the cast, which would otherwise turn them into huge
    // sizes.
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return nullptr;
    return devices_[static_cast<std::size_t>(index)].get();
}

CTSPUIDevice& CServiceProviderUI::AddDevice(DWORD permanentProviderId) {
    // The device factory must return a device: its result is dereferenced at once.
    std::unique_ptr<CTSPUIDevice> device = classes_.device();
    device->permanentProviderId = permanentProviderId;
    devices_.push_back(std::move(device));
    // The reference stays valid after later additions because the vector holds pointers, not the
    // devices themselves.
    return *devices_.back();
}

BOOL CServiceProviderUI::InitInstance() {
    // Any other value, including an absent one (read as 0), skips loading; the base initialisation
    // runs either way.
    if (ReadProfileDWord(0, u"UseTspUI", 0) == 1) LoadObjects();
    return uikit::CWinApp::InitInstance();
}

void CServiceProviderUI::LoadObjects() {
    const DWORD count = ReadProfileDWord(0, u"DeviceCount", 0);
    for (DWORD index = 0; index < count; ++index) {
        // The loop index is the default, so a missing Device<i> entry yields i. For example, a
        // missing Device2 gives id 2, and a missing Device0 gives 0, which is skipped.
        const DWORD id = ReadProfileDWord(0, DeviceEntryName(index), index);
        if (id == 0) continue;
        // The device keeps its place in the list even when it has no stream or its record is
        // damaged, so SaveObjects writes it back.
        CTSPUIDevice& device = AddDevice(id);
        const std::unique_ptr<TStream> stream = device.CreateStream(*this);
        if (stream == nullptr) continue;
        // Children are read only when the stream loads and the device's own record reads without a
        // swallowed schema_error; otherwise the partly read device stays as it is.
        if (stream->Load() && tsplibui::ReadObjectSafe(*stream, device)) {
            device.LoadChildren(*stream, *this);
        }
        (void)stream->Flush();
    }
}

void CServiceProviderUI::SaveObjects() {
    // An empty list removes UseTspUI but leaves DeviceCount and the Device<i> entries as they
    // were, so InitInstance stops loading them.
    if (devices_.empty()) {
        (void)DeleteProfileEntry(0, u"UseTspUI");
        return;
    }
    (void)WriteProfileDWord(0, u"UseTspUI", 1);
    (void)WriteProfileDWord(0, u"DeviceCount", static_cast<DWORD>(devices_.size()));
    // Device<i> is written only after a stream loads; for a skipped index the old entry is left as
    // it was, and LoadObjects falls back to i as the id when there is none.
    for (std::size_t index = 0; index < devices_.size(); ++index) {
        const CTSPUIDevice& device = *devices_[index];
        const std::unique_ptr<TStream> stream = device.CreateStream(*this);
        if (stream == nullptr) continue;
        if (stream->Load()) {
            // The result is ignored: the children and the list entry are written even when the
            // record write swallowed an error.
            tsplibui::WriteObjectSafe(*stream, device);
            device.SaveChildren(*stream, *this);
            (void)WriteProfileDWord(0, DeviceEntryName(static_cast<DWORD>(index)),
                                    device.permanentProviderId);
        }
        (void)stream->Flush();
    }
}
