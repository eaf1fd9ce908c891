// What the phone knows of its three hookswitch devices (handset, speaker, headset), in
// PHONEHOOKSWITCHDEV_ order: where each keeps its values, which PHONESTATE_ reports them, which
// features get and set them; and which TSPI phone functions the provider module exports.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "framework/CServiceProvider.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiPhoneConstants.h"
#include "tapi/TapiStructs.h"

namespace phone_hookswitch {

// The three hookswitch devices, in PHONEHOOKSWITCHDEV_ order, and what each has.
inline constexpr std::array<DWORD, 3> kDevices = {
    PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET};
inline constexpr DWORD PHONECAPS::*kModes[3] = {&PHONECAPS::dwHandsetHookSwitchModes,
                                                &PHONECAPS::dwSpeakerHookSwitchModes,
                                                &PHONECAPS::dwHeadsetHookSwitchModes};
inline constexpr DWORD PHONECAPS::*kSettableModes[3] = {
    &PHONECAPS::dwSettableHandsetHookSwitchModes, &PHONECAPS::dwSettableSpeakerHookSwitchModes,
    &PHONECAPS::dwSettableHeadsetHookSwitchModes};
inline constexpr DWORD PHONECAPS::*kMonitoredModes[3] = {
    &PHONECAPS::dwMonitoredHandsetHookSwitchModes, &PHONECAPS::dwMonitoredSpeakerHookSwitchModes,
    &PHONECAPS::dwMonitoredHeadsetHookSwitchModes};
inline constexpr DWORD PHONESTATUS::*kHookSwitchMode[3] = {&PHONESTATUS::dwHandsetHookSwitchMode,
                                                           &PHONESTATUS::dwSpeakerHookSwitchMode,
                                                           &PHONESTATUS::dwHeadsetHookSwitchMode};
inline constexpr DWORD PHONESTATUS::*kVolume[3] = {
    &PHONESTATUS::dwHandsetVolume, &PHONESTATUS::dwSpeakerVolume, &PHONESTATUS::dwHeadsetVolume};
inline constexpr DWORD PHONESTATUS::*kGain[3] = {
    &PHONESTATUS::dwHandsetGain, &PHONESTATUS::dwSpeakerGain, &PHONESTATUS::dwHeadsetGain};
inline constexpr DWORD kHookSwitchStates[3] = {
    PHONESTATE_HANDSETHOOKSWITCH, PHONESTATE_SPEAKERHOOKSWITCH, PHONESTATE_HEADSETHOOKSWITCH};
inline constexpr DWORD kVolumeStates[3] = {PHONESTATE_HANDSETVOLUME, PHONESTATE_SPEAKERVOLUME,
                                           PHONESTATE_HEADSETVOLUME};
inline constexpr DWORD kGainStates[3] = {PHONESTATE_HANDSETGAIN, PHONESTATE_SPEAKERGAIN,
                                         PHONESTATE_HEADSETGAIN};
// Feature bits per device: get and set hookswitch, volume, gain.
inline constexpr DWORD kGetHookSwitch[3] = {PHONEFEATURE_GETHOOKSWITCHHANDSET,
                                            PHONEFEATURE_GETHOOKSWITCHSPEAKER,
                                            PHONEFEATURE_GETHOOKSWITCHHEADSET};
inline constexpr DWORD kSetHookSwitch[3] = {PHONEFEATURE_SETHOOKSWITCHHANDSET,
                                            PHONEFEATURE_SETHOOKSWITCHSPEAKER,
                                            PHONEFEATURE_SETHOOKSWITCHHEADSET};
inline constexpr DWORD kGetVolume[3] = {
    PHONEFEATURE_GETVOLUMEHANDSET, PHONEFEATURE_GETVOLUMESPEAKER, PHONEFEATURE_GETVOLUMEHEADSET};
inline constexpr DWORD kSetVolume[3] = {
    PHONEFEATURE_SETVOLUMEHANDSET, PHONEFEATURE_SETVOLUMESPEAKER, PHONEFEATURE_SETVOLUMEHEADSET};
inline constexpr DWORD kGetGain[3] = {PHONEFEATURE_GETGAINHANDSET, PHONEFEATURE_GETGAINSPEAKER,
                                      PHONEFEATURE_GETGAINHEADSET};
inline constexpr DWORD kSetGain[3] = {PHONEFEATURE_SETGAINHANDSET, PHONEFEATURE_SETGAINSPEAKER,
                                      PHONEFEATURE_SETGAINHEADSET};

// The index of a single hookswitch device; 3 for anything else.
inline std::size_t DeviceIndex(DWORD device) {
    return static_cast<std::size_t>(std::find(kDevices.begin(), kDevices.end(), device) -
                                    kDevices.begin());
}

// Whether the provider module exports the TSPI function of that name.
inline bool Exported(std::string_view name) {
    const CServiceProvider* provider = GetSP();
    if (provider == nullptr) return false;
    for (std::size_t i = 0; i < TspiFunctionTable.size(); ++i) {
        if (TspiFunctionTable[i] == name) return provider->IsFunctionExported(i);
    }
    return false;
}

}  // namespace phone_hookswitch
