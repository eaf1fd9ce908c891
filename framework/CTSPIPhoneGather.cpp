// The phone's PHONECAPS, PHONESTATUS and PHONEBUTTONINFO as TAPI receives them, and the
// synchronous getters.
//
// Each structure is built from a copy taken under the phone's lock and written without it; the
// variable parts go through AddDataBlock, so nothing is written past dwTotalSize and
// dwNeededSize counts every part with the padding that places it.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "framework/AddDataBlock.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/PhoneHookSwitch.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiPhoneConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiVersions.h"

using namespace phone_hookswitch;

namespace {

// A getter is offered when any device has its feature bit. GetDeviceValue then checks the bit of
// the device asked for.
constexpr DWORD kAnyGetGain =
    PHONEFEATURE_GETGAINHANDSET | PHONEFEATURE_GETGAINSPEAKER | PHONEFEATURE_GETGAINHEADSET;
constexpr DWORD kAnyGetVolume =
    PHONEFEATURE_GETVOLUMEHANDSET | PHONEFEATURE_GETVOLUMESPEAKER | PHONEFEATURE_GETVOLUMEHEADSET;
constexpr DWORD kAnyGetHookSwitch = PHONEFEATURE_GETHOOKSWITCHHANDSET |
                                    PHONEFEATURE_GETHOOKSWITCHSPEAKER |
                                    PHONEFEATURE_GETHOOKSWITCHHEADSET;
// These hookswitch modes make GetHookSwitch count a device as off hook; ONHOOK and UNKNOWN do not.
constexpr DWORD kOffHookModes =
    PHONEHOOKSWITCHMODE_MIC | PHONEHOOKSWITCHMODE_SPEAKER | PHONEHOOKSWITCHMODE_MICSPEAKER;

// This views the words as bytes without copying, so the span is valid only while the vector lives.
// Example: 3 buttons give 12 bytes.
std::span<const BYTE> AsBytes(const std::vector<DWORD>& words) {
    return {reinterpret_cast<const BYTE*>(words.data()), words.size() * sizeof(DWORD)};
}

}  // namespace

// The result is true when any one of the given bits is in status_, not only when all are.
bool CTSPIPhoneConnection::HasFeature(DWORD features) {
    const ObjectLockGuard guard(this);
    return (status_.dwPhoneFeatures & features) != 0;
}

DWORD CTSPIPhoneConnection::HookSwitchDevices() {
    const ObjectLockGuard guard(this);
    return caps_.dwHookSwitchDevs;
}

// ---- Structures ---------------------------------------------------------------------------------

LONG CTSPIPhoneConnection::GatherCapabilities(DWORD tspiVersion, DWORD /*extVersion*/,
                                              PHONECAPS* caps) {
    if (caps == nullptr) return PHONEERR_INVALPOINTER;
    // TAPI 2.2 and later get the whole structure, 2.0 and 2.1 stop before PermanentPhoneGuid, and
    // older versions stop before dwDeviceClassesSize.
    const DWORD fixedSize = tspiVersion >= TAPI_VERSION2_2   ? kPhoneCapsSize
                            : tspiVersion >= TAPI_VERSION2_0 ? kPhoneCapsSize2_0
                                                             : kPhoneCapsSize1_x;
    // An empty result means the caller's buffer cannot hold the fixed part.
    const std::optional<DWORD> total = TotalSizeHolding(caps, fixedSize, kPhoneCapsSize);
    if (!total) return PHONEERR_STRUCTURETOOSMALL;

    std::vector<DWORD> modes;
    std::vector<DWORD> functions;
    std::vector<DWORD> lampModes;
    // Caps, texts, button arrays and data areas come from one lock hold, so they agree. The
    // caller's buffer is written after Unlock.
    ObjectLockGuard guard(this);
    const CapsTexts texts = ReadCapsTextsLockHeld();
    PHONECAPS answer = caps_;
    for (const PhoneButton& button : buttons_) {
        modes.push_back(button.mode);
        functions.push_back(button.function);
        lampModes.push_back(button.availableLampModes);
    }
    const std::vector<DWORD> upload = uploadAreas_;
    const std::vector<DWORD> download = downloadAreas_;
    guard.Unlock();

    answer.dwTotalSize = *total;
    // The needed size starts at the full structure even when the version's part is smaller. Each
    // AddDataBlock adds its part and padding to it.
    answer.dwNeededSize = kPhoneCapsSize;
    answer.dwUsedSize = fixedSize;
    // The variable parts are appended below; the live copy names none.
    answer.dwProviderInfoSize = answer.dwProviderInfoOffset = 0;
    answer.dwPhoneInfoSize = answer.dwPhoneInfoOffset = 0;
    answer.dwPhoneNameSize = answer.dwPhoneNameOffset = 0;
    answer.dwButtonModesSize = answer.dwButtonModesOffset = 0;
    answer.dwButtonFunctionsSize = answer.dwButtonFunctionsOffset = 0;
    answer.dwLampModesSize = answer.dwLampModesOffset = 0;
    answer.dwSetDataSize = answer.dwSetDataOffset = 0;
    answer.dwGetDataSize = answer.dwGetDataOffset = 0;
    answer.dwDevSpecificSize = answer.dwDevSpecificOffset = 0;
    answer.dwDeviceClassesSize = answer.dwDeviceClassesOffset = 0;
    // Only the version's fixed part is copied, so an older caller's buffer receives no field past
    // its own layout.
    std::memcpy(caps, &answer, fixedSize);

    // Empty texts add no block, and their offset and size stay 0.
    if (!texts.name.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwPhoneNameOffset, caps->dwPhoneNameSize, texts.name);
    }
    if (!texts.switchInfo.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwPhoneInfoOffset, caps->dwPhoneInfoSize,
                     texts.switchInfo);
    }
    if (!texts.providerInfo.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwProviderInfoOffset, caps->dwProviderInfoSize,
                     texts.providerInfo);
    }
    // Button, lamp and data-area arrays are always added, even when empty.
    AddDataBlock(caps, fixedSize, caps->dwButtonModesOffset, caps->dwButtonModesSize,
                 AsBytes(modes));
    AddDataBlock(caps, fixedSize, caps->dwButtonFunctionsOffset, caps->dwButtonFunctionsSize,
                 AsBytes(functions));
    AddDataBlock(caps, fixedSize, caps->dwLampModesOffset, caps->dwLampModesSize,
                 AsBytes(lampModes));
    AddDataBlock(caps, fixedSize, caps->dwSetDataOffset, caps->dwSetDataSize, AsBytes(upload));
    AddDataBlock(caps, fixedSize, caps->dwGetDataOffset, caps->dwGetDataSize, AsBytes(download));
    // Only 2.0 and later get the class list, since the older fixed part ends before its size and
    // offset fields.
    if (tspiVersion >= TAPI_VERSION2_0) {
        AddDeviceClassList(caps, fixedSize, caps->dwDeviceClassesOffset, caps->dwDeviceClassesSize,
                           texts.classes);
    }
    return 0;
}

