// The user-interface half of the provider framework: the application object of a provider's
// user-interface library. It keeps TAPI's callback and the provider id of the call in progress,
// the provider's DWORD values below the telephony key, the provider instances it records, and
// the UI-side objects that mirror the provider's stored data.
//
// The TUISPI exports store the call's callback and ids, then call ProviderConfig,
// ProviderInstall or ProviderRemove.
//
// Lifetime: one object per library, made when the library is loaded and destroyed when it is
// unloaded (with every device it holds). Thread-compatible: TAPI calls the exports one at a
// time; the stored callback and ids belong to the call in progress.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "tapi/TapiTypes.h"
#include "vxtsp/UI/CTSPUIDevice.h"
#include "vxtsp/UI/kit/CWinApp.h"

class CServiceProviderUI : public uikit::CWinApp {
public:
    // How the framework makes its objects; a provider may name classes of its own.
    struct ObjectClasses {
        std::function<std::unique_ptr<CTSPUIDevice>()> device;
        std::function<std::unique_ptr<CTSPUILineConnection>()> line;
        std::function<std::unique_ptr<CTSPUIAddressInfo>()> address;
        std::function<std::unique_ptr<CTSPUIPhoneConnection>()> phone;
    };

    explicit CServiceProviderUI(std::u16string providerName);
    CServiceProviderUI(std::u16string providerName, ObjectClasses classes);
    ~CServiceProviderUI() override;

    // What the exports store before they call the provider operations.
    void SetCallContext(TUISPIDLLCALLBACK callback, DWORD objectType, DWORD_PTR objectId);
    TUISPIDLLCALLBACK Callback() const { return callback_; }
    DWORD ObjectType() const { return objectType_; }
    DWORD_PTR ObjectId() const { return objectId_; }

    const std::u16string& ProviderName() const { return providerName_; }
    const ObjectClasses& Classes() const { return classes_; }

    // ---- The provider operations ----------------------------------------------------------------

    // 0.
    virtual LONG ProviderConfig(DWORD permanentProviderId, HWND owner);
    // Records the instance (RecordInstance).
    virtual LONG ProviderInstall(DWORD permanentProviderId, HWND owner);
    // Removes the instance: its entry in the telephony key decides the result (0, or
    // LINEERR_OPERATIONFAILED when there was none); then the provider key goes with the last
    // instance, or the provider's list of instances is compacted and the removed device's data
    // key deleted. The settings and the api token stay.
    virtual LONG ProviderRemove(DWORD permanentProviderId, HWND owner);

    // Line and phone dialogs the provider does not offer: LINEERR_OPERATIONUNAVAIL and
    // PHONEERR_OPERATIONUNAVAIL. No export reaches them.
    virtual LONG LineConfigDialog(DWORD lineDeviceId, HWND owner, std::u16string_view deviceClass);
    virtual LONG LineConfigDialogEdit(DWORD lineDeviceId, HWND owner,
                                      std::u16string_view deviceClass);
    virtual LONG CheckLine(DWORD lineDeviceId);
    virtual LONG LineGenericDialog(DWORD lineDeviceId, HWND owner);
    virtual LONG PhoneConfigDialog(DWORD phoneDeviceId, HWND owner,
                                   std::u16string_view deviceClass);

    // ---- Profile values below the telephony key
    // ---------------------------------------------------

    // The REG_DWORD `name` (exactly 4 bytes) of the provider key, or of its subkey
    // Device<deviceId> for a device id other than 0 (tsplib::ReadProfileValue, which the
    // provider reads with); `defaultValue` otherwise.
    DWORD ReadProfileDWord(DWORD deviceId, std::u16string_view name, DWORD defaultValue) const;
    // Sets it, creating the keys; false when a key cannot be created or the value not stored.
    bool WriteProfileDWord(DWORD deviceId, std::u16string_view name, DWORD value) const;
    // Deletes the provider key's subkey `name` (one without subkeys) or, when there is none, its
    // value `name`; true when one of the two went. The device id is not used.
    bool DeleteProfileEntry(DWORD deviceId, std::u16string_view name) const;

    // Enters the instance: the telephony key's REG_SZ "Device<id>" holding the provider name,
    // then UsesTSPLib3 = 1 and DeviceCount one higher in the provider key. 0, or
    // LINEERR_OPERATIONFAILED when the telephony key or the entry cannot be written.
    LONG RecordInstance(DWORD permanentProviderId) const;

    // Asks the provider, through TAPI's callback, for the permanent line id of a line device:
    // the callback's result; `permanentLineId` is set from a UIDATA_PERMANENT_ID answer, else 0.
    LONG GetPermanentLineID(DWORD lineDeviceId, DWORD& permanentLineId) const;

    // ---- The UI-side objects
    // ---------------------------------------------------------------------

    int GetDeviceCount() const { return static_cast<int>(devices_.size()); }
    // Null outside the array.
    CTSPUIDevice* GetDeviceByIndex(int index) const;
    // Appends a device made through the device class for `permanentProviderId`.
    CTSPUIDevice& AddDevice(DWORD permanentProviderId);

    // Loads the UI-side objects (LoadObjects) when the provider key's UseTspUI is exactly 1,
    // then initialises the application.
    BOOL InitInstance() override;

    // The devices of the provider's stored data: for each listed instance (the provider key's
    // DWORD "Device<i>" for i below DeviceCount; 0 skipped) a device with its record and
    // children read from its stream, when it has one that loads. Every device is appended.
    virtual void LoadObjects();
    // Without devices, deletes UseTspUI; else sets UseTspUI 1 and DeviceCount, and writes each
    // device's record and children to its stream, listing its id as "Device<i>".
    virtual void SaveObjects();

private:
    const std::u16string providerName_;
    const ObjectClasses classes_;
    std::vector<std::unique_ptr<CTSPUIDevice>> devices_;
    TUISPIDLLCALLBACK callback_ = nullptr;
    DWORD_PTR objectId_ = 0;
    DWORD objectType_ = 0;
};