LONG CTSPIPhoneConnection::GatherStatus(PHONESTATUS* status) {
    if (status == nullptr) return PHONEERR_INVALPOINTER;
    const DWORD version = VersionOrProvider();
    const DWORD fixedSize = version >= TAPI_VERSION2_0 ? kPhoneStatusSize : kPhoneStatusSize1_x;
    const std::optional<DWORD> total = TotalSizeHolding(status, fixedSize, kPhoneStatusSize);
    if (!total) return PHONEERR_STRUCTURETOOSMALL;

    std::vector<DWORD> lampModes;
    PHONESTATUS answer;
    std::u16string display;
    {
        const ObjectLockGuard guard(this);
        answer = status_;
        // When status_ has no feature bits, caps_'s bits are reported instead.
        if (answer.dwPhoneFeatures == 0) answer.dwPhoneFeatures = caps_.dwPhoneFeatures;
        display = display_.Text();
        for (const PhoneButton& button : buttons_) lampModes.push_back(button.lampMode);
    }
    answer.dwTotalSize = *total;
    answer.dwNeededSize = kPhoneStatusSize;
    answer.dwUsedSize = fixedSize;
    // TAPI fills these itself.
    answer.dwNumOwners = status->dwNumOwners;
    answer.dwNumMonitors = status->dwNumMonitors;
    answer.dwOwnerNameSize = status->dwOwnerNameSize;
    answer.dwOwnerNameOffset = status->dwOwnerNameOffset;
    answer.dwDisplaySize = answer.dwDisplayOffset = 0;
    answer.dwLampModesSize = answer.dwLampModesOffset = 0;
    answer.dwDevSpecificSize = answer.dwDevSpecificOffset = 0;
    std::memcpy(status, &answer, fixedSize);

    // The display is the whole cell string, with rows run together and no separators.
    if (!display.empty()) {
        AddDataBlock(status, fixedSize, status->dwDisplayOffset, status->dwDisplaySize, display);
    }
    AddDataBlock(status, fixedSize, status->dwLampModesOffset, status->dwLampModesSize,
                 AsBytes(lampModes));
    return 0;
}

LONG CTSPIPhoneConnection::GatherButtonInfo(DWORD index, PHONEBUTTONINFO* info) {
    // The checks run in order: feature, index, pointer, size. A bad index with a null pointer
    // therefore reports the index error.
    if (!HasFeature(PHONEFEATURE_GETBUTTONINFO)) return PHONEERR_OPERATIONUNAVAIL;
    const std::optional<PhoneButton> button = GetButtonInfo(index);
    if (!button) return PHONEERR_INVALBUTTONLAMPID;
    if (info == nullptr) return PHONEERR_INVALPOINTER;
    const std::optional<DWORD> total = TotalSizeHolding(info, kButtonInfoSize, kButtonInfoSize);
    if (!total) return PHONEERR_STRUCTURETOOSMALL;
    PHONEBUTTONINFO answer{};
    answer.dwTotalSize = *total;
    answer.dwNeededSize = kButtonInfoSize;
    answer.dwUsedSize = kButtonInfoSize;
    answer.dwButtonMode = button->mode;
    answer.dwButtonFunction = button->function;
    answer.dwButtonState = button->state;
    std::memcpy(info, &answer, sizeof answer);
    if (!button->text.empty()) {
        AddDataBlock(info, kButtonInfoSize, info->dwButtonTextOffset, info->dwButtonTextSize,
                     button->text);
    }
    return 0;
}

// The string goes out in caps_'s string format, which InitDefaultCaps sets to Unicode.
LONG CTSPIPhoneConnection::GetDisplay(VARSTRING* display) {
    if (!HasFeature(PHONEFEATURE_GETDISPLAY)) return PHONEERR_OPERATIONUNAVAIL;
    if (display == nullptr) return PHONEERR_INVALPOINTER;
    const std::optional<DWORD> total =
        TotalSizeHolding(display, sizeof(VARSTRING), sizeof(VARSTRING));
    if (!total) return PHONEERR_STRUCTURETOOSMALL;
    std::u16string text;
    DWORD format = 0;
    {
        const ObjectLockGuard guard(this);
        text = display_.Text();
        format = caps_.dwStringFormat;
    }
    VARSTRING answer{};
    answer.dwTotalSize = *total;
    answer.dwNeededSize = sizeof(VARSTRING);
    answer.dwUsedSize = sizeof(VARSTRING);
    answer.dwStringFormat = format;
    std::memcpy(display, &answer, sizeof answer);
    if (!text.empty()) {
        AddDataBlock(display, sizeof(VARSTRING), display->dwStringOffset, display->dwStringSize,
                     text);
    }
    return 0;
}

// ---- Getters ------------------------------------------------------------------------------------

LONG CTSPIPhoneConnection::GetDeviceValue(DWORD device, DWORD anyFeature,
                                          const DWORD (&featureByDevice)[3],
                                          DWORD PHONESTATUS::*const (&fieldByDevice)[3],
                                          DWORD* value) {
    if (!HasFeature(anyFeature)) return PHONEERR_OPERATIONUNAVAIL;
    const std::size_t i = DeviceIndex(device);
    // The device must be a known one and be among the phone's hookswitch devices before its own
    // feature bit is checked. Example: reading the speaker's volume when only the handset's volume
    // is settable gives PHONEERR_OPERATIONUNAVAIL.
    if (i >= kDevices.size() || (HookSwitchDevices() & device) == 0) {
        return PHONEERR_INVALHOOKSWITCHDEV;
    }
    if (!HasFeature(featureByDevice[i])) return PHONEERR_OPERATIONUNAVAIL;
    if (value == nullptr) return PHONEERR_INVALPOINTER;
    const ObjectLockGuard guard(this);
    *value = status_.*fieldByDevice[i];
    return 0;
}

LONG CTSPIPhoneConnection::GetGain(DWORD hookSwitchDevice, DWORD* gain) {
    return GetDeviceValue(hookSwitchDevice, kAnyGetGain, kGetGain, kGain, gain);
}

LONG CTSPIPhoneConnection::GetVolume(DWORD hookSwitchDevice, DWORD* volume) {
    return GetDeviceValue(hookSwitchDevice, kAnyGetVolume, kGetVolume, kVolume, volume);
}

LONG CTSPIPhoneConnection::GetHookSwitch(DWORD* hookSwitchDevices) {
    if (!HasFeature(kAnyGetHookSwitch)) return PHONEERR_OPERATIONUNAVAIL;
    if (hookSwitchDevices == nullptr) return PHONEERR_INVALPOINTER;
    DWORD offHook = 0;
    const ObjectLockGuard guard(this);
    for (std::size_t i = 0; i < kDevices.size(); ++i) {
        // The result is a device mask. Example: handset in MICSPEAKER and speaker in ONHOOK give
        // only the handset bit.
        if ((status_.*kHookSwitchMode[i] & kOffHookModes) != 0) offHook |= kDevices[i];
    }
    *hookSwitchDevices = offHook;
    return 0;
}

LONG CTSPIPhoneConnection::GetLamp(DWORD index, DWORD* lampMode) {
    if (!HasFeature(PHONEFEATURE_GETLAMP)) return PHONEERR_OPERATIONUNAVAIL;
    const std::optional<PhoneButton> button = GetButtonInfo(index);
    // A button whose current lamp mode is PHONELAMPMODE_DUMMY counts as having no lamp.
    if (!button || button->lampMode == PHONELAMPMODE_DUMMY) return PHONEERR_INVALBUTTONLAMPID;
    if (lampMode == nullptr) return PHONEERR_INVALPOINTER;
    *lampMode = button->lampMode;
    return 0;
}

LONG CTSPIPhoneConnection::GetRing(DWORD* ringMode, DWORD* volume) {
    if (!HasFeature(PHONEFEATURE_GETRING)) return PHONEERR_OPERATIONUNAVAIL;
    if (ringMode == nullptr || volume == nullptr) return PHONEERR_INVALPOINTER;
    // Mode and volume are read under one lock hold, so they come from the same moment.
    const ObjectLockGuard guard(this);
    *ringMode = status_.dwRingMode;
    *volume = status_.dwRingVolume;
    return 0;
}
